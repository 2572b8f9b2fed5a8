#pragma once

#include "plugin/PluginProcessor.h"
#include "ui/panels/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The update notice over the editor: the new version, a "Download" button
    that opens the download page, and a close button. Message thread only. */
class UpdatePanel : public Panel
{
public:
    explicit UpdatePanel (QuillaneAudioProcessor& processor);
    ~UpdatePanel() override;

    void refreshColours() override;

    /** The page the "Download" button opens. */
    static juce::URL downloadPage (const QuillaneAudioProcessor&);

    QuillaneAudioProcessor& audioProcessor;
    SimpleButton downloadButton { "Download" };

private:
    void paintContent (juce::Graphics&) override;
    void layoutContent() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatePanel)
};
