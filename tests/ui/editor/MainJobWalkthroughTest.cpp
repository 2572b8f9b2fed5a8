// The plug-in's main job done from the window alone, as a user would: load,
// match, go blind, play, switch, seek and trim the level.
#include "EditorHarness.h"
#include "analysis/LoudnessAnalyzer.h"
#include "blind/RowMapping.h"
#include "ui/editor/LoudnessTarget.h"

#include <cmath>

namespace
{
const float ceilingAmplitude = (float) std::pow (10.0, -0.1 / 20.0);

struct Source
{
    const char* name;
    int channels;
    double rate;
    double frequency;
    double amplitude;
};

/** Three files of different loudness, rate and channel count, 3 seconds each. */
constexpr Source sources[] = {
    { "cd.wav", 2, 44100.0, 440.0, 0.3 },
    { "mono.wav", 1, 48000.0, 1000.0, 0.1 },
    { "hires.wav", 2, 96000.0, 220.0, 0.7 },
};

juce::File writeSource (EditorHarness& h, const Source& s)
{
    const auto file = h.temp.file (s.name);
    const auto length = (int) (3.0 * s.rate);
    fixtures::writeAudioFile (file, fixtures::makeSine (s.channels, length, s.rate, s.frequency, s.amplitude), s.rate);
    return file;
}

struct Heard
{
    double lufs;
    float peak;
};

/** The selected track played from the start to its end, as the host hears it. */
Heard playSelectedTrack (EditorHarness& h)
{
    auto& p = h.processor;
    // Finish any crossfade towards the selection before listening.
    p.session.play();
    h.render (1024);
    p.session.returnToStart();
    p.session.play();
    const auto slot = p.session.selectedSlot.load();
    const auto out = h.render (p.session.slots[(size_t) slot].buffer.getNumSamples());
    EXPECT_FALSE (p.session.playing.load()) << "stops at the end of the track heard";
    return { LoudnessAnalyzer::measureIntegratedLUFS (out, EditorHarness::rate),
             out.getMagnitude (0, out.getNumSamples()) };
}

juce::String statusText (const QuillaneAudioProcessorEditor& e)
{
    if (! e.statusOverlay.isVisible())
        return {};
    return StatusOverlay::messageFor (e.audioProcessor.session.analysisStatus.load(), e.audioProcessor.session.matchedLufs.load());
}

int selectedRow (const EditorHarness& h)
{
    return RowMapping::rowOfSlot (h.processor.session.blindOrder, h.processor.session.selectedSlot.load());
}
} // namespace

TEST (MainJob, LoadMatchGoBlindSwitchSeekAndTrimTheLevelFromTheWindow)
{
    EditorHarness h;
    auto& p = h.processor;
    auto& e = h.openEditor();

    // Load: one more row, then one file dropped on each lane.
    gui::clickCentre (e.addTrackButton);
    ASSERT_EQ (e.lanes.size(), 3u);
    for (int row = 0; row < 3; ++row)
    {
        auto& lane = *e.lanes[(size_t) row];
        h.dropFiles (lane, lane.getLocalBounds().getCentre(), { writeSource (h, sources[row]).getFullPathName() });
        ASSERT_TRUE (p.session.slots[(size_t) row].loaded) << sources[row].name;
    }
    h.tick();
    EXPECT_EQ (p.session.slots[1].buffer.getNumChannels(), 1);

    // Before matching the three are far apart.
    double quietest = 0.0, loudest = -200.0;
    for (int slot = 0; slot < 3; ++slot)
    {
        p.session.selectSlot (slot);
        const auto heard = playSelectedTrack (h);
        quietest = std::min (quietest, heard.lufs);
        loudest = std::max (loudest, heard.lufs);
    }
    EXPECT_GT (loudest - quietest, 10.0);

    // Match: the real job on its thread, while the window's timer runs.
    gui::clickCentre (e.matchButton);
    // Unless the job has already finished on its thread, the box says so.
    EXPECT_TRUE (statusText (e) == "Analyzing" || p.session.analysisStatus.load() == Session::Done);
    ASSERT_TRUE (gui::pumpUntil ([&e] { return statusText (e).startsWith ("Matched"); }, 30000));
    EXPECT_EQ (statusText (e), "Matched " + juce::String (p.session.matchedLufs.load(), 2) + " LUFS");
    ASSERT_TRUE (gui::pumpUntil ([&e] { return ! e.statusOverlay.isVisible(); }, 5000));
    EXPECT_TRUE (e.matchButton.getToggleState());

    std::array<double, 3> matched {};
    for (int slot = 0; slot < 3; ++slot)
    {
        p.session.selectSlot (slot);
        const auto heard = playSelectedTrack (h);
        matched[(size_t) slot] = heard.lufs;
        EXPECT_NEAR (heard.lufs, p.session.matchedLufs.load(), 0.05) << sources[slot].name;
        EXPECT_LE (heard.peak, ceilingAmplitude * 1.0001f) << sources[slot].name;
    }
    EXPECT_NEAR (matched[0], matched[1], 0.05);
    EXPECT_NEAR (matched[0], matched[2], 0.05);
    EXPECT_NEAR (matched[1], matched[2], 0.05);

    // Blind, then a reshuffle: the selection stays on its row.
    gui::clickCentre (e.blindButton);
    ASSERT_TRUE (p.session.blindMode);
    ASSERT_EQ (p.session.blindOrder.size(), 10u);
    const auto rowBefore = selectedRow (h);
    gui::clickCentre (e.shuffleButton);
    EXPECT_EQ (selectedRow (h), rowBefore);
    h.tick();
    for (const auto& lane : e.lanes)
        EXPECT_TRUE (lane->blind);

    // Rows by the buttons, wrapping around, and Space to play.
    gui::clickCentre (e.nextButton);
    EXPECT_EQ (selectedRow (h), (rowBefore + 1) % 3);
    gui::clickCentre (e.prevButton);
    gui::clickCentre (e.prevButton);
    EXPECT_EQ (selectedRow (h), (rowBefore + 2) % 3);
    EXPECT_TRUE (gui::pressKey (e, juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (p.session.playing.load());
    h.render (4096);

    // Drag the line to the middle while playing; playback goes on from there.
    h.tick();
    const auto y = e.lanes[1]->getBounds().getCentreY();
    const auto middle = e.waveAreaX + e.waveAreaWidth / 2;
    gui::drag (e, { { e.playheadOverlay.getPlayheadX(), y }, { middle + 100, y }, { middle, y } });
    const auto half = p.session.getTimelineLengthSamples() / 2;
    EXPECT_TRUE (p.session.playing.load());
    EXPECT_EQ (p.session.playPosition.load(), half);
    EXPECT_EQ (e.playheadOverlay.getPlayheadX(), middle);
    h.render (512);
    EXPECT_EQ (p.session.playPosition.load(), half + 512);

    // Drag the read-out 20 pixels down: the track heard falls by 1 dB.
    const auto before = playSelectedTrack (h).lufs;
    const auto readOut = e.lufsFieldBounds.getCentre();
    const auto shownBefore = LoudnessTarget::shownLoudness (p.session.matchedLufs.load(), p.session.masterGain.load(),
                                                            p.session.gainCeiling.load());
    gui::drag (e, { readOut, readOut.translated (0, 10), readOut.translated (0, 20) });
    const auto expectedDrop = shownBefore - std::round ((shownBefore - 1.0) * 10.0) / 10.0;
    EXPECT_NEAR (expectedDrop, 1.0, 0.05 + 1.0e-9);
    EXPECT_NEAR (before - playSelectedTrack (h).lufs, expectedDrop, 0.01);

    // Type a target 6 LU below the match into the field over the number.
    gui::click (e, readOut);
    ASSERT_TRUE (e.lufsEditor.isVisible());
    const auto target = juce::String (p.session.matchedLufs.load() - 6.0, 1);
    gui::typeText (e, target);
    gui::pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (gui::pumpUntil ([&e] { return ! e.lufsEditor.isVisible(); }, 2000));
    const auto typed = playSelectedTrack (h);
    EXPECT_NEAR (typed.lufs, target.getDoubleValue(), 0.05);

    // Match off: each track at its own level again; back on: matched at once.
    gui::clickCentre (e.matchButton);
    EXPECT_FALSE (p.session.matchActive.load());
    const auto slot = p.session.selectedSlot.load();
    EXPECT_GT (std::abs (playSelectedTrack (h).lufs - matched[(size_t) slot]), 0.5);
    gui::clickCentre (e.matchButton);
    EXPECT_TRUE (p.session.matchActive.load());
    EXPECT_FALSE (e.statusOverlay.isVisible()) << "no new measurement";
    const auto again = playSelectedTrack (h);
    EXPECT_NEAR (again.lufs, p.session.matchedLufs.load(), 0.05);
    EXPECT_LE (again.peak, ceilingAmplitude * 1.0001f);
}
