#include "EditorHarness.h"

#include "ui/views/TimelineMapping.h"

TEST (LoopBand, ADragAboveTheLanesSetsTheRegionADoubleClickClearsIt)
{
    EditorHarness h;
    auto& e = h.openWithTracks (2, 2.0);
    h.processor.session.selectSlot (1);
    auto& session = h.processor.session;

    const auto band = e.loopBand.getBounds();
    ASSERT_FALSE (band.isEmpty());
    // Above the first lane, below the transport, over the waveform area.
    EXPECT_LT (band.getBottom(), e.lanes[0]->getY() + 1);
    EXPECT_GE (band.getY(), e.playButton.getBottom());
    EXPECT_EQ (band.getX(), e.waveAreaX);
    EXPECT_EQ (band.getWidth(), e.waveAreaWidth);

    const auto y = band.getCentreY();
    const auto x1 = e.waveAreaX + e.waveAreaWidth * 3 / 4, x2 = e.waveAreaX + e.waveAreaWidth / 4;
    gui::drag (e, { { x1, y }, { x1 - 20, y }, { x2, y } }); // right to left
    const auto length = session.getTimelineLengthSamples();
    const auto region = session.getLoop();
    ASSERT_TRUE (region.isSet());
    EXPECT_EQ (region.start, TimelineMapping::positionForX (x2, length, e.waveAreaX, e.waveAreaWidth));
    EXPECT_EQ (region.end, TimelineMapping::positionForX (x1, length, e.waveAreaX, e.waveAreaWidth));
    EXPECT_EQ (session.selectedSlot.load(), 1) << "no lane took the drag";
    EXPECT_FALSE (session.playing.load());

    // Shown across the lanes: inside the region the lane is tinted, outside not.
    const auto overlay = gui::paintOnce (e.playheadOverlay);
    const auto laneY = e.lanes[0]->getBounds().getCentreY();
    EXPECT_GT (overlay.getPixelAt ((x1 + x2) / 2, laneY).getAlpha(), 0);
    EXPECT_EQ (overlay.getPixelAt (x1 + 10, laneY).getAlpha(), 0);
    EXPECT_EQ (overlay.getPixelAt (x2 - 10, laneY).getAlpha(), 0);

    // A click is not a drag; the region stays.
    gui::click (e, { e.waveAreaX + 5, y });
    EXPECT_EQ (session.getLoop(), region);

    // Play starts at the region and wraps inside it.
    ASSERT_TRUE (session.play());
    EXPECT_EQ (session.playPosition.load(), region.start);
    h.render (100000); // over two seconds: past the region's end several times
    EXPECT_TRUE (session.playing.load());
    EXPECT_GE (session.playPosition.load(), region.start);
    EXPECT_LT (session.playPosition.load(), region.end);

    gui::doubleClick (e, { (x1 + x2) / 2, y });
    EXPECT_FALSE (session.getLoop().isSet());
}

TEST (LoopBand, ADragOverTheLanesSetsNoRegion)
{
    EditorHarness h;
    auto& e = h.openWithTracks (2, 2.0);
    const auto y = e.lanes[1]->getBounds().getCentreY();
    gui::drag (e, { { e.waveAreaX + 100, y }, { e.waveAreaX + 300, y } });
    EXPECT_FALSE (h.processor.session.getLoop().isSet());
}
