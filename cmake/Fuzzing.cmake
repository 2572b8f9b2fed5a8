# libFuzzer targets (tests/fuzz): built only in a build folder of their own,
# with clang, by scripts/fuzz.sh. Every object is instrumented for coverage
# and checked by AddressSanitizer and UndefinedBehaviorSanitizer; only the
# fuzz executables link libFuzzer's own main.
option(QUILLANE_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(QUILLANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUILLANE_FUZZ needs clang (scripts/fuzz.sh chooses clang-14)")
    endif()
    # UBSan reports stay recoverable so that the suppressions for JUCE's own
    # code apply; UBSAN_OPTIONS=halt_on_error=1 makes every other one fatal.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
