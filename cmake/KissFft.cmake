# The aligner's cross-correlations run through KissFFT (Debian libkissfft-dev,
# installed by scripts/setup.sh): BSD-licensed and small, with real transforms
# of any size made of factors 2, 3 and 5, so an excerpt searched over +-10 s
# needs no padding to the next power of two. JUCE's FFT takes powers of two
# only and lives in juce_dsp, which the headless engine does not link. Debian
# builds KissFFT for float alone, ample for a peak and its sub-sample place.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUILLANE_KISSFFT REQUIRED IMPORTED_TARGET kissfft-float)
