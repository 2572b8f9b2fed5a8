# libFuzzer targets (tests/fuzz). They live in the AddressSanitizer build
# (scripts/sanitize.sh address), which is clang's: one build serves both the
# sanitized test suite and the fuzzers, so CI compiles JUCE once for the two.
# Every object carries the coverage counters libFuzzer steers by; outside the
# fuzz executables nothing reads them. Only the fuzz executables link
# libFuzzer's own main.
option(QUILLANE_FUZZ "Build the libFuzzer targets (clang, with address,undefined)" OFF)
if(QUILLANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUILLANE_FUZZ needs clang (scripts/sanitize.sh chooses clang-14)")
    endif()
    if(NOT QUILLANE_SANITIZE MATCHES "address")
        message(FATAL_ERROR "QUILLANE_FUZZ needs -DQUILLANE_SANITIZE=address,undefined: a fuzzer without them misses what it finds")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
