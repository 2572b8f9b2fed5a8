# Every one of our translation units includes JUCE's module headers, and
# parsing them costs more than compiling the file itself (7 of a window test's
# 11 seconds). Each target of ours parses them once, into a precompiled
# header; JUCE's own module sources never take it, since they include their
# headers after macros of their own.
set(QUILLANE_PCH_DIR "${CMAKE_CURRENT_LIST_DIR}/pch")

# quillane_precompile(TARGET HEADLESS|GUI [TESTS]): HEADLESS for targets that
# see JUCE's headless modules only, GUI for those that see the window's;
# TESTS adds GoogleTest.
function(quillane_precompile target kind)
    cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
    if(NOT QUILLANE_PRECOMPILED_HEADERS)
        return()
    endif()
    set(_headers "${QUILLANE_PCH_DIR}/Headless.h")
    if(kind STREQUAL "GUI")
        list(APPEND _headers "${QUILLANE_PCH_DIR}/Gui.h")
    endif()
    if(ARG_TESTS)
        list(APPEND _headers "${QUILLANE_PCH_DIR}/Tests.h")
    endif()
    target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()

option(QUILLANE_PRECOMPILED_HEADERS "Parse JUCE's headers once per target" ON)

# JUCE's module sources compile inside our library targets: keep the
# precompiled header away from them, since they include their headers after
# macros of their own. Our warning flags are target-wide there, so that a
# precompiled header and the files that use it are compiled alike (GCC
# refuses one made without -Wpedantic); JUCE's files are silenced instead, as
# a warning in them is not ours to fix.
file(GLOB_RECURSE _juce_sources "${JUCE_MODULES_DIR}/*.cpp" "${JUCE_MODULES_DIR}/*.c")
set_source_files_properties(${_juce_sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS -w)
