/*
 * Moves the pointer over controls and lanes and checks which explanation appears in the info line,
 * and when. A tick finds the text for the place under the pointer; the text is shown once the
 * pointer has rested there for thirty more ticks, and a change of text starts the count again.
 * Buttons carry a fixed text as a property, while a lane's text depends on the spot, on whether it
 * is loaded and on blind mode. So the tests place the pointer first and tick afterwards.
 */
#include "EditorHarness.h"

namespace
{
const juce::String stopInfo { "Stop: Stops playback. Double-click to go back to the start." };

/** Ticks until just before the text is due, checks it is not there, then the
    tick that shows it. */
void expectShownAfterThirtyTicks (EditorHarness& h, const juce::String& text)
{
    h.tick();   // the text changes: the count starts
    h.tick (29);
    EXPECT_TRUE (h.editor->infoOverlay.text.isEmpty());
    h.tick();
    EXPECT_EQ (h.editor->infoOverlay.text, text);
}
} // namespace

TEST (HoverInfo, EachControlCarriesItsInfoTextWordForWord)
{
    EditorHarness h;
    auto& e = h.openEditor();
    // The texts are written out in full here and not taken from the editor, so any change of
    // wording has to be made in both places.
    const std::pair<juce::Component*, const char*> texts[] = {
        { &e.titleButton, "Main Menu: Opens the menu with more controls and features." },
        { &e.prevButton, "Previous Track" },
        { &e.nextButton, "Next Track" },
        { &e.playButton, "Play: You can change the playback behavior in the Main Menu." },
        { &e.stopButton, "Stop: Stops playback. Double-click to go back to the start." },
        { &e.addTrackButton, "Add Track: Add a track or shift-click to remove an empty track. Enter the total track "
                             "number into the \"+\" field." },
        { &e.matchButton, "Match LUFS: Matches all tracks to the same perceived loudness (LUFS), then sets the "
                          "level so the loudest peak is no louder than -0.1 dBTP." },
        { &e.blindButton, "Blind/Shuffle: Hides the track names and shuffles their order so you blind test." },
        { &e.shuffleButton, "Shuffle: Randomizes the order of the hidden tracks." },
    };
    for (const auto& [control, text] : texts)
        EXPECT_EQ (control->getProperties()["info"].toString(), juce::String (text));
    // One fixed property could not serve a lane, whose text changes with the position inside it.
    for (const auto& lane : e.lanes)
        EXPECT_FALSE (lane->getProperties().contains ("info"));
}

TEST (HoverInfo, RestingOnAControlShowsItsTextAfterThirtyTicksAndLeavingClearsIt)
{
    EditorHarness h;
    auto& e = h.openWithTracks (2);

    gui::movePointerTo (e.stopButton, e.stopButton.getLocalBounds().getCentre());
    expectShownAfterThirtyTicks (h, stopInfo);
    // Well past the moment of showing: the text stays for as long as the pointer rests.
    h.tick (10);
    EXPECT_EQ (e.infoOverlay.text, stopInfo);
    EXPECT_TRUE (e.infoOverlay.isVisible());

    // The editor's own background has no text: cleared at the next tick.
    gui::movePointerTo (e, { 5, 5 });
    h.tick();
    EXPECT_TRUE (e.infoOverlay.text.isEmpty());
    EXPECT_TRUE (e.hoverInfoText.isEmpty());
}

TEST (HoverInfo, LanesExplainSelectionOnTheLeftAndLoadingOnAnEmptyBox)
{
    EditorHarness h;
    // One track but two lanes, so row 0 is loaded and row 1 is empty.
    auto& e = h.openWithTracks (1);
    const auto selectionText = QuillaneAudioProcessorEditor::laneSelectorInfo;
    const auto loadText = QuillaneAudioProcessorEditor::emptyLaneInfo;
    EXPECT_EQ (selectionText, "Track Selection: Selects which track is played.");
    EXPECT_EQ (loadText, "Track: Click to add an audio file, or drag one into the box.");

    struct Case
    {
        int row;
        bool onSelector;
        juce::String text;
    };
    // Over a loaded lane's name, the name itself.
    const Case cases[] = { { 1, true, selectionText }, { 1, false, loadText }, { 0, true, selectionText },
                           { 0, false, "slot0.wav" } };
    for (const auto& c : cases)
    {
        auto& lane = *e.lanes[(size_t) c.row];
        const juce::Point<int> point (c.onSelector ? lane.selectorWidth / 2 : lane.getWidth() / 2,
                                      lane.getHeight() / 2);
        gui::movePointerTo (lane, point);
        expectShownAfterThirtyTicks (h, c.text);
    }
}

TEST (HoverInfo, NothingShowsWhileInfoIsHidden)
{
    EditorHarness h;
    h.processor.hideInfo = true;
    auto& e = h.openEditor();
    gui::movePointerTo (e.stopButton, e.stopButton.getLocalBounds().getCentre());
    // About twice the usual wait. The counter checked below stays at 0, so hiding the info stops
    // the counting itself and not just the display.
    h.tick (60);
    EXPECT_TRUE (e.infoOverlay.text.isEmpty());
    EXPECT_EQ (e.hoverTicks, 0);
}

TEST (HoverInfo, AnotherInstancesWindowUnderTheMouseShowsNothingHere)
{
    EditorHarness here;
    EditorHarness other;
    // The windows must not overlap, or the pointer could be over both: at the default zoom the
    // first is 739 wide and ends at 759, left of 900.
    here.openEditor ({ 20, 20 });
    auto& otherEditor = other.openEditor ({ 900, 20 });

    gui::movePointerTo (otherEditor.stopButton, otherEditor.stopButton.getLocalBounds().getCentre());
    // More than the 31 ticks a text needs, and given to this instance alone, so the other one
    // still has its whole wait ahead.
    here.tick (45);
    EXPECT_TRUE (here.editor->infoOverlay.text.isEmpty());
    EXPECT_TRUE (here.editor->hoverInfoText.isEmpty());

    // The window under the mouse shows it.
    expectShownAfterThirtyTicks (other, stopInfo);
}

TEST (HoverInfo, ALanesNameShowsWholeInTheInfoLineButNeverWhileBlind)
{
    // The smallest zoom in these tests, where a lane has the least room for a name. The two names
    // differ only in v11 and v12 near the end, so a shortened one could not pass for the other.
    EditorHarness h (0.75f);
    const juce::String names[] = { "Album Title - 03 - A Much Longer Song Name (Final Master, 24-bit) v11.wav",
                                   "Album Title - 03 - A Much Longer Song Name (Final Master, 24-bit) v12.wav" };
    for (int slot = 0; slot < 2; ++slot)
        h.processor.session.loadFileIntoSlot (slot, h.writeTrack (names[slot], 0.5));
    auto& e = h.openEditor();
    h.tick();

    for (int row = 0; row < 2; ++row)
    {
        auto& lane = *e.lanes[(size_t) row];
        gui::movePointerTo (lane, lane.layout().name.getCentre());
        expectShownAfterThirtyTicks (h, names[row]);
    }

    // Off the name, on the read-out, the lane explains selection again.
    auto& lane = *e.lanes[0];
    // The lane's own layout supplies the points, so the test still aims at the name and the
    // read-out when their sizes change.
    gui::movePointerTo (lane, lane.layout().loudness.getCentre());
    expectShownAfterThirtyTicks (h, QuillaneAudioProcessorEditor::laneSelectorInfo);

    gui::clickCentre (e.blindButton);
    h.tick();
    ASSERT_TRUE (h.processor.session.blindMode);
    for (const auto& l : e.lanes)
    {
        // Three spots across the lane, from the name to just inside the right edge, as a name
        // showing at any of them would give the blind test away.
        for (const auto x : { l->layout().name.getCentreX(), l->getWidth() / 2, l->getWidth() - 5 })
        {
            gui::movePointerTo (*l, { x, l->getHeight() / 2 });
            // The expected text is the same at every spot, so the helper with its check for an
            // empty line does not fit. One tick to notice plus the full wait is enough even when
            // the count starts afresh.
            h.tick (QuillaneAudioProcessorEditor::hoverTicksToShow + 1);
            EXPECT_EQ (e.infoOverlay.text, QuillaneAudioProcessorEditor::laneSelectorInfo) << x;
        }
    }
}
