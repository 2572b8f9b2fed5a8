// What the listener hears when the transport and the tracks change under it,
// through the window's own buttons and keys: no click at Play or Stop, and
// what is heard goes on, without a step, while other rows load or clear, the
// match is measured and applied, and a removal is undone.
#include "EditorHarness.h"

#include <cmath>

namespace
{
/** 440 Hz at 0.5: its largest step from one sample to the next. */
const float sineStep = (float) (2.0 * juce::MathConstants<double>::pi * 440.0 / EditorHarness::rate * 0.5);

/** The largest step between neighbouring samples of out's first channel,
    from the sample before (last) on. */
float largestStep (const juce::AudioBuffer<float>& out, float last)
{
    auto largest = 0.0f;
    for (int s = 0; s < out.getNumSamples(); ++s)
    {
        largest = std::max (largest, std::abs (out.getSample (0, s) - last));
        last = out.getSample (0, s);
    }
    return largest;
}
} // namespace

TEST (TransportSound, PlayAndStopFadeAndNeverStepBeyondTheSignal)
{
    EditorHarness h;
    auto& e = h.openWithTracks (1, 2.0);
    auto& session = h.processor.session;

    // From a crest of the sine, where a start at full level would jump by 0.5.
    session.seek (27 + 109 * 50);
    gui::clickCentre (e.playButton);
    ASSERT_TRUE (session.playing.load());
    ASSERT_EQ (session.playPosition.load(), 27 + 109 * 50);
    const auto started = h.render (4096);
    EXPECT_LE (largestStep (started, 0.0f), sineStep * 1.01f) << "Play began at full level";
    EXPECT_GT (started.getMagnitude (0, 2048, 2048), 0.49f);

    const auto at = session.playPosition.load();
    gui::clickCentre (e.stopButton);
    ASSERT_FALSE (session.playing.load());
    EXPECT_EQ (session.stopPosition.load(), at) << "a stop's position is where its fade began";
    const auto stopped = h.render (2048);
    EXPECT_LE (largestStep (stopped, started.getSample (0, 4095)), sineStep * 1.01f) << "Stop cut the sound";
    EXPECT_GT (stopped.getMagnitude (0, 0, 64), 0.01f) << "it fades, it does not cut";
    EXPECT_EQ (stopped.getMagnitude (0, 1024, 1024), 0.0f);

    // Space, as the window's key, does the same.
    gui::pressKey (e, juce::KeyPress (juce::KeyPress::spaceKey));
    ASSERT_TRUE (session.playing.load());
    EXPECT_LE (largestStep (h.render (2048), 0.0f), sineStep * 1.01f);
}

TEST (TransportSound, PlayStartsWithTheRowSelectedWhileStoppedAlone)
{
    EditorHarness h;
    h.processor.session.loadFileIntoSlot (0, h.writeTrack ("high.wav", 2.0, 0.5));
    auto& e = h.openEditor();
    h.tick();
    auto& session = h.processor.session;
    // A row of its own sign: any of A in B's start would show.
    const auto low = h.temp.file ("low.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (low, fixtures::makeBuffer (2, 96000, [] (int, int) { return -0.25f; }),
                                           EditorHarness::rate));
    session.loadFileIntoSlot (1, low);
    h.tick();

    gui::clickCentre (e.playButton);
    h.render (4096);
    gui::clickCentre (e.stopButton);
    h.render (4096);
    gui::click (h.lane (1), { 10, h.lane (1).getHeight() / 2 });
    ASSERT_EQ (session.selectedSlot.load(), 1);
    gui::clickCentre (e.playButton);
    const auto out = h.render (2048);
    for (int s = 0; s < 2048; ++s)
        ASSERT_LE (out.getSample (0, s), 0.0f) << "A heard at " << s;
    EXPECT_FLOAT_EQ (out.getSample (0, 2047), -0.25f);
}

TEST (TransportSound, WhatIsHeardGoesOnThroughAMatchAClearAndAnUndo)
{
    EditorHarness h;
    auto& e = h.openWithTracks (3, 4.0);
    auto& session = h.processor.session;
    session.setLoop (0, session.getTimelineLengthSamples());
    gui::clickCentre (e.playButton);
    auto last = h.render (4096).getSample (0, 4095);
    const auto heardOn = [&] (const char* what, int samples) {
        ASSERT_TRUE (session.playing.load()) << what;
        const auto out = h.render (samples);
        // The match raises these tracks by about 6 dB: their steps double.
        EXPECT_LE (largestStep (out, last), sineStep * 2.1f) << what;
        EXPECT_GT (out.getMagnitude (0, samples - 512, 512), 0.1f) << what;
        last = out.getSample (0, samples - 1);
    };

    // The match measures while the track plays on, then glides to its gains.
    gui::clickCentre (e.matchButton);
    heardOn ("while the match measures", 2048);
    ASSERT_TRUE (session.analysisWorker != nullptr && session.analysisWorker->waitForThreadToExit (30000));
    ASSERT_TRUE (session.matchActive.load());
    heardOn ("as the match applies", 4096);

    // A row not heard is cleared by its x, and brought back by Ctrl+Z (once
    // the match's result box, which covers the rows, has gone).
    h.tick (QuillaneAudioProcessorEditor::statusHoldTicksAfterJob + 1);
    auto& laneC = h.lane (2);
    gui::click (laneC, { laneC.getWidth() - 20, laneC.getHeight() / 2 });
    ASSERT_FALSE (session.slots[2].loaded);
    heardOn ("as another row clears", 4096);
    h.tick();
    gui::pressKey (e, juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    ASSERT_TRUE (session.slots[2].loaded);
    heardOn ("as the undo brings it back", 4096);

    // The heard row's own x: the next row is heard from the same moment, faded across.
    h.tick();
    auto& laneA = h.lane (0);
    gui::click (laneA, { laneA.getWidth() - 20, laneA.getHeight() / 2 });
    ASSERT_FALSE (session.slots[0].loaded);
    heardOn ("as the heard row clears", 4096);
}
