/*
 * Turns the session's analysis state into text: a short status that paint draws in a centred box,
 * and a longer account of the loaded tracks without a loudness. The text functions are static and
 * work from their arguments alone; paint loads the status and the loudness anew each time and
 * draws nothing when the text is empty.
 */
#include "ui/views/StatusOverlay.h"

#include "blind/RowMapping.h"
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
            // noValue marks a missing loudness, so a figure is shown only when it lies above that.
            return matchedLufs > FileSlot::noValue ? "Matched " + juce::String (matchedLufs, 2) + " LUFS"
                                                   : juce::String ("Matched");
        case Session::NeedTwoFiles:
            return "Need 2 files";
        default:
            return {};
    }
}

juce::String StatusOverlay::whyUnmeasured (const Session& session)
{
    // A loudness is the mean of 400 ms blocks: a shorter track has none.
    constexpr double shortestMeasured = 0.4;
    juce::StringArray reasons;
    for (int row = 0; row < Session::numSlots; ++row)
    {
        // blindOrder decides which slot a row stands for: the letter comes from the row (row 1 is
        // B), the track from the slot. A row without a valid slot is skipped before it can index
        // the slots.
        const auto slot = RowMapping::slotForRow (session.blindOrder, row);
        if (slot < 0 || slot >= Session::numSlots)
            continue;
        const auto& track = session.slots[(size_t) slot];
        if (! track.loaded || track.lufs.load() > FileSlot::noValue)
            continue;
        const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + row));
        const auto seconds = session.hostSampleRate > 0.0 ? track.buffer.getNumSamples() / session.hostSampleRate : 0.0;
        // With a host rate of 48000, 14400 samples are 0.30 s and count as too short; 24000 are
        // 0.50 s, long enough for a block, so the missing loudness is put down to silence.
        reasons.add (seconds < shortestMeasured
                         ? letter + " is too short (" + juce::String (seconds, 2) + " s, a measurement needs "
                               + juce::String (shortestMeasured, 2) + " s)"
                         : letter + " is silent");
    }
    return reasons.isEmpty() ? juce::String() : "Cannot be measured: " + reasons.joinIntoString ("; ");
}

void StatusOverlay::paintBox (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& message)
{
    const auto& p = *qelCurrentTheme;
    // Half the spare width and height give the corner, as paint's area starts at 0, 0: in 600 by
    // 400 the box sits at x 210, y 176.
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
