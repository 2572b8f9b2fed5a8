#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The analysis status box in the middle of the editor. Passive: the editor's
    timer shows and hides it; it reads the status when it paints. While
    visible it covers the editor and takes the clicks that reach it. */
class StatusOverlay : public juce::Component
{
public:
    explicit StatusOverlay (QuillaneAudioProcessor& processor);
    ~StatusOverlay() override;

    void paint (juce::Graphics&) override;

    static constexpr int boxWidth = 180;
    static constexpr int boxHeight = 48;

    /** The text for an analysis status; empty for none. */
    static juce::String messageFor (int analysisStatus, double matchedLufs);

    /** Why the loaded tracks a match could not measure have no loudness, by
        the letter of their rows, for the info line ("Cannot be measured: B
        is silent; C is too short (0.30 s, a measurement needs 0.40 s)");
        empty when every loaded track has one. Message thread. */
    static juce::String whyUnmeasured (const Session& session);

    /** The inverted box centred in area, with the message cut by an ellipsis
        when it does not fit: the box never grows. */
    static void paintBox (juce::Graphics&, juce::Rectangle<int> area, const juce::String& message);

    QuillaneAudioProcessor& audioProcessor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusOverlay)
};
