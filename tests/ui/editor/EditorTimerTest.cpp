/*
 * Checks what a timer tick copies from the processor's session into the editor. The tests change
 * the session directly or load files, call h.tick(), and then read the lanes and buttons, which
 * lag behind the session until that tick. Rows reach their slots through blindOrder, so the tests
 * tell a row's letter apart from the slot shown in it. One tick also writes back: it picks a slot
 * when none is selected. The last test paints an editor without tracks and reads single pixels.
 */
#include "EditorHarness.h"

TEST (EditorTimer, TheFirstTickSelectsTheLowestLoadedSlotWithoutACrossfade)
{
    EditorHarness h;
    h.loadTrack (3);
    h.loadTrack (6);
    // Wipes whatever loading may have selected, so that the tick has to choose. Slots 3 and 6 are
    // used so that the lowest loaded slot is not simply slot 0.
    h.processor.session.selectedSlot = -1;
    h.processor.session.activeSlot = -1;
    h.openEditor();
    h.tick();
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 3);
    h.processor.session.play();
    // The audio side takes over the selection while rendering: activeSlot is read only after a
    // short block has run. A fadePosition of -1 means that no crossfade is under way.
    h.render (16);
    EXPECT_EQ (h.processor.session.activeSlot.load(), 3);
    EXPECT_EQ (h.processor.session.fadePosition, -1) << "nothing heard before, so nothing to fade from";

    // A selection that exists is left alone.
    h.processor.session.selectSlot (6);
    // Slot 6 is selected but no block is rendered after that, so the audible slot is still 3
    // below.
    h.tick();
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 6);
    EXPECT_EQ (h.processor.session.activeSlot.load(), 3);
}

TEST (EditorTimer, LanesShowTheSlotBehindTheirRowWithTheRowsLetter)
{
    EditorHarness h;
    h.processor.session.loadFileIntoSlot (0, h.writeTrack ("zero.wav", 1.0));
    h.processor.session.loadFileIntoSlot (1, h.writeTrack ("one.wav", 2.0));
    h.processor.session.loadFileIntoSlot (2, h.writeTrack ("two.wav", 0.5));
    // Indexed by row, holding slots: row 0 shows slot 2, row 1 slot 0, row 2 slot 1. Selecting
    // slot 0 must therefore light row B.
    h.processor.session.blindOrder = { 2, 0, 1, 3, 4, 5, 6, 7, 8, 9 };
    h.processor.session.selectSlot (0);
    h.processor.session.blindMode = true;
    h.processor.hideWaveforms = false;
    h.processor.session.trackGains[2] = 0.5f;
    h.processor.session.masterGain = 0.8f;
    auto& e = h.openEditor();
    h.tick();

    struct Expected
    {
        const char* letter;
        const char* name;
        int slot;
        bool selected;
    };
    const Expected rows[] = { { "A", "two.wav", 2, false }, { "B", "zero.wav", 0, true }, { "C", "one.wav", 1, false } };
    ASSERT_EQ (e.lanes.size(), 3u);
    for (int r = 0; r < 3; ++r)
    {
        const auto& lane = *e.lanes[(size_t) r];
        const auto& slot = h.processor.session.slots[(size_t) rows[r].slot];
        EXPECT_EQ (lane.letter, rows[r].letter);
        EXPECT_EQ (lane.fileName, rows[r].name);
        EXPECT_TRUE (lane.loaded);
        EXPECT_TRUE (lane.blind);
        EXPECT_FALSE (lane.hideWaveform);
        EXPECT_EQ (lane.selected, rows[r].selected) << r;
        // Compares addresses: the lane points at the slot's own peaks and holds no copy, so they
        // must outlive the lane's use of them.
        EXPECT_EQ (lane.peaks, &slot.peaks);
        EXPECT_EQ (lane.trackLength, slot.buffer.getNumSamples());
        // Every lane gets the length of the longest track, here the two seconds of one.wav, so
        // that the waveforms share one time scale. trackLength above is the lane's own.
        EXPECT_EQ (lane.timelineLength, 96000);
        EXPECT_DOUBLE_EQ (lane.loudness, slot.lufs.load());
        EXPECT_FLOAT_EQ (lane.displayGain, h.processor.session.trackGains[(size_t) rows[r].slot].load() * 0.8f);
    }
    // Row A shows slot 2: its track gain of 0.5 times the master gain of 0.8 gives 0.4.
    EXPECT_FLOAT_EQ (e.lanes[0]->displayGain, 0.4f);

    // While a match is active no loudness is shown.
    h.processor.session.matchActive = true;
    h.tick();
    EXPECT_DOUBLE_EQ (e.lanes[1]->loudness, -120.0);

    // With fewer than ten entries rows show slots by number again.
    h.processor.session.blindOrder.clear();
    h.tick();
    EXPECT_EQ (e.lanes[0]->fileName, "zero.wav");
    EXPECT_TRUE (e.lanes[0]->selected);
}

// A name is shown as the CLI prints it: a right-to-left override would show
// "abc\u202egnp.exe" as "abcexe.png", a line separator would break the lane.
TEST (EditorTimer, LanesShowNamesWithReorderingAndBreakingCharactersEscaped)
{
    EditorHarness h;
    // A hex escape in C++ runs on for as long as hex digits follow. These byte sequences end
    // properly because the next characters, g, t and a full stop, are none; a name going on with a
    // to f would need a split literal.
    h.processor.session.loadFileIntoSlot (0, h.writeTrack (juce::String::fromUTF8 ("abc\xe2\x80\xaegnp.exe"), 1.0));
    h.processor.session.loadFileIntoSlot (1, h.writeTrack (juce::String::fromUTF8 ("one\xe2\x80\xa8two\xc2\x85.wav"), 1.0));
    auto& e = h.openEditor();
    h.tick();
    // The doubled backslash stands for a single one: the lane shows the code point spelled out as
    // plain text.
    EXPECT_EQ (e.lanes[0]->fileName, "abc\\u202egnp.exe");
    EXPECT_EQ (e.lanes[1]->fileName, "one\\u2028two\\u0085.wav");
}

TEST (EditorTimer, ButtonStatesFollowTheProcessor)
{
    EditorHarness h;
    auto& e = h.openEditor();
    h.tick();
    // No track: nothing to step through and nothing to compare.
    EXPECT_FALSE (e.prevButton.isVisible());
    EXPECT_FALSE (e.nextButton.isVisible());
    for (auto* button : { &e.matchButton, &e.blindButton, &e.shuffleButton })
        EXPECT_TRUE (button->dimmed);
    EXPECT_TRUE (e.shuffleButton.offColour.isTransparent());

    // One track is still too few: stepping and comparing need two.
    h.loadTrack (0);
    h.tick();
    EXPECT_FALSE (e.nextButton.isVisible());
    EXPECT_TRUE (e.blindButton.dimmed);

    h.loadTrack (1);
    h.tick();
    EXPECT_TRUE (e.prevButton.isVisible());
    EXPECT_TRUE (e.nextButton.isVisible());
    for (auto* button : { &e.matchButton, &e.blindButton, &e.shuffleButton })
        EXPECT_FALSE (button->dimmed);
    EXPECT_EQ (e.shuffleButton.offColour, qelLight[19]);

    // The session is changed behind the buttons' backs, without a click, so their toggle states
    // can only come from the tick.
    h.processor.session.play();
    h.processor.session.blindMode = true;
    h.processor.session.matchActive = true;
    h.tick();
    EXPECT_TRUE (e.playButton.getToggleState());
    EXPECT_TRUE (e.blindButton.getToggleState());
    EXPECT_TRUE (e.matchButton.getToggleState());

    h.processor.session.stop();
    h.processor.session.matchActive = false;
    h.tick();
    EXPECT_FALSE (e.playButton.getToggleState());
    EXPECT_FALSE (e.matchButton.getToggleState());
}

TEST (EditorTimer, TheDarkShuffleButtonKeepsItsOffColourWithAnyNumberOfTracks)
{
    EditorHarness h (1.0f, false);
    auto& e = h.openEditor();
    h.tick();
    // The light theme makes this colour transparent while there is nothing to shuffle; the dark
    // one uses the same entry before and after loading.
    EXPECT_EQ (e.shuffleButton.offColour, qelDark[13]);
    h.loadTrack (0);
    h.loadTrack (1);
    h.tick();
    EXPECT_EQ (e.shuffleButton.offColour, qelDark[13]);
    qelCurrentTheme = &qelLight;
}

TEST (EditorTimer, AnEditorAtTwoLanesPaintsEmptyRowsWithPlusAndLetters)
{
    EditorHarness h (2.0f);
    auto& e = h.openEditor();
    h.tick();
    const auto image = gui::paintOnce (e);
    EXPECT_EQ (e.getWidth(), 1478);
    // Light theme, empty rows: an outlined selector box at the left of each lane.
    for (const auto& lane : e.lanes)
    {
        // The box is in the lane's coordinates; adding the lane's position moves it into those of
        // the painted editor image.
        const auto box = lane->getSelectorBox() + lane->getPosition();
        // At mid height the box's leftmost pixel belongs to the outline, and its centre shows the
        // fill.
        EXPECT_EQ (gui::argbAt (image, box.getX(), box.getCentreY()), qelLight[10].getARGB());
        EXPECT_EQ (gui::argbAt (image, box.getCentreX(), box.getCentreY()), qelLight[0].getARGB());
        EXPECT_EQ (lane->letter, juce::String::charToString ((juce::juce_wchar) ('A' + lane->row)));
    }
}
