#pragma once

#include "plugin/PluginProcessor.h"
#include "ui/panels/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The export panel over the editor: an optional name and an "Export" button
    that asks for a folder and writes one stored-name WAV file per loaded row,
    named by its letter. Message thread only, the writing included. */
class ExportPanel : public Panel
{
public:
    /** The optional name, with a placeholder while empty and unfocused and a
        1-pixel frame. */
    class NameField : public juce::TextEditor
    {
    public:
        NameField();
        void paintOverChildren (juce::Graphics&) override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;

        /** Shows the placeholder in placeholderColour. */
        void showPlaceholder();

        static const juce::String placeholderText;
        juce::Colour placeholderColour { juce::Colours::transparentBlack };
        juce::Colour outlineColour { juce::Colours::transparentBlack };
    };

    explicit ExportPanel (QuillaneAudioProcessor& processor);
    ~ExportPanel() override;

    /** Recolours the buttons and the name field from the current palette. */
    void refreshColours() override;
    /** Asks for the folder; the export happens when one is chosen. */
    void doExport();
    /** Writes the files into folder, opens it when something was written, and
        closes the panel. The completion of the folder dialog. */
    void exportToFolder (const juce::File& folder);

    static const juce::String explanation;
    static constexpr int maxNameLength = 60;

    QuillaneAudioProcessor& audioProcessor;
    /** Row-to-slot order of the rows the listener sees, set before showing. */
    std::vector<int> trackOrder;
    NameField nameField;
    SimpleButton exportButton { "Export" };
    std::unique_ptr<juce::FileChooser> chooser;
    /** After an export, what the window says of it: where the files went, or
        the first file that could not be written and why. */
    std::function<void (const juce::String&)> onExported;

private:
    void paintContent (juce::Graphics&) override;
    void layoutContent() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportPanel)
};
