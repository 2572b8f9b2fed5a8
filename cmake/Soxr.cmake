# Tracks whose rate differs from the host's are resampled with libsoxr (Debian
# libsoxr-dev, installed by scripts/setup.sh). A blind comparison needs every
# track to reach the ear as its file holds it: a plain interpolator dulls the
# top octave and lets images and aliases through, which colours a contestant
# and gives it away. libsoxr's very-high-quality filters are flat to 20 kHz
# and keep images and aliases far below audibility.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUILLANE_SOXR REQUIRED IMPORTED_TARGET soxr)

