#include "ui/views/StatusOverlay.h"

#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

StatusOverlay::StatusOverlay (QuillaneAudioProcessor& processor) : audioProcessor (processor) {}

StatusOverlay::~StatusOverlay() = default;

juce::String StatusOverlay::messageFor (int analysisStatus, double matchedLufs)
{
    switch (analysisStatus)
    {
        case Session::Running:
            return "Analyzing";
        case Session::Done:
            return matchedLufs > FileSlot::noValue ? "Matched " + juce::String (matchedLufs, 2) + " LUFS"
                                                   : juce::String ("Matched");
        case Session::NeedTwoFiles:
            return "Need 2 files";
        default:
            return {};
    }
}

void StatusOverlay::paintBox (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& message)
{
    const auto& p = *qelCurrentTheme;
    const juce::Rectangle<int> box ((area.getWidth() - boxWidth) / 2, (area.getHeight() - boxHeight) / 2, boxWidth,
                                    boxHeight);
    g.setColour (p[1]);
    g.fillRect (box);
    g.setColour (p[0]);
    g.setFont (juce::Font (qelThemeFont (20.0f)));
    g.drawText (message, box.toFloat(), juce::Justification::centred, true);
}

void StatusOverlay::paint (juce::Graphics& g)
{
    const auto message = messageFor (audioProcessor.session.analysisStatus.load(), audioProcessor.session.matchedLufs.load());
    if (message.isNotEmpty())
        paintBox (g, getLocalBounds(), message);
}
