/*
 * Draws the analysis status as a text in a fixed-size box. paint reads the status and the loudness
 * from the processor, messageFor picks the words, and paintBox draws them in the middle of the
 * area; the status is not kept between paints.
 */
#include "StatusOverlay.h"

#include "theme/ThemeFont.h"
#include "theme/ThemePalette.h"

StatusOverlay::StatusOverlay (QuillaneAudioProcessor& processor) : audioProcessor (processor) {}

StatusOverlay::~StatusOverlay() = default;

juce::String StatusOverlay::messageFor (int analysisStatus, double matchedLufs)
{
    switch (analysisStatus)
    {
        case QuillaneAudioProcessor::Running:
            return "Analyzing";
        case QuillaneAudioProcessor::Done:
            return matchedLufs > FileSlot::noValue ? "Matched " + juce::String (matchedLufs, 2) + " LUFS"
                                                   : juce::String ("Matched");
        case QuillaneAudioProcessor::NeedTwoFiles:
            return "Need 2 files";
        // An empty text tells paint to draw no box at all.
        default:
            return {};
    }
}

void StatusOverlay::paintBox (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& message)
{
    const auto& p = *qelCurrentTheme;
    // The size is fixed, so only the corner depends on the area: a width of 500 puts it at x 160.
    const juce::Rectangle<int> box ((area.getWidth() - boxWidth) / 2, (area.getHeight() - boxHeight) / 2, boxWidth,
                                    boxHeight);
    g.setColour (p[1]);
    g.fillRect (box);
    g.setColour (p[0]);
    g.setFont (juce::Font (qelThemeFont (20.0f)));
    // The last argument lets JUCE shorten a message wider than the box with an ellipsis.
    g.drawText (message, box.toFloat(), juce::Justification::centred, true);
}

void StatusOverlay::paint (juce::Graphics& g)
{
    const auto message = messageFor (audioProcessor.analysisStatus.load(), audioProcessor.matchedLufs.load());
    if (message.isNotEmpty())
        paintBox (g, getLocalBounds(), message);
}
