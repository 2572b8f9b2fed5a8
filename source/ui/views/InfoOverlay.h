#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The hover help text, drawn at the bottom left of its area, upward from
    its last line. Passive: the editor sets the text and never lets it take a
    click. */
class InfoOverlay : public juce::Component
{
public:
    InfoOverlay();
    ~InfoOverlay() override;

    void paint (juce::Graphics&) override;

    /** The lines the text is drawn in at the current size: wrapped between
        words, and inside a name too long for a line, so all of it shows. */
    juce::StringArray linesShown() const;
    static constexpr int maxLines = 4;

    juce::String text;
    float fontHeight = 16.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoOverlay)
};
