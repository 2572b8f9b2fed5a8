#include "PaintProbe.h"

// The window used to repaint itself whole on every 33 ms tick, a few percent
// of a core with nothing changing.
TEST (IdleRepaint, AnIdleWindowRepaintsNoLaneAndPlayingOnlyTheLinesBand)
{
    EditorHarness h;
    for (int slot = 0; slot < 10; ++slot)
        h.loadTrack (slot, 2.0, 0.05 + 0.04 * slot);
    h.processor.hideWaveforms = false;
    auto& e = h.openEditor();
    gui::clickCentre (e.blindButton);
    ASSERT_EQ (e.lanes.size(), 10u);
    h.tick();
    // A row the shuffle did not leave selected, so that a click on it changes what it shows.
    auto& lane = *e.lanes[e.lanes[4]->selected ? 5 : 4];
    PaintProbe probe;
    lane.addAndMakeVisible (probe);
    probe.setBounds (lane.getLocalBounds());
    PaintSentinel sentinel (e);
    // A pointer left resting on a name by an earlier test would show that
    // name in the info line, which lies over the lower lanes.
    gui::movePointerTo (e, { -15, -15 });
    ASSERT_TRUE (gui::pumpUntil ([&] { return ! e.isMouseOver (true); }));
    for (int i = 0; i < 3; ++i)
        tickAndPaint (h, sentinel);

    probe.paints = 0;
    for (int i = 0; i < 30; ++i)
        tickAndPaint (h, sentinel);
    EXPECT_EQ (probe.paints, 0) << "paints of an idle lane over 30 ticks";

    // A change is painted: the lane's row selected, then the match's gains
    // drawn into its waveform.
    gui::clickCentre (lane);
    tickAndPaint (h, sentinel);
    EXPECT_GT (probe.paints, 0);
    probe.paints = 0;
    ASSERT_TRUE (h.runMatchFromButton());
    tickAndPaint (h, sentinel);
    EXPECT_GT (probe.paints, 0);
    EXPECT_EQ (probe.widest, lane.getWidth());

    // Playing, the lane repaints only around the line, where it was and is.
    for (int i = 0; i < QuillaneAudioProcessorEditor::statusHoldTicksAfterJob + 2; ++i)
        tickAndPaint (h, sentinel);
    probe.paints = 0;
    probe.widest = 0;
    ASSERT_TRUE (h.processor.session.play());
    // The position a host's blocks would reach, a tick's worth at a time.
    for (int i = 1; i <= 20; ++i)
    {
        h.processor.session.seek (i * 1600);
        tickAndPaint (h, sentinel);
    }
    EXPECT_GE (probe.paints, 10);
    EXPECT_LT (probe.widest, lane.getWidth() / 10);
}

// Even a tick that paints nothing wakes the process: a quiet window ticks
// slower, and comes back to the full rate the moment anything moves.
TEST (IdleRepaint, AQuietWindowTicksSlowlyAndWakesForThePointerKeysAndPlayback)
{
    EditorHarness h;
    h.loadTrack (0, 2.0);
    h.loadTrack (1, 2.0);
    auto& e = h.openEditor ({ 100, 100 });
    const auto pointerAway = [&] {
        gui::movePointerTo (e, { -60, -60 });
        EXPECT_TRUE (gui::pumpUntil ([&] { return ! e.isMouseOver (true); }));
    };
    pointerAway();
    h.tick();
    EXPECT_EQ (e.tickPeriodMs(), QuillaneAudioProcessorEditor::idleTimerPeriodMs);

    // A click on Play: full rate at once, and kept while playing.
    gui::clickCentre (e.playButton);
    EXPECT_EQ (e.tickPeriodMs(), QuillaneAudioProcessorEditor::timerPeriodMs);
    pointerAway();
    h.tick();
    EXPECT_EQ (e.tickPeriodMs(), QuillaneAudioProcessorEditor::timerPeriodMs) << "slowed while playing";

    h.processor.session.stop();
    h.tick();
    EXPECT_EQ (e.tickPeriodMs(), QuillaneAudioProcessorEditor::idleTimerPeriodMs);
    EXPECT_TRUE (gui::pressKey (e, juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (e.tickPeriodMs(), QuillaneAudioProcessorEditor::timerPeriodMs);
    EXPECT_TRUE (h.processor.session.playing.load());
}
