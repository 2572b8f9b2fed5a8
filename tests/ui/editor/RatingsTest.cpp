// A graded blind test through the window's own events: grades set with real
// drags and typing in the ratings panel while the rows keep switching, a
// shuffle that moves each grade with its track, then Reveal: the table's
// letters, names, grades and measured loudness, and the results file that
// quillane-cli verifies until one byte of it changes.
#include "EditorHarness.h"
#include "ExternalPrograms.h"
#include "blind/RowMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
const char* const names[] = { "alpha master.wav", "bravo master.wav", "charlie master.wav" };
constexpr double amplitudes[] = { 0.5, 0.25, 0.125 };

/** Every text a visible part of the window shows or would show on hover. */
juce::StringArray visibleTexts (juce::Component& c)
{
    juce::StringArray texts;
    if (! c.isVisible())
        return texts;
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        texts.add (button->getButtonText());
    if (auto* field = dynamic_cast<juce::TextEditor*> (&c))
        texts.add (field->getText());
    if (auto* info = dynamic_cast<InfoOverlay*> (&c))
        texts.add (info->text);
    if (auto* lane = dynamic_cast<LaneComponent*> (&c); lane != nullptr && ! lane->blind)
        texts.add (lane->fileName);
    texts.add (c.getName());
    texts.add (c.getTitle());
    texts.add (c.getHelpText());
    for (auto* child : c.getChildren())
        texts.addArray (visibleTexts (*child));
    return texts;
}

void expectNoNameShows (QuillaneAudioProcessorEditor& e)
{
    const auto texts = visibleTexts (e).joinIntoString ("\n");
    for (const auto* name : names)
        EXPECT_FALSE (texts.containsIgnoreCase (juce::String (name).upToFirstOccurrenceOf (" ", false, false)))
            << "a name shows before Reveal:\n" << texts;
    EXPECT_FALSE (e.findHoverInfoText().contains ("master"));
}

/** The grade of each track, by its file name. */
std::map<juce::String, int> gradesByName (const Session& session)
{
    std::map<juce::String, int> grades;
    for (int slot = 0; slot < 3; ++slot)
        if (const auto score = session.ratings.entry (slot).score)
            grades[session.slots[(size_t) slot].fileName] = *score;
    return grades;
}
} // namespace

TEST (Ratings, GradedWhileSwitchingFollowTheirTracksThroughAShuffleAndRevealWritesAVerifiableLog)
{
    EditorHarness h;
    h.processor.resultsFolder = h.temp.file ("results").getFullPathName();
    std::vector<juce::File> files;
    for (int slot = 0; slot < 3; ++slot)
    {
        files.push_back (h.writeTrack (names[slot], 1.0, amplitudes[slot]));
        h.processor.session.loadFileIntoSlot (slot, files.back());
    }
    auto& e = h.openEditor();
    h.tick();

    // Offered only in blind mode.
    const auto rateEnabled = [&e] {
        // The iterator holds a reference: the menu must outlive it.
        const auto menu = e.buildMainMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == QuillaneAudioProcessorEditor::rateItemId)
                return it.getItem().isEnabled;
        return false;
    };
    EXPECT_FALSE (rateEnabled());
    gui::clickCentre (e.blindButton);
    ASSERT_TRUE (h.processor.session.blindMode);
    ASSERT_TRUE (rateEnabled());
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::rateItemId);
    h.tick();
    auto& panel = e.ratingsPanel;
    ASSERT_TRUE (panel.isVisible());
    ASSERT_EQ (panel.lineCount(), 3);
    auto& session = h.processor.session;

    // A: a drag along the slider to three quarters of its width.
    auto& a = *panel.lines[0];
    const auto y = a.slider.getHeight() / 2;
    gui::drag (a.slider, { { 5, y }, { a.slider.getWidth() / 2, y }, { a.slider.getWidth() * 3 / 4, y } });
    const auto gradeA = session.ratings.entry (e.slotFor (0)).score;
    ASSERT_TRUE (gradeA.has_value());
    EXPECT_NEAR (*gradeA, 75, 5);
    EXPECT_EQ (a.value.getText(), juce::String (*gradeA));

    // B: typed into its field; the letter button plays B meanwhile.
    auto& b = *panel.lines[1];
    gui::clickCentre (b.letter);
    EXPECT_EQ (session.selectedSlot.load(), e.slotFor (1));
    gui::clickCentre (panel.playButton);
    EXPECT_TRUE (session.playing.load());
    gui::clickCentre (b.value);
    ASSERT_TRUE (b.value.hasKeyboardFocus (false));
    gui::typeText (e, "33");
    EXPECT_EQ (b.value.getText(), "33");
    gui::pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
    gui::drainMessages(); // a field reports Return, changes and focus through the message queue
    EXPECT_EQ (session.ratings.entry (e.slotFor (1)).score, 33);
    h.tick();
    EXPECT_EQ (b.slider.getValue(), 33.0);

    // C: a click near the slider's start, and a note.
    auto& c = *panel.lines[2];
    gui::drag (c.slider, { { c.slider.getWidth() / 10, y } });
    EXPECT_LT (c.slider.getValue(), 20.0);
    // Then 12 typed and left by a click on the note, without Return.
    gui::clickCentre (c.value);
    gui::pressKey (e, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
    gui::typeText (e, "12");
    gui::clickCentre (c.note);
    panel.refresh();
    EXPECT_EQ (c.value.getText(), "12");
    gui::typeText (e, "thin top");
    gui::clickCentre (panel.lines[0]->letter); // selects A, and the note field lets go
    // The panel's timer may refresh before the field's queued reports arrive:
    // what was typed must already be stored then, not put back to empty.
    panel.refresh();
    gui::drainMessages();
    EXPECT_EQ (session.selectedSlot.load(), e.slotFor (0));
    const auto notedSlot = e.slotFor (2);
    EXPECT_EQ (session.ratings.entry (notedSlot).note, "thin top");
    const auto gradeC = session.ratings.entry (e.slotFor (2)).score;
    ASSERT_TRUE (gradeC.has_value());
    EXPECT_EQ (*gradeC, 12);
    gui::clickCentre (panel.playButton);
    EXPECT_FALSE (session.playing.load());
    expectNoNameShows (e);

    // Shuffled until the letters change: each grade stays with its track and
    // the panel shows it under the track's new letter.
    const auto before = gradesByName (session);
    ASSERT_EQ (before.size(), 3u);
    gui::clickCentre (panel.closeButton);
    const auto orderBefore = session.blindOrder;
    for (int i = 0; i < 50 && session.blindOrder == orderBefore; ++i)
        gui::clickCentre (e.shuffleButton);
    ASSERT_NE (session.blindOrder, orderBefore);
    EXPECT_EQ (gradesByName (session), before);
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::rateItemId);
    h.tick();
    for (int row = 0; row < 3; ++row)
    {
        const auto& name = session.slots[(size_t) e.slotFor (row)].fileName;
        EXPECT_EQ (panel.lines[(size_t) row]->value.getText(), juce::String (before.at (name))) << row;
        EXPECT_EQ (panel.lines[(size_t) row]->slider.getValue(), (double) before.at (name)) << row;
    }
    EXPECT_EQ (panel.lines[(size_t) RowMapping::rowOfSlot (session.blindOrder, notedSlot)]->note.getText(), "thin top");
    expectNoNameShows (e);

    // Reveal.
    std::map<char, int> slotOfLetter;
    for (int row = 0; row < 3; ++row)
        slotOfLetter[(char) ('A' + row)] = e.slotFor (row);
    gui::clickCentre (panel.revealButton);
    EXPECT_FALSE (session.blindMode);
    EXPECT_FALSE (panel.isVisible());
    ASSERT_TRUE (e.revealPanel.isVisible());
    const auto& cells = e.revealPanel.cells;
    ASSERT_EQ (cells.size(), 3u);
    double loudnessOfSlot[3] {};
    for (const auto& line : cells)
    {
        const auto letter = (char) line[0][0];
        const auto slot = slotOfLetter.at (letter);
        EXPECT_EQ (line[1], names[slot]) << letter;
        EXPECT_EQ (line[2], juce::String (before.at (names[slot]))) << letter;
        EXPECT_EQ (line[3], slot == notedSlot ? "thin top" : "") << letter;
        loudnessOfSlot[slot] = line[4].getDoubleValue();
    }
    h.tick(); // the lanes show their names again, as the window's texts say
    EXPECT_TRUE (visibleTexts (e).joinIntoString ("\n").contains ("charlie master.wav"));
    // Measured, not made up: halving a sine's amplitude takes 6.02 LU off it.
    EXPECT_NEAR (loudnessOfSlot[0] - loudnessOfSlot[1], 20.0 * std::log10 (2.0), 0.02);
    EXPECT_NEAR (loudnessOfSlot[1] - loudnessOfSlot[2], 20.0 * std::log10 (2.0), 0.02);

    // The file, hashed and written away from the message thread; the window says where.
    ASSERT_TRUE (gui::pumpUntil ([&] {
        h.tick();
        return e.revealPanel.footnote.startsWith ("Results written to ");
    }, 30000)) << e.revealPanel.footnote;
    const juce::File log (e.revealPanel.footnote.fromFirstOccurrenceOf ("Results written to ", false, false));
    ASSERT_TRUE (log.existsAsFile());
    EXPECT_TRUE (log.isAChildOf (h.temp.file ("results")));
    EXPECT_TRUE (e.infoOverlay.text.contains (log.getFileName()));

    juce::StringArray verify { QUILLANE_CLI_PATH, "verify-results", log.getFullPathName() };
    for (const auto& f : files)
        verify.add (f.getFullPathName());
    const auto intact = fixtures::runProgram (verify);
    EXPECT_EQ (intact.exitCode, 0) << intact.out << intact.err;
    EXPECT_TRUE (intact.out.contains ("3 letters rated")) << intact.out;

    juce::MemoryBlock bytes;
    ASSERT_TRUE (log.loadFileAsData (bytes));
    static_cast<char*> (bytes.getData())[bytes.getSize() / 3] ^= 0x01;
    ASSERT_TRUE (log.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto changed = fixtures::runProgram (verify);
    EXPECT_NE (changed.exitCode, 0) << changed.out;
    EXPECT_TRUE (changed.out.contains ("NOT intact")) << changed.out;
}

TEST (Ratings, TheSheetStaysOverThePlayheadWhenTheWindowChangesSize)
{
    EditorHarness h;
    auto& e = h.openWithTracks (2);
    gui::clickCentre (e.blindButton);
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::rateItemId);
    ASSERT_TRUE (e.ratingsPanel.isVisible());

    // The window grows as the sheet gains a line; the playhead's line, which
    // a layout puts on top, must not cross the sheet or take its clicks.
    e.setSize (e.getWidth(), e.getHeight() + 40);
    EXPECT_GT (e.getIndexOfChildComponent (&e.ratingsPanel), e.getIndexOfChildComponent (&e.playheadOverlay));
    auto& a = *e.ratingsPanel.lines[0];
    const auto overLine = e.getLocalPoint (&a.slider, juce::Point<int> (4, a.slider.getHeight() / 2));
    EXPECT_TRUE (e.ratingsPanel.isParentOf (e.getComponentAt (overLine)) || e.getComponentAt (overLine) == &e.ratingsPanel);
}
