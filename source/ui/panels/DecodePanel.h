#pragma once

#include "plugin/PluginProcessor.h"
#include "ui/panels/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The panel that reads back the original name stored in an exported file,
    dropped on it or picked in a dialog. Idle while resultText is empty,
    otherwise showing a result, beside the name of the file it was read from,
    until it is cleared or another file is dropped or picked. Message thread
    only. */
class DecodePanel : public Panel, public juce::FileDragAndDropTarget
{
public:
    explicit DecodePanel (QuillaneAudioProcessor& processor);
    ~DecodePanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Shows the name stored in file, or that there is none. */
    void decodeFile (const juce::File& file);
    bool isShowingResult() const { return resultText.isNotEmpty(); }

    static const juce::String noNameText;

    QuillaneAudioProcessor& audioProcessor;
    juce::Rectangle<int> dropZone;
    juce::Rectangle<int> clearArea;
    juce::String resultText;
    /** The name of the file resultText was read from, shown beside it. */
    juce::String resultFileName;
    std::unique_ptr<juce::FileChooser> chooser;

private:
    void paintContent (juce::Graphics&) override;
    void layoutContent() override;
    void chooseFile();
    void clearResult();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecodePanel)
};
