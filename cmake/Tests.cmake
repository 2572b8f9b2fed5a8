# GoogleTest suites, registered with CTest. tests/ mirrors source/: each suite
# below compiles the tests of the folders it names, so a test lives beside the
# code it tests and a suite links no more than that code needs.
find_package(GTest REQUIRED)
include(GoogleTest)

add_subdirectory("${CMAKE_SOURCE_DIR}/tests/support" "${CMAKE_BINARY_DIR}/tests/support")

# quillane_add_test_suite(NAME HEADLESS|GUI [OPENS_WINDOWS] FOLDERS dir...): one
# executable of every test file in the folders (relative to tests/). HEADLESS
# suites link the engine alone and need no display; GUI suites link the
# plug-in's library. Each test process makes its own HOME (TestHome.h), so
# tests may run side by side. OPENS_WINDOWS: the tests take the display for
# themselves, since the pointer and the keyboard focus belong to the whole X
# display and the window reads them (hover texts, menus, text fields); and
# they run alone, since beside a test that loads both cores a typed note or
# an Alt+F4 was now and then not acted on in time.
#
# STARTS_FIRST: CTest starts the tests it has timed as long first, but a
# fresh build folder has no timings, and the command-line tool's exports of
# long files (minutes under the sanitizers) would start last and run alone
# at the end; a cost of their own starts them first.
function(quillane_add_test_suite name kind)
    cmake_parse_arguments(ARG "OPENS_WINDOWS;STARTS_FIRST" "" "FOLDERS;SOURCES" ${ARGN})
    set(_sources ${ARG_SOURCES})
    foreach(_folder IN LISTS ARG_FOLDERS)
        file(GLOB_RECURSE _found CONFIGURE_DEPENDS
            "${CMAKE_SOURCE_DIR}/tests/${_folder}/*.cpp" "${CMAKE_SOURCE_DIR}/tests/${_folder}/*.h")
        list(APPEND _sources ${_found})
    endforeach()
    add_executable(${name} ${_sources})
    if(kind STREQUAL "HEADLESS")
        quillane_use_engine(${name})
        target_link_libraries(${name} PRIVATE quillane_test_support)
        quillane_precompile(${name} HEADLESS TESTS)
    else()
        quillane_use_shared_code(${name})
        target_link_libraries(${name} PRIVATE quillane_gui_test_support)
        quillane_precompile(${name} GUI TESTS)
    endif()
    target_compile_definitions(${name} PRIVATE
        QUILLANE_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
        QUILLANE_SITE_DIR="${CMAKE_SOURCE_DIR}/site"
        QUILLANE_VERSION="${PROJECT_VERSION}")
    set(_properties)
    if(ARG_OPENS_WINDOWS)
        list(APPEND _properties RESOURCE_LOCK display RUN_SERIAL TRUE)
    endif()
    if(ARG_STARTS_FIRST)
        list(APPEND _properties COST 1000)
    endif()
    if(_properties)
        set(_properties PROPERTIES ${_properties})
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${_properties})
endfunction()

# The engine, headless: sessions, loading, analysis, blind order, export, update
# check. The real-time guard replaces operator new and malloc in this
# executable only.
quillane_add_test_suite(quillane_engine_tests HEADLESS
    FOLDERS base analysis audiofile blind listening engine export update
    SOURCES "${CMAKE_SOURCE_DIR}/tests/support/AllocationGuard.cpp")
# The resampler's test compares with libsoxr called the way it first was.
target_link_libraries(quillane_engine_tests PRIVATE PkgConfig::QUILLANE_SOXR)
# The K-weighting's test compares with libebur128 (Debian libebur128-dev,
# which scripts/setup.sh installs), an implementation that shares no code
# with ours. Linked here only, never into the plug-in.
pkg_check_modules(QUILLANE_EBUR128 REQUIRED IMPORTED_TARGET libebur128)
target_link_libraries(quillane_engine_tests PRIVATE PkgConfig::QUILLANE_EBUR128)

# quillane-cli end to end: the tests run the real executable.
quillane_add_test_suite(quillane_cli_tests HEADLESS STARTS_FIRST FOLDERS cli)
add_dependencies(quillane_cli_tests quillane-cli)
target_compile_definitions(quillane_cli_tests PRIVATE QUILLANE_CLI_PATH="$<TARGET_FILE:quillane-cli>")

# quillane-cli links the engine alone: not one GUI class in it.
add_test(NAME cli_links_no_gui_code
    COMMAND sh -c "nm -C \"$1\" | grep -c 'juce::Component' | grep -qx 0" sh "$<TARGET_FILE:quillane-cli>")

# The host adapter and the user's preferences.
quillane_add_test_suite(quillane_plugin_tests GUI FOLDERS plugin)

# The window on the real processor, in real windows: needs a display (the test
# command runs under a virtual X server).
quillane_add_test_suite(quillane_ui_tests GUI OPENS_WINDOWS FOLDERS ui)
add_dependencies(quillane_ui_tests quillane-snapshot quillane-cli Quillane_Standalone)
target_compile_definitions(quillane_ui_tests PRIVATE
    QUILLANE_STANDALONE_APP="$<TARGET_FILE:Quillane_Standalone>"
    QUILLANE_SNAPSHOT_TOOL="$<TARGET_FILE:quillane-snapshot>"
    QUILLANE_CLI_PATH="$<TARGET_FILE:quillane-cli>"
    QUILLANE_VERSION_SERVER="${CMAKE_SOURCE_DIR}/tests/support/version_server.py")

# The same window on a 1280 x 720 display of its own, where ten rows at 200 %
# cannot fit: the window's size must follow the screen.
add_test(NAME small_screen_editor_fits
    COMMAND xvfb-run -a -s "-screen 0 1280x720x24" "$<TARGET_FILE:quillane_ui_tests>" "--gtest_filter=SmallScreen.*")
set_tests_properties(small_screen_editor_fits PROPERTIES ENVIRONMENT "QUILLANE_SMALL_SCREEN=1")

foreach(_dir IN ITEMS host daw fuzz)
    add_subdirectory("${CMAKE_SOURCE_DIR}/tests/${_dir}" "${CMAKE_BINARY_DIR}/tests/${_dir}")
endforeach()

# The includes of source/ follow the dependency table of source/README.md.
add_test(NAME source_dependencies_follow_the_table
    COMMAND python3 "${CMAKE_SOURCE_DIR}/tests/architecture/check_dependencies.py" "${CMAKE_SOURCE_DIR}/source")
