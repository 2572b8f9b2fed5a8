// Rows by key, for listening with eyes shut: 1 to 9 and 0 are rows A to J,
// the up and down arrows the loaded row above and below; letters in blind
// mode; never while a text field or a covering panel takes the keys. The
// host records the row chosen, and the window follows a row a note chose.
#include "EditorHarness.h"
#include "blind/RowMapping.h"

namespace
{
juce::KeyPress digit (char c)
{
    return juce::KeyPress (c, juce::ModifierKeys(), (juce::juce_wchar) c);
}
} // namespace

TEST (RowKeys, DigitsAndArrowsSelectRowsAndSwitchWhilePlaying)
{
    EditorHarness h;
    auto& e = h.openWithTracks (3, 2.0);
    h.addRowsUntil (4); // row D stays empty
    auto& session = h.processor.session;
    gui::pressKey (e, juce::KeyPress (juce::KeyPress::spaceKey));
    ASSERT_TRUE (session.playing.load());

    struct Step { juce::KeyPress key; int slot; const char* what; };
    const Step steps[] = {
        { digit ('2'), 1, "2 is B" },
        { digit ('3'), 2, "3 is C" },
        { digit ('4'), 2, "an empty row is not heard" },
        { digit ('9'), 2, "a row the window does not have" },
        { digit ('0'), 2, "0 is J, not shown" },
        { digit ('1'), 0, "1 is A" },
        { juce::KeyPress (juce::KeyPress::downKey), 1, "down" },
        { juce::KeyPress (juce::KeyPress::upKey), 0, "up" },
        { juce::KeyPress (juce::KeyPress::upKey), 2, "up from A goes round to the last loaded row" },
        { juce::KeyPress (juce::KeyPress::downKey), 0, "and down from it back to A" },
    };
    for (const auto& step : steps)
    {
        EXPECT_TRUE (gui::pressKey (e, step.key)) << step.what;
        EXPECT_EQ (session.selectedSlot.load(), step.slot) << step.what;
    }
    EXPECT_TRUE (session.playing.load()) << "a key switches, it never stops";

    // With a modifier the key is not ours (a host's shortcut).
    EXPECT_FALSE (gui::pressKey (e, juce::KeyPress ('2', juce::ModifierKeys::ctrlModifier, '2')));
    EXPECT_EQ (session.selectedSlot.load(), 0);
}

TEST (RowKeys, InBlindModeADigitIsTheLetterNotTheTrack)
{
    EditorHarness h;
    auto& e = h.openWithTracks (3, 2.0);
    auto& session = h.processor.session;
    gui::clickCentre (e.blindButton);
    ASSERT_TRUE (session.blindMode);
    const auto orderBefore = session.blindOrder;
    for (int i = 0; i < 50 && session.blindOrder == orderBefore; ++i)
        gui::clickCentre (e.shuffleButton);
    ASSERT_NE (session.blindOrder, orderBefore);

    for (int row = 0; row < 3; ++row)
    {
        gui::pressKey (e, digit ((char) ('1' + row)));
        EXPECT_EQ (session.selectedSlot.load(), e.slotFor (row)) << "row " << row;
    }
}

TEST (RowKeys, AFieldBeingTypedInOrACoveringPanelKeepsTheDigits)
{
    EditorHarness h;
    auto& e = h.openWithTracks (3, 2.0);
    auto& session = h.processor.session;
    gui::clickCentre (e.blindButton);

    // Grading: the digits go into the grade being typed, not to the rows.
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::rateItemId);
    ASSERT_TRUE (e.ratingsPanel.isVisible());
    const auto selected = session.selectedSlot.load();
    auto& value = e.ratingsPanel.lines[2]->value;
    gui::clickCentre (value);
    ASSERT_TRUE (value.hasKeyboardFocus (false));
    gui::typeText (e, "2");
    EXPECT_EQ (value.getText(), "2");
    EXPECT_EQ (session.selectedSlot.load(), selected);
    // Once the field lets go, the same key selects a row again.
    gui::clickCentre (e.ratingsPanel.lines[0]->letter);
    gui::pressKey (e, digit ('2'));
    EXPECT_EQ (session.selectedSlot.load(), e.slotFor (1));
    gui::clickCentre (e.ratingsPanel.closeButton);

    // An ABX run: keys never choose what is heard.
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::abxItemId);
    ASSERT_TRUE (e.abxPanel.isVisible());
    const auto beforeAbx = session.selectedSlot.load();
    for (const auto c : { '1', '2', '3' })
        gui::pressKey (e, digit (c));
    EXPECT_EQ (session.selectedSlot.load(), beforeAbx);
}

TEST (RowKeys, TheHostRecordsTheRowAKeyChoseAndTheWindowFollowsANote)
{
    EditorHarness h;
    auto& e = h.openWithTracks (3, 2.0);
    auto& p = h.processor;
    gui::clickCentre (e.blindButton);
    ASSERT_TRUE (p.session.blindMode);

    // A key chooses letter C: the host's Row says 3, whatever track is behind it.
    EXPECT_TRUE (gui::pressKey (e, digit ('3')));
    EXPECT_TRUE (gui::pumpUntil ([&p] { return p.rowParameter->get() == 3; })) << p.rowParameter->get();

    // A note for letter B, on the audio thread: the window shows B selected.
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 0);
    p.processBlock (block, midi);
    EXPECT_EQ (p.session.selectedSlot.load(), RowMapping::slotForRow (p.session.blindOrder, 1));
    EXPECT_TRUE (gui::pumpUntil ([&e] { return e.lanes[1]->selected && ! e.lanes[2]->selected; }));
    EXPECT_TRUE (gui::pumpUntil ([&p] { return p.rowParameter->get() == 2; })) << p.rowParameter->get();
}
