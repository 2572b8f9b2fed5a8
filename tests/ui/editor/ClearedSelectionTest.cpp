/*
 * Checks what becomes of the selection when the selected track is cleared: it moves to the nearest
 * loaded row below, else above, else to -1 for none. The first two tests read selectedSlot after
 * the clear, one driven by clicks on a lane, the other by calls on the session with a blind order
 * set. The last two go on to start playback, and expect either the new selection's sound up to its
 * end or a refusal with a grey flash.
 */
#include "EditorHarness.h"

namespace
{
void clickClear (LaneComponent& lane) { gui::click (lane, { lane.getWidth() - 20, lane.getHeight() / 2 }); }

/** Blocks rendered until the transport stops, at most limit; the loudest
    sample heard on the way. */
struct Heard
{
    int blocks = 0;
    float peak = 0.0f;
};

// Expects playback to have been started: otherwise it returns at once with 0 blocks and a peak of
// 0. The limit turns a transport that runs on into a failed check instead of a hung test.
Heard renderUntilStopped (EditorHarness& h, int limit)
{
    Heard heard;
    while (h.processor.session.playing.load() && heard.blocks < limit)
    {
        heard.peak = std::max (heard.peak, h.render (512).getMagnitude (0, 512));
        ++heard.blocks;
    }
    return heard;
}
} // namespace

TEST (ClearedSelection, MovesToTheNearestLoadedRowBelowElseAbove)
{
    struct Case
    {
        std::vector<int> loadedRows;
        int selected;
        int expected;
    };
    const Case cases[] = {
        { { 0, 1, 2 }, 0, 1 },  // below
        { { 0, 2, 5 }, 2, 5 },  // below, over an empty row
        { { 0, 1, 2 }, 2, 1 },  // nothing below: above
        { { 3 }, 3, -1 },       // nothing left: none
    };
    for (const auto& c : cases)
    {
        EditorHarness h;
        for (auto row : c.loadedRows)
            h.loadTrack (row);
        auto& e = h.openEditor();
        h.tick();
        gui::click (*e.lanes[(size_t) c.selected], { 10, e.lanes[(size_t) c.selected]->getHeight() / 2 });
        ASSERT_EQ (h.processor.session.selectedSlot.load(), c.selected);

        clickClear (*e.lanes[(size_t) c.selected]);
        h.tick();
        EXPECT_FALSE (h.processor.session.slots[(size_t) c.selected].loaded);
        EXPECT_EQ (h.processor.session.selectedSlot.load(), c.expected) << "selected row " << c.selected;
    }
}

TEST (ClearedSelection, WhileBlindTheNearestRowNotSlotTakesIt)
{
    EditorHarness h;
    auto& e = h.openWithTracks (3);
    // Row A shows slot 2, row B slot 0, row C slot 1.
    h.processor.session.blindOrder = { 2, 0, 1, 3, 4, 5, 6, 7, 8, 9 };
    // Slot numbers alone would lead to slot 1, as nothing is loaded below slot 2. Slot 0 can only
    // come from going by rows.
    h.processor.session.selectSlot (2);
    h.processor.session.clearSlot (2);
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 0) << "row B, below row A";
    (void) e;
}

TEST (ClearedSelection, PlayAfterClearingHearsTheNewSelectionAndStopsAtTheEnd)
{
    EditorHarness h;
    // Twice as long as its neighbours, so playback that still ran to the cleared track's length
    // would go past the block limit checked below.
    h.loadTrack (0, 2.0);
    h.loadTrack (1, 1.0);
    h.loadTrack (2, 1.0);
    auto& e = h.openEditor();
    h.tick();
    gui::click (*e.lanes[0], { 10, e.lanes[0]->getHeight() / 2 });
    clickClear (*e.lanes[0]);
    h.tick();

    gui::clickCentre (e.playButton);
    ASSERT_TRUE (h.processor.session.playing.load());
    // Blocks needed to cover one second, the last one partly filled. At a rate of 48000, for
    // example, 48000 / 512 = 93.75, cut to 93, plus 1 gives 94.
    const auto second = (int) (EditorHarness::rate / 512) + 1;
    const auto heard = renderUntilStopped (h, 4 * second);
    EXPECT_FALSE (h.processor.session.playing.load()) << "still playing after " << heard.blocks << " blocks";
    EXPECT_GT (heard.peak, 0.4f) << "row B's sine is heard";
    EXPECT_LE (heard.blocks, second) << "stops at the end of the one-second track";
    EXPECT_EQ (h.processor.session.activeSlot.load(), 1);
}

TEST (ClearedSelection, PlayWithNothingToPlayRefusesWithAGreyFlash)
{
    EditorHarness h;
    auto& e = h.openWithTracks (1);
    clickClear (*e.lanes[0]);
    h.tick();
    ASSERT_EQ (h.processor.session.selectedSlot.load(), -1);

    gui::clickCentre (e.playButton);
    EXPECT_FALSE (h.processor.session.playing.load());
    EXPECT_GT (e.playButton.flashTicks, 0);
    EXPECT_EQ (e.playButton.flashColour, qelFlashGrey);

    // Space refuses the same way.
    e.playButton.flashTicks = 0;
    gui::pressKey (e, juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_FALSE (h.processor.session.playing.load());
    EXPECT_GT (e.playButton.flashTicks, 0);
    EXPECT_EQ (h.render (512).getMagnitude (0, 512), 0.0f);
}
