# JUCE's window modules, compiled once into one static library that both the
# plug-in's library and the VST3 test host link. Like the engine's headless
# modules, their sources are taken off the module targets, so nothing that
# links them compiles a second copy; they are configured as the engine's
# JUCE is (its public definitions), which every user of them shares.
set(QUILLANE_GUI_JUCE_MODULES juce_graphics juce_gui_basics juce_gui_extra)

add_library(quillane_juce_gui STATIC)
quillane_take_module_sources(quillane_juce_gui ${QUILLANE_GUI_JUCE_MODULES})
target_link_libraries(quillane_juce_gui
    PUBLIC
        quillane_engine
        juce::juce_gui_extra
    PRIVATE
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags)
# The name screen readers announce for the plug-in's window (macOS and
# Windows; read only inside juce_gui_basics).
target_compile_definitions(quillane_juce_gui PRIVATE JucePlugin_Name="Quillane")
