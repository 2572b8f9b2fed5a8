# MP3 is decoded with libmpg123 (Debian libmpg123-dev, installed by
# scripts/setup.sh), the reference decoder: gapless, it reads to the real end
# of a cut stream and resyncs past a damaged frame, where JUCE's own MP3
# reader lost audio in blocks and indexed past its arrays on hostile input.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUILLANE_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
