# The headless engine: one static library of everything that needs no window
# (the session, audio files, analysis, the blind order, the WAV export, the
# update check) together with JUCE's headless modules. The plug-in's library
# links it; so do quillane-cli, the engine tests, the fuzzers and the
# benchmarks, which therefore carry no GUI code and need no display.
#
# JUCE's modules are interface libraries whose sources compile into every
# target that links them. The headless modules' sources are compiled here
# once and taken off their interface targets, so the plug-in's library (which
# links the GUI modules and, through them, these) does not compile a second
# copy: every JUCE object exists once, with one set of definitions.

option(QUILLANE_TEST_INSTRUMENTATION
    "JUCE assertions logged in every build type and leak checks: on for the tests, off for the shipped plug-in" OFF)

set(QUILLANE_HEADLESS_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats
    juce_cryptography)  # SHA-256 of the listening tests' results files

set(QUILLANE_ENGINE_FOLDERS base engine audiofile analysis blind listening export update)
set(QUILLANE_ENGINE_SOURCES)
foreach(_folder IN LISTS QUILLANE_ENGINE_FOLDERS)
    file(GLOB _files CONFIGURE_DEPENDS
        "${CMAKE_SOURCE_DIR}/source/${_folder}/*.cpp" "${CMAKE_SOURCE_DIR}/source/${_folder}/*.h")
    list(APPEND QUILLANE_ENGINE_SOURCES ${_files})
endforeach()

add_library(quillane_engine STATIC ${QUILLANE_ENGINE_SOURCES})

quillane_take_module_sources(quillane_engine ${QUILLANE_HEADLESS_JUCE_MODULES})

target_include_directories(quillane_engine PUBLIC "${CMAKE_SOURCE_DIR}/source")
quillane_precompile(quillane_engine HEADLESS)
# JUCE's headers as system headers: our warning flags are for our code.
target_include_directories(quillane_engine SYSTEM PUBLIC "${JUCE_MODULES_DIR}")

# PUBLIC, so that everything linking the engine, the plug-in's library
# included, sees JUCE configured exactly as it was compiled (a mismatch would
# break the one-definition rule).
target_compile_definitions(quillane_engine PUBLIC
    JUCE_WEB_BROWSER=0                # no web view: nothing to show in one
    JUCE_USE_CURL=1                   # HTTPS through juce::URL on Linux
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0      # there is no VST2 version to replace
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=0)
# The engine knows the release and the site without the plug-in's definitions.
target_compile_definitions(quillane_engine PRIVATE
    QUILLANE_VERSION="${PROJECT_VERSION}"
    QUILLANE_SITE="${QUILLANE_SITE}")
if(QUILLANE_TEST_INSTRUMENTATION)
    # Assertions go through juce::Logger in every build type, so the tests can
    # turn any JUCE assertion into a test failure; leaked JUCE objects assert
    # at exit. The shipped plug-in leaves both off: evaluating every assertion
    # costs time on the audio thread, and a failing one would write a log there.
    target_compile_definitions(quillane_engine PUBLIC JUCE_LOG_ASSERTIONS=1 JUCE_CHECK_MEMORY_LEAKS=1)
endif()

target_link_libraries(quillane_engine
    PUBLIC
        juce::juce_audio_formats
        juce::juce_data_structures
        juce::juce_cryptography
        PkgConfig::QUILLANE_SYSTEM_CODECS
    PRIVATE
        # JUCE's own sources in this target are silenced (cmake/PrecompiledHeaders.cmake).
        quillane_warnings
        # Only the engine's own code calls it; executables get it as a link dependency.
        PkgConfig::QUILLANE_SOXR
        PkgConfig::QUILLANE_MPG123
        PkgConfig::QUILLANE_KISSFFT
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags)

# For executables that need no window: the engine's headers and JUCE's headless
# modules, configured as they were compiled.
function(quillane_use_engine target)
    target_link_libraries(${target} PRIVATE quillane_engine quillane_warnings)
endfunction()
