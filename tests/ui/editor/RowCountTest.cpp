// Fewer rows typed into the row count: the tracks they held go, and the
// window says which rows went and how to bring them back.
#include "EditorHarness.h"

TEST (RowCount, TypingFewerRowsNamesWhatWentAndPlaybackGoesOn)
{
    EditorHarness h;
    auto& e = h.openWithTracks (10, 2.0);
    auto& session = h.processor.session;
    session.selectSlot (0);
    gui::clickCentre (e.playButton);
    h.render (2048);

    gui::click (e, e.countFieldBounds.getCentre());
    ASSERT_TRUE (e.countEditor.isVisible());
    gui::typeText (e, "2");
    gui::pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (gui::pumpUntil ([&e] { return ! e.countEditor.isVisible(); }, 2000));
    h.tick();
    EXPECT_EQ (session.countLoadedSlots(), 2);
    EXPECT_EQ (e.infoOverlay.text, "Removed rows C to J with 8 tracks: Ctrl+Z brings them back");
    EXPECT_TRUE (session.playing.load()) << "row A, heard, stayed";
    EXPECT_GT (h.render (2048).getMagnitude (0, 1024, 1024), 0.4f);

    EXPECT_TRUE (gui::pressKey (e, juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    h.tick();
    EXPECT_EQ (session.countLoadedSlots(), 10);

    // One row less: that row, by its letter.
    gui::click (e, e.countFieldBounds.getCentre());
    ASSERT_TRUE (e.countEditor.isVisible());
    gui::typeText (e, "9");
    gui::pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (gui::pumpUntil ([&e] { return ! e.countEditor.isVisible(); }, 2000));
    EXPECT_EQ (e.infoOverlay.text, "Removed row J with its track: Ctrl+Z brings it back");
}
