/*
 * Drives the editor's play and stop buttons and the Space key, then reads the session and the
 * playhead line to see what each press did. Every test builds its own harness with one track and
 * opens the editor before pressing anything. The session carries the result: a press changes
 * playing, and a stop also decides where the line and the next Play stand.
 */
#include "EditorHarness.h"

TEST (TransportButtons, PlayStopAndADoubleClickOnStopDriveTheTransport)
{
    EditorHarness h;
    h.loadTrack (0, 5.0);
    // With playFromStart off, a single Stop keeps the place it stopped at, which the 1000 below
    // depends on.
    h.processor.session.playFromStart = false;
    auto& e = h.openEditor();
    h.tick();

    gui::clickCentre (e.playButton);
    EXPECT_TRUE (h.processor.session.playing.load());
    h.processor.session.playPosition = 1000; // as if blocks had rendered
    gui::clickCentre (e.stopButton);
    EXPECT_FALSE (h.processor.session.playing.load());
    EXPECT_EQ (h.processor.session.stopPosition.load(), 1000);
    EXPECT_TRUE (h.processor.session.cueSet.load());

    // The single clicks of the double-click stop first; then back to the start.
    gui::clickCentre (e.playButton);
    gui::doubleClick (e.stopButton, e.stopButton.getLocalBounds().getCentre());
    EXPECT_FALSE (h.processor.session.playing.load());
    EXPECT_EQ (h.processor.session.playPosition.load(), 0);
    EXPECT_EQ (h.processor.session.stopPosition.load(), 0);
    EXPECT_FALSE (h.processor.session.cueSet.load());
}

TEST (TransportButtons, WithPlayFromStartStopPutsTheLineWherePlayWillStart)
{
    EditorHarness h;
    h.loadTrack (0, 5.0);
    h.processor.session.playFromStart = true;
    auto& e = h.openEditor();
    h.tick();
    const auto startX = e.playheadOverlay.getPlayheadX();

    gui::clickCentre (e.playButton);
    // Rendering moves the line off startX; without it, finding the line at startX after Stop would
    // prove nothing.
    h.render (48000);
    EXPECT_GT (e.playheadOverlay.getPlayheadX(), startX);
    gui::clickCentre (e.stopButton);
    EXPECT_FALSE (h.processor.session.playing.load());
    EXPECT_EQ (e.playheadOverlay.getPlayheadX(), startX);

    // Play starts where the line is.
    gui::clickCentre (e.playButton);
    // No block has been rendered since the click, so this is still the position Play began from.
    EXPECT_EQ (h.processor.session.playPosition.load(), 0);
}

TEST (TransportButtons, SpaceGoesToAnOpenPanelAndStartsNothing)
{
    EditorHarness h;
    auto& e = h.openWithTracks (1, 5.0);
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::revealItemId);
    ASSERT_TRUE (e.decodePanel.isVisible());
    gui::pressKey (e, juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '));
    EXPECT_FALSE (h.processor.session.playing.load());

    // Closed, the panel gives the key back to the transport.
    e.closePanel (e.decodePanel);
    gui::pressKey (e, juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '));
    EXPECT_TRUE (h.processor.session.playing.load());
}
