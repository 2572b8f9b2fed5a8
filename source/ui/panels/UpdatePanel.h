#pragma once

#include "plugin/PluginProcessor.h"
#include "ui/theme/SimpleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The update notice over the editor: the new version, a "Download" button
    that opens the download page, and a close button. Message thread only. */
class UpdatePanel : public juce::Component
{
public:
    explicit UpdatePanel (QuillaneAudioProcessor& processor);
    ~UpdatePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Colours the buttons from the current palette. */
    void refreshColours();

    /** The page the "Download" button opens. */
    static juce::URL downloadPage (const QuillaneAudioProcessor&);

    QuillaneAudioProcessor& audioProcessor;
    std::function<void()> onClose;
    SimpleButton closeButton { "x" };
    SimpleButton downloadButton { "Download" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatePanel)
};
