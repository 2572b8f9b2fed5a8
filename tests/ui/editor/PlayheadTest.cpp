/*
 * Drives the playhead line through real clicks, drags and paints, and compares its pixel with the
 * session's cue or play position. The position maps linearly onto the wave area, with the longest
 * loaded track as the timeline, 96000 samples for two seconds. Clicks near the line seek, while
 * those further off must reach the lane or button beneath. The last test checks that a line which
 * jumps away is painted over.
 */
#include "PaintProbe.h"

namespace
{
// Counts the pixels of row y that match the theme colour exactly. Blended edge pixels are left
// out, so a result of 3 means three solid columns.
int accentColumns (const juce::Image& image, int y)
{
    int count = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        count += image.getPixelAt (x, y).getARGB() == (*qelCurrentTheme)[14].getARGB() ? 1 : 0;
    return count;
}
} // namespace

TEST (Playhead, TheLineRunsOverTheLanesThatShowTracksAtTheCueOrPlayPosition)
{
    EditorHarness h;
    // Slot 0 stays empty, so the line must start at the top of lane 1 and not at the first lane.
    h.loadTrack (1, 2.0);
    h.loadTrack (2, 1.0);
    // Playback then begins at the cue: 48000 plus the 24000 rendered below is 72000 of 96000, the
    // 0.75 expected.
    h.processor.session.playFromStart = false;
    auto& e = h.openEditor();
    ASSERT_EQ (e.lanes.size(), 3u);
    h.tick();

    auto& overlay = e.playheadOverlay;
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getBounds(), e.getLocalBounds());
    EXPECT_EQ (overlay.getTopY(), e.lanes[1]->getY());
    EXPECT_EQ (overlay.getBottomY(), e.lanes[2]->getBottom());
    EXPECT_EQ (overlay.getPlayheadX(), e.waveAreaX);

    // Stopped with a cue: the cue; playing: the play position.
    h.processor.session.seek (48000); // half of the 2-second timeline
    EXPECT_EQ (overlay.getPlayheadX(), e.waveAreaX + e.waveAreaWidth / 2);
    h.processor.session.play();
    h.render (24000);
    EXPECT_EQ (overlay.getPlayheadX(), e.waveAreaX + (int) (e.waveAreaWidth * 0.75));

    const auto image = gui::paintOnce (overlay);
    const auto px = overlay.getPlayheadX();
    EXPECT_EQ (accentColumns (image, e.lanes[1]->getBounds().getCentreY()), 3);
    EXPECT_EQ (gui::argbAt (image, px, e.lanes[1]->getY()), qelLight[14].getARGB());
    // The row above the first loaded lane and the first row below the last one must stay
    // transparent, as getBottom() lies just past the lane.
    EXPECT_EQ (image.getPixelAt (px, e.lanes[1]->getY() - 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (px, e.lanes[2]->getBottom()).getAlpha(), 0);
}

TEST (Playhead, EightPixelsBesideTheLineGrabItNineFallThroughToTheLane)
{
    EditorHarness h;
    auto& e = h.openWithTracks (2, 2.0);
    // Slot 0 is selected so that a click reaching lane 1 shows up as a change of selection.
    h.processor.session.selectSlot (0);
    h.processor.session.seek (48000);
    const auto px = e.playheadOverlay.getPlayheadX();
    const auto y = e.lanes[1]->getBounds().getCentreY();

    gui::click (e, { px + 9, y });
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 1) << "the lane beneath took the click";
    EXPECT_EQ (h.processor.session.cuePosition.load(), 48000);

    gui::click (e, { px - 8, y });
    // The cue goes to the clicked pixel, not to the line's old place. With a width of 450 that is
    // 217 * 96000 / 450 = 46293.33, cut to 46293.
    EXPECT_EQ (h.processor.session.cuePosition.load(), (juce::int64) (96000.0 * (e.waveAreaWidth / 2 - 8) / e.waveAreaWidth));
    h.processor.session.selectSlot (0);
    // The click before moved the line, so its position is read again before testing the other
    // side.
    gui::click (e, { e.playheadOverlay.getPlayheadX() + 8, y });
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 0) << "the line took the click, not the lane";
}

TEST (Playhead, ButtonsAboveTheLineStillTakeTheirClicks)
{
    EditorHarness h;
    auto& e = h.openWithTracks (2, 2.0);

    // The cue under the play button's centre, then under the title's left part.
    const auto cueUnder = [&] (int x) {
        // The cast drops the fraction, which can leave the cue just short of pixel x; one extra
        // sample makes up for it. At 450 pixels, offset 1 gives 213, which maps back to 0.998,
        // while 214 gives 1.003.
        h.processor.session.seek ((juce::int64) (96000.0 * (x - e.waveAreaX) / e.waveAreaWidth) + 1);
        EXPECT_LE (std::abs (e.playheadOverlay.getPlayheadX() - x), 1);
        return h.processor.session.cuePosition.load();
    };
    auto cue = cueUnder (e.playButton.getBounds().getCentreX());
    gui::clickCentre (e.playButton);
    EXPECT_TRUE (h.processor.session.playing.load());
    // An unchanged cue shows that the button took the click and the line did not seek.
    EXPECT_EQ (h.processor.session.cuePosition.load(), cue);

    h.processor.session.stop();
    cue = cueUnder (e.stopButton.getBounds().getCentreX());
    gui::clickCentre (e.playButton);
    gui::clickCentre (e.stopButton);
    EXPECT_FALSE (h.processor.session.playing.load());
    EXPECT_EQ (h.processor.session.cuePosition.load(), cue);
}

TEST (Playhead, DraggingSeeksWhilePlayingAndClampsPastBothEnds)
{
    for (const auto zoom : { 1.0f, 2.0f })
    {
        EditorHarness h (zoom);
        h.loadTrack (0, 2.0);
        h.loadTrack (1, 1.0);
        auto& e = h.openEditor();
        h.tick();
        EXPECT_EQ (e.waveAreaWidth, (int) (900 * zoom / 2));
        const auto y = e.lanes[0]->getBounds().getCentreY();

        h.processor.session.play();
        const auto middle = e.waveAreaX + e.waveAreaWidth / 2;
        // Only the last point decides the result: the detour 40 pixels left and 30 down must leave
        // no trace. Nothing is rendered in between, so the position can be compared exactly.
        gui::drag (e, { { e.playheadOverlay.getPlayheadX(), y }, { middle - 40, y + 30 }, { middle, y } });
        EXPECT_TRUE (h.processor.session.playing.load());
        EXPECT_EQ (h.processor.session.playPosition.load(), 48000) << zoom;
        EXPECT_EQ (h.processor.session.cuePosition.load(), 48000) << zoom;

        // Each drag has to press where the previous one left the line: here the middle, then the
        // left edge of the wave area.
        gui::drag (e, { { middle, y }, { -500, y } });
        EXPECT_EQ (h.processor.session.playPosition.load(), 0) << zoom;
        gui::drag (e, { { e.waveAreaX, y }, { e.getWidth() + 300, e.getHeight() + 50 } });
        EXPECT_EQ (h.processor.session.cuePosition.load(), 96000) << zoom;

        // The line stays three pixels wide at any zoom.
        h.processor.session.stop();
        h.processor.session.seek (48000);
        EXPECT_EQ (accentColumns (gui::paintOnce (e.playheadOverlay), y), 3) << zoom;
    }
}

TEST (Playhead, WithNothingLoadedThereIsNoLineAndTheOverlayTakesNoClick)
{
    EditorHarness h;
    auto& e = h.openEditor();
    h.tick();
    // With no track the position is -1, which must not be treated as a place to draw or grab.
    EXPECT_EQ (e.playheadOverlay.getPlayheadX(), -1);
    EXPECT_EQ (accentColumns (gui::paintOnce (e.playheadOverlay), e.lanes[0]->getBounds().getCentreY()), 0);
    // Includes points within eight pixels of -1 and of the wave area's left edge, where a leftover
    // grab zone would lie.
    for (const auto x : { 0, e.waveAreaX, e.waveAreaX + 4, e.getWidth() / 2 })
        EXPECT_NE (e.getComponentAt (x, e.lanes[0]->getBounds().getCentreY()), &e.playheadOverlay) << x;

    // A click on an empty lane's selector flashes it: the lane got the click.
    gui::click (e, { e.waveAreaX - 2, e.lanes[0]->getBounds().getCentreY() });
    EXPECT_GT (e.lanes[0]->flashTicks, 0);
    EXPECT_EQ (h.processor.session.cueSet.load(), false);
}

// A paint asked for by another part of the window, the stop button's, used to
// count as the line's own: after a double-click on Stop sent the line back to
// the start, its old pixels over the lanes stayed on screen.
TEST (Playhead, ADoubleClickOnStopLeavesNoOldLineOnScreen)
{
    EditorHarness h;
    h.loadTrack (0, 2.0);
    h.loadTrack (1, 2.0);
    auto& e = h.openEditor();
    PaintSentinel sentinel (e);
    ASSERT_TRUE (h.processor.session.play());
    h.render (48000);
    tickAndPaint (h, sentinel);
    const auto oldX = e.playheadOverlay.getPlayheadX();
    ASSERT_EQ (oldX, e.waveAreaX + e.waveAreaWidth / 2);

    auto& lane = *e.lanes[0];
    PaintProbe oldLine;
    lane.addAndMakeVisible (oldLine);
    // The probe covers two pixel columns at the old line, in the lane's own coordinates, and
    // counts the paints that reach them.
    oldLine.setBounds (oldX - lane.getX() - 1, 0, 2, lane.getHeight());
    // Adding the probe causes a paint of its own; that is flushed first and the count reset, so
    // only paints after the double-click count.
    ASSERT_TRUE (sentinel.flush());
    oldLine.paints = 0;

    gui::doubleClick (e.stopButton, e.stopButton.getLocalBounds().getCentre());
    // The button's own paint first, then the window's tick.
    ASSERT_TRUE (sentinel.flush());
    tickAndPaint (h, sentinel);
    EXPECT_EQ (e.playheadOverlay.getPlayheadX(), e.waveAreaX);
    EXPECT_GT (oldLine.paints, 0) << "the old line's pixels were never painted over";
}
