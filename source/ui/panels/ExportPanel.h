#pragma once

#include "plugin/PluginProcessor.h"
#include "ui/panels/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The export panel over the editor: an optional name and an "Export" button
    that asks for a folder and writes one stored-name WAV file per loaded row,
    named by its letter. The writing runs on the processor's export job; while
    it runs the panel shows its progress and a "Cancel", and the owner gives it
    a strip of the window so the rest stays in reach. Message thread only. */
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
    /** Starts writing the files into folder, or reports at once why nothing
        can be written. The completion of the folder dialog. */
    void exportToFolder (const juce::File& folder);
    /** The owner's timer: moves the progress on, and once the files are
        written opens the folder, closes the panel and reports; a run that
        something else cancelled is reported too. */
    void poll();
    /** Stops the export and removes what it wrote; what "Cancel" does. */
    void cancelExport();
    /** An export started here has not ended yet. */
    bool isExporting() const { return exportFolder != juce::File(); }

    static const juce::String explanation;
    static constexpr int maxNameLength = 60;

    QuillaneAudioProcessor& audioProcessor;
    NameField nameField;
    SimpleButton exportButton { "Export" };
    /** Frames written over the frames of every file: the same pace for any
        letter, so it tells nothing of which track is where. */
    double progress = 0.0;
    juce::ProgressBar progressBar { progress };
    SimpleButton cancelButton { "Cancel" };
    std::unique_ptr<juce::FileChooser> chooser;
    /** After an export, what the window says of it: where the files went, or
        the first file that could not be written and why. */
    std::function<void (const juce::String&)> onExported;
    /** An export started or ended: the owner lays the panel out again. */
    std::function<void()> onExportingChanged;

private:
    void paintContent (juce::Graphics&) override;
    void layoutContent() override;
    /** The export ended, one way or another: back to the name and "Export". */
    void finishExporting();
    void report (const juce::String& text);

    /** Where the running export writes; none while none runs. */
    juce::File exportFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportPanel)
};
