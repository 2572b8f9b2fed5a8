# The plug-in: one static library of all of Quillane's code (the target
# "Quillane", JUCE's shared-code target), linked by the VST3, the LV2, the
# Standalone, the tests, the benchmarks and the tools, so every piece is
# compiled once.

# Hosts store the LV2 URI in their sessions: it must never change between
# releases, so it names no web address that might move.
set(QUILLANE_LV2_URI "urn:quillane-audio:quillane")

juce_add_plugin(Quillane
    PRODUCT_NAME "Quillane"
    VERSION "${PROJECT_VERSION}"
    COMPANY_NAME "Quillane Audio"
    COMPANY_WEBSITE "${QUILLANE_SITE}"
    # An address, not a bare name: the LV2 manifest writes it as the
    # maintainer's foaf:mbox, where anything else resolves to the file itself.
    COMPANY_EMAIL "mailto:support@quillane.example"
    PLUGIN_MANUFACTURER_CODE Qlne
    PLUGIN_CODE Qln1
    # LV2 is the format Linux hosts reach for first; VST3 for everyone else.
    FORMATS VST3 LV2 Standalone
    LV2URI "${QUILLANE_LV2_URI}"
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Synth
    # Installing into ~/.vst3 is the README's job, not every build's.
    COPY_PLUGIN_AFTER_BUILD FALSE
    # JUCE's VST3 factory always offers the plug-in compatibility class, and
    # hosts' validators warn when a moduleinfo.json says the same again: the
    # class stays, the manifest goes.
    VST3_AUTO_MANIFEST FALSE)

# The plug-in plays its own transport and ignores MIDI: JUCE would otherwise
# give the VST3 2,080 parameters standing in for MIDI controllers, which fill
# every host's automation list.
target_compile_definitions(Quillane PUBLIC JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0)

# Linux audio users run JACK: the Standalone offers it beside ALSA. JUCE opens
# libjack at run time, so the app still starts where JACK is not installed.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_compile_definitions(Quillane PUBLIC JUCE_JACK=1)
endif()

# The plug-in's own folders: the host adapter and the window. Everything
# headless comes from the engine library.
file(GLOB_RECURSE QUILLANE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/source/plugin/*.cpp" "${CMAKE_SOURCE_DIR}/source/plugin/*.h"
    "${CMAKE_SOURCE_DIR}/source/ui/*.cpp" "${CMAKE_SOURCE_DIR}/source/ui/*.h")
target_sources(Quillane PRIVATE ${QUILLANE_SOURCES} "${QUILLANE_FONT_SOURCE}")
quillane_precompile(Quillane GUI)

# Debian's JUCE falls back to the plug-in's name as the LV2 URI (not a valid
# URI) unless the URI is defined before its LV2 wrapper reads JuceLV2Defines.h.
target_compile_definitions(Quillane_LV2 PRIVATE JucePlugin_LV2URI="${QUILLANE_LV2_URI}")

foreach(_module IN ITEMS Quillane_VST3 Quillane_LV2)
    quillane_sanitized_plugin_module(${_module})
endforeach()

target_link_libraries(Quillane
    PRIVATE
        # JUCE's GUI module sources in this target are silenced (cmake/PrecompiledHeaders.cmake).
        quillane_warnings
        juce::juce_audio_utils
        juce::juce_audio_plugin_client
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags
    PUBLIC
        quillane_juce_gui
        quillane_engine)

# For executables that link the library: they see its headers and JUCE's module
# headers the way the plug-in wrappers do, without compiling JUCE again.
function(quillane_use_shared_code target)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:Quillane,INCLUDE_DIRECTORIES>)
    target_link_libraries(${target} PRIVATE Quillane quillane_engine quillane_warnings)
endfunction()
