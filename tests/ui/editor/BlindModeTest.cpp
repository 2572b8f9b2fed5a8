/*
 * Checks how blind listening deals loaded tracks to rows, and how the editor's blind, shuffle,
 * next, previous and space controls act on the session. The session's blindOrder gives the slot
 * shown in each row; a shuffle may permute loaded slots only, and the selection stays with its
 * row, not its slot. Most tests load tracks, open the editor, click real buttons and read the
 * session back, calling tick before they look at what the lanes show.
 */
#include "EditorHarness.h"
#include "blind/RowMapping.h"
#include "blind/BlindOrder.h"

#include <set>

namespace
{
using Loaded = std::array<bool, 10>;

Loaded loadedFrom (std::initializer_list<int> slots)
{
    // The braces set every entry to false, so slots not named count as empty.
    Loaded loaded {};
    for (auto s : slots)
        loaded[(size_t) s] = true;
    return loaded;
}

/** Rows of empty slots map to themselves and the rows of loaded slots hold
    exactly the loaded slots. */
void expectBlindInvariant (const std::vector<int>& order, const Loaded& loaded)
{
    // An ASSERT returns from this helper only: a wrong size skips the indexing below, but the
    // calling test goes on.
    ASSERT_EQ (order.size(), 10u);
    std::set<int> seen (order.begin(), order.end());
    EXPECT_EQ (seen.size(), 10u) << "a permutation";
    // With slots 0, 1 and 4 loaded, an order starting 4, 0, 2, 3, 1 passes, while one with slot 4
    // in row 2 fails. As the entries are distinct, finding a loaded slot in each loaded row means
    // that all of them are shown.
    for (int r = 0; r < 10; ++r)
    {
        if (! loaded[(size_t) r])
            EXPECT_EQ (order[(size_t) r], r) << "row " << r;
        else
            EXPECT_TRUE (loaded[(size_t) order[(size_t) r]]) << "row " << r;
    }
}

int rowOf (const EditorHarness& h, int slot) { return RowMapping::rowOfSlot (h.processor.session.blindOrder, slot); }
} // namespace

// The expected counts are factorials of the number of loaded slots: 3! = 6 and 4! = 24, while one
// or no loaded slot leaves just the identity. The invariant caps the count at that number, so
// reaching it proves that each arrangement came up.
TEST (BlindPermutation, KeepsEmptyRowsAndReachesEveryArrangementOfTheLoadedSlots)
{
    struct Case
    {
        Loaded loaded;
        size_t arrangements;
    };
    const Case cases[] = { { loadedFrom ({ 0, 1, 4 }), 6 }, { loadedFrom ({ 2, 3, 7, 9 }), 24 },
                           { loadedFrom ({ 5 }), 1 }, { loadedFrom ({}), 1 } };
    ShuffleRandom random (20261211);
    for (const auto& c : cases)
    {
        std::set<std::vector<int>> arrangements;
        // Evenly drawn, 24 arrangements come up about 125 times each in 3,000 draws, so a missing
        // one points to the shuffle and not to chance.
        for (int draw = 0; draw < 3000; ++draw)
        {
            const auto order = BlindOrder::makeBlindPermutation (c.loaded, random);
            const std::vector<int> asVector (order.begin(), order.end());
            expectBlindInvariant (asVector, c.loaded);
            arrangements.insert (asVector);
        }
        EXPECT_EQ (arrangements.size(), c.arrangements);
    }
}

TEST (BlindMode, SwitchingOnShufflesTheLoadedRowsAndKeepsTheSelectionOnItsRow)
{
    EditorHarness h;
    for (int slot : { 0, 1, 4 })
        h.loadTrack (slot);
    auto& e = h.openEditor();
    // Lanes reach down to the highest loaded slot, so rows 2 and 3 are empty ones between loaded
    // rows, which the shuffle has to leave alone.
    ASSERT_EQ (e.lanes.size(), 5u);
    h.tick();
    h.processor.session.selectSlot (1);

    gui::clickCentre (e.blindButton);
    EXPECT_TRUE (h.processor.session.blindMode);
    expectBlindInvariant (h.processor.session.blindOrder, loadedFrom ({ 0, 1, 4 }));
    // Row 1 was selected before the shuffle, so the selection must now be whichever slot was dealt
    // to row 1: after an order starting 4, 0, 2, 3, 1 that is slot 0.
    EXPECT_EQ (h.processor.session.selectedSlot.load(), h.processor.session.blindOrder[1]);

    // The lanes and the button take over the session's state on a tick; without it the checks
    // below would read what they showed before the click.
    h.tick();
    EXPECT_TRUE (e.blindButton.getToggleState());
    for (const auto& lane : e.lanes)
    {
        EXPECT_TRUE (lane->blind);
        EXPECT_EQ (lane->fileName, h.processor.session.slots[(size_t) h.processor.session.blindOrder[(size_t) lane->row]].fileName);
    }
    EXPECT_TRUE (e.lanes[1]->selected);

    // Off again: the rows keep their tracks and show their names.
    const auto order = h.processor.session.blindOrder;
    gui::clickCentre (e.blindButton);
    EXPECT_FALSE (h.processor.session.blindMode);
    EXPECT_EQ (h.processor.session.blindOrder, order);
    h.tick();
    EXPECT_FALSE (e.lanes[0]->blind);
    EXPECT_EQ (e.lanes[0]->fileName, h.processor.session.slots[(size_t) order[0]].fileName);
}

TEST (BlindMode, ManyShufflesAllKeepTheInvariantAndTheSelectedRow)
{
    EditorHarness h;
    for (int slot : { 1, 2, 3, 6 })
        h.loadTrack (slot);
    auto& e = h.openEditor();
    h.tick();
    h.processor.session.selectSlot (3);
    // Taken before the first shuffle. The selected slot changes from draw to draw, so the loop
    // looks up its row afresh and compares it with this one.
    const auto selectedRow = rowOf (h, 3);
    std::set<std::vector<int>> arrangements;
    // Unseeded draws: 1,000 miss one of the 24 orders about once in 10^17
    // runs (200 missed one about once in 200).
    for (int i = 0; i < 1000; ++i)
    {
        e.shufflePreservingSelection();
        expectBlindInvariant (h.processor.session.blindOrder, loadedFrom ({ 1, 2, 3, 6 }));
        EXPECT_EQ (rowOf (h, h.processor.session.selectedSlot.load()), selectedRow);
        arrangements.insert (h.processor.session.blindOrder);
    }
    // All 4! orders of the loaded slots, including those that leave some or all of them in place.
    EXPECT_EQ (arrangements.size(), 24u);
}

TEST (BlindMode, WithOneTrackBlindAndShuffleDoNothing)
{
    EditorHarness h;
    auto& e = h.openWithTracks (1);
    gui::clickCentre (e.blindButton);
    gui::clickCentre (e.shuffleButton);
    EXPECT_FALSE (h.processor.session.blindMode);
    // A shuffle that runs stores ten entries even with blind off, so an empty order shows that
    // neither click dealt anything.
    EXPECT_TRUE (h.processor.session.blindOrder.empty());
    EXPECT_EQ (e.shuffleButton.flashTicks, 0);
}

TEST (BlindMode, BlindCanBeSwitchedOffWhenTracksWereClearedWhileBlind)
{
    EditorHarness h;
    auto& e = h.openWithTracks (2);
    gui::clickCentre (e.blindButton);
    ASSERT_TRUE (h.processor.session.blindMode);

    // Cleared through the session, because a lane hides its clear mark while blind.
    h.processor.session.clearSlot (1);
    h.tick();
    // One track is too few to start blind mode, so the button is dimmed, yet it must still take
    // the click that ends the mode; otherwise the names would stay hidden.
    EXPECT_TRUE (e.blindButton.dimmed);
    gui::clickCentre (e.blindButton);
    EXPECT_FALSE (h.processor.session.blindMode);

    // Switching it on again still needs two tracks.
    gui::clickCentre (e.blindButton);
    EXPECT_FALSE (h.processor.session.blindMode);
}

TEST (BlindMode, ShuffleFlashesForFourPaintsInTheThemesColour)
{
    struct Case
    {
        bool light;
        juce::uint32 flash;
    };
    for (const auto& c : { Case { true, 0xFFB95D26 }, Case { false, 0xFF6E4B35 } })
    {
        EditorHarness h (1.0f, c.light);
        auto& e = h.openWithTracks (2);
        gui::clickCentre (e.shuffleButton);
        EXPECT_EQ (h.processor.session.blindOrder.size(), 10u);
        EXPECT_FALSE (h.processor.session.blindMode); // shuffling does not hide the names
        EXPECT_EQ (e.shuffleButton.flashColour.getARGB(), c.flash);
        const auto centre = e.shuffleButton.getLocalBounds().getCentre();
        // Each paint uses up one tick of the flash, so these four show the flash colour and the
        // fifth, below, is back to the off colour.
        for (int paint = 0; paint < 4; ++paint)
            EXPECT_EQ (gui::argbAt (gui::paintOnce (e.shuffleButton), centre.x, centre.y), c.flash);
        EXPECT_EQ (gui::argbAt (gui::paintOnce (e.shuffleButton), centre.x, centre.y),
                   e.shuffleButton.offColour.getARGB());
    }
    // The theme is a global that outlives the harness, and the last case ran with light off; later
    // tests in this process would inherit it.
    qelCurrentTheme = &qelLight;
}

TEST (BlindMode, NextAndPreviousStepThroughTheLoadedRowsAndWrap)
{
    EditorHarness h;
    for (int slot : { 0, 2, 5 })
        h.loadTrack (slot);
    auto& e = h.openEditor();
    h.tick();
    ASSERT_TRUE (e.nextButton.isVisible());

    struct Step
    {
        SimpleButton* button;
        int expectedSlot;
    };
    h.processor.session.selectSlot (0);
    // Slots 0, 2 and 5 are loaded: Next from 5 wraps to 0, and Previous from 0 wraps back to 5,
    // passing over the empty rows between.
    const Step steps[] = { { &e.nextButton, 2 }, { &e.nextButton, 5 }, { &e.nextButton, 0 },
                           { &e.prevButton, 5 }, { &e.prevButton, 2 } };
    for (const auto& step : steps)
    {
        gui::clickCentre (*step.button);
        EXPECT_EQ (h.processor.session.selectedSlot.load(), step.expectedSlot);
    }

    // Through a permutation the steps follow the rows, not the slot numbers.
    h.processor.session.blindOrder = { 5, 1, 0, 3, 4, 2, 6, 7, 8, 9 };
    h.processor.session.selectSlot (5);
    gui::clickCentre (e.nextButton);
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 0);
    gui::clickCentre (e.nextButton);
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 2);
    // With no order stored, rows and slots coincide again, which the slot numbers expected below
    // rely on.
    h.processor.session.blindOrder.clear();

    // A selection whose slot was emptied: Next takes the second row, Previous the last.
    h.processor.session.selectSlot (2);
    h.processor.session.clearSlot (2);
    h.processor.session.loadFileIntoSlot (7, h.writeTrack ("seven.wav", 0.1));
    // Written directly, so that the selection is on the empty slot whatever the clearing and
    // loading did to it.
    h.processor.session.selectedSlot = 2;
    // The loaded rows are now 0, 5 and 7. A selection found in none of them acts like one on the
    // first: Next goes to 5, and Previous wraps to 7.
    gui::clickCentre (e.nextButton);
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 5);
    // The click before moved the selection to slot 5, so it has to be put back on the empty slot.
    h.processor.session.selectedSlot = 2;
    gui::clickCentre (e.prevButton);
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 7);
}

TEST (BlindMode, SpaceAloneTogglesPlayAndStop)
{
    EditorHarness h;
    auto& e = h.openWithTracks (1, 5.0);
    const juce::KeyPress space (juce::KeyPress::spaceKey, juce::ModifierKeys(), ' ');

    EXPECT_TRUE (gui::pressKey (e, space));
    EXPECT_TRUE (h.processor.session.playing.load());
    EXPECT_TRUE (gui::pressKey (e, space));
    EXPECT_FALSE (h.processor.session.playing.load());

    const juce::KeyPress unused[] = {
        juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, ' '),
        juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::altModifier, ' '),
        juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, ' '),
        juce::KeyPress ('a', juce::ModifierKeys(), 'a'),
        juce::KeyPress ('q', juce::ModifierKeys(), 'q'),
        juce::KeyPress (juce::KeyPress::rightKey),
        juce::KeyPress (juce::KeyPress::returnKey),
    };
    // Playback is stopped at this point, so a key that wrongly toggled it would show up as
    // playing. A modifier makes Space a different key press, which the editor must report as not
    // used.
    for (const auto& key : unused)
    {
        EXPECT_FALSE (gui::pressKey (e, key)) << key.getTextDescription();
        EXPECT_FALSE (h.processor.session.playing.load()) << key.getTextDescription();
    }
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 0);
}
