#include "EditorHarness.h"
#include "ExportTestSupport.h"

#include "listening/BinomialTest.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
constexpr int settle = 2048, compared = 2048;

/** Every text a visible component of the window shows: buttons, labels,
    fields, the lanes' names and notes, the info line, the panel's lines. */
juce::StringArray visibleTexts (QuillaneAudioProcessorEditor& e)
{
    juce::StringArray texts;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        if (! c.isVisible())
            return;
        texts.add (c.getName());
        texts.add (c.getTitle());
        texts.add (c.getProperties().getWithDefault ("info", {}).toString());
        if (auto* tip = dynamic_cast<juce::TooltipClient*> (&c))
            texts.add (tip->getTooltip());
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            texts.add (button->getButtonText());
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            texts.add (label->getText());
        if (auto* field = dynamic_cast<juce::TextEditor*> (&c))
            texts.add (field->getText());
        if (auto* lane = dynamic_cast<LaneComponent*> (&c))
        {
            texts.add (lane->fileName);
            texts.add (lane->note);
            // What the lane paints of its name: a lane shows it only when not blind.
            if (! lane->blind)
                texts.add ("painted:" + lane->fileName);
        }
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (e);
    texts.add (e.infoOverlay.text);
    texts.addArray (e.abxPanel.shownLines());
    return texts;
}

/** The tail of what plays after a switch, from a fixed position. */
std::vector<float> heardAfter (EditorHarness& h, const std::function<void()>& switchTo)
{
    h.processor.session.seek (0);
    switchTo();
    const auto out = h.render (settle + compared);
    return { out.getReadPointer (0) + settle, out.getReadPointer (0) + settle + compared };
}

double distance (const std::vector<float>& x, const std::vector<float>& y)
{
    double sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        sum += std::abs ((double) x[i] - (double) y[i]);
    return sum;
}

struct AbxFixture : public testing::Test
{
    AbxFixture()
    {
        fixtures::writeAudioFile (fileA, fixtures::makeSine (2, 48000, 48000.0, 440.0, 0.5), 48000.0);
        fixtures::writeAudioFile (fileB, fixtures::makeSine (2, 48000, 48000.0, 554.37, 0.5), 48000.0);
        h.processor.session.loadFileIntoSlot (0, fileA);
        h.processor.session.loadFileIntoSlot (1, fileB);
    }

    EditorHarness h;
    const juce::File fileA = h.temp.file ("secret-alpha.wav");
    const juce::File fileB = h.temp.file ("secret-bravo.wav");
};
} // namespace

TEST_F (AbxFixture, AFullRunAnsweredFromTheAudioWritesALogThatVerifies)
{
    auto& e = h.openEditor();
    h.tick();
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::abxItemId);
    ASSERT_TRUE (e.abxPanel.isVisible());
    EXPECT_EQ (e.abxPanel.shownStage(), AbxPanel::Stage::choosing);
    EXPECT_EQ (h.processor.abx.test.setup.trials, 16);
    EXPECT_TRUE (e.abxPanel.hideScore.getToggleState()) << "the score is hidden unless asked";

    gui::clickCentre (e.abxPanel.startButton);
    ASSERT_TRUE (h.processor.abx.test.isRunning());
    h.tick();
    EXPECT_EQ (e.abxPanel.shownStage(), AbxPanel::Stage::trials);
    ASSERT_TRUE (gui::pressKey (e, juce::KeyPress (juce::KeyPress::spaceKey))) << "keys go to the panel";
    ASSERT_TRUE (h.processor.session.playing.load());

    for (int trial = 1; trial <= 16; ++trial)
    {
        // Half the trials by keys, half by clicks.
        const auto press = [&] (SimpleButton& button, juce::juce_wchar key) {
            return [&, key] {
                if (trial % 2 == 0)
                    gui::clickCentre (button);
                else
                    gui::pressKey (e, juce::KeyPress ((int) key, {}, key));
            };
        };
        const auto a = heardAfter (h, press (e.abxPanel.playA, 'a'));
        const auto b = heardAfter (h, press (e.abxPanel.playB, 'b'));
        const auto x = heardAfter (h, press (e.abxPanel.playX, 'x'));
        h.tick();

        // The same gain path and timing whichever X is: X is one of them to the bit.
        const auto toA = distance (x, a), toB = distance (x, b);
        ASSERT_EQ (std::min (toA, toB), 0.0) << "trial " << trial;
        ASSERT_GT (std::max (toA, toB), 1.0) << "trial " << trial;

        for (const auto& text : visibleTexts (e))
            ASSERT_FALSE (text.contains ("secret")) << "trial " << trial << " shows " << text;
        const auto lines = e.abxPanel.shownLines();
        EXPECT_TRUE (lines.contains ("Trial " + juce::String (trial) + " of 16")) << lines.joinIntoString ("|");
        EXPECT_TRUE (lines.contains ("Score hidden until the end"));

        if (trial % 2 == 0)
            gui::clickCentre (toA == 0.0 ? e.abxPanel.answerA : e.abxPanel.answerB);
        else
            gui::typeText (e, toA == 0.0 ? "1" : "2");
    }

    ASSERT_TRUE (h.processor.abx.test.isFinished());
    ASSERT_TRUE (gui::pumpUntil ([&] {
        h.tick();
        return h.processor.abx.lastResultsFile.existsAsFile();
    }, 20000));
    const auto log = h.processor.abx.lastResultsFile;
    h.tick();
    const auto lines = e.abxPanel.shownLines();
    EXPECT_TRUE (lines.contains ("16/16 correct")) << lines.joinIntoString ("|");
    EXPECT_TRUE (lines.contains ("You can tell them apart (p = 0.000015)")) << lines.joinIntoString ("|");
    EXPECT_TRUE (lines.contains ("A was secret-alpha.wav"));
    EXPECT_TRUE (lines.contains ("B was secret-bravo.wav"));
    EXPECT_TRUE (e.infoOverlay.text.contains (log.getFullPathName())) << e.infoOverlay.text;
    EXPECT_TRUE (lines.contains ("Results in " + log.getFullPathName())) << "the panel covers the info line";

    // In the results folder the preferences keep, under a name that tells nothing of the pair.
    EXPECT_EQ (log.getParentDirectory(), AbxController::defaultResultsFolder());
    EXPECT_EQ (h.processor.abx.resultsFolder, log.getParentDirectory().getFullPathName());
    EXPECT_TRUE (log.getFileName().startsWith ("ABX ")) << log.getFileName();
    EXPECT_FALSE (log.getFileName().containsIgnoreCase ("alpha") || log.getFileName().containsIgnoreCase ("bravo"));
    EXPECT_EQ (log.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                               | juce::File::ignoreHiddenFiles, "*"),
               1);
    EXPECT_EQ (log.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "no temporary file left";
    const auto text = log.loadFileAsString();
    EXPECT_TRUE (text.contains ("\nscore 16/16\n")) << text;
    EXPECT_TRUE (text.contains ("name=secret-alpha.wav")) << text;
    EXPECT_TRUE (text.contains ("sha256=" + ResultsLog::sha256OfFile (fileA))) << text;

    const auto intact = exporttest::runCli ({ "verify-results", log.getFullPathName(), fileA.getFullPathName(),
                                              fileB.getFullPathName() });
    EXPECT_EQ (intact.exitCode, 0) << intact.out << intact.err;

    // One byte changed in a copy of the log, then in a copy of a track.
    const auto flipOneByte = [] (const juce::File& from, const juce::File& to, size_t at) {
        auto bytes = exporttest::readBytes (from);
        static_cast<char*> (bytes.getData())[at] ^= 0x01;
        return exporttest::writeBytes (to, bytes);
    };
    const auto editedLog = h.temp.file ("edited.txt");
    ASSERT_TRUE (flipOneByte (log, editedLog, (size_t) text.indexOf ("score 16/16") + 6));
    const auto edited = exporttest::runCli ({ "verify-results", editedLog.getFullPathName(), fileA.getFullPathName(),
                                              fileB.getFullPathName() });
    EXPECT_NE (edited.exitCode, 0) << edited.out;

    const auto changedAudio = h.temp.file ("secret-alpha-changed.wav");
    ASSERT_TRUE (flipOneByte (fileA, changedAudio, (size_t) fileA.getSize() - 10));
    const auto changed = exporttest::runCli ({ "verify-results", log.getFullPathName(), changedAudio.getFullPathName(),
                                               fileB.getFullPathName() });
    EXPECT_NE (changed.exitCode, 0) << changed.out;
}

TEST_F (AbxFixture, SwitchingAmongABAndXKeepsThePosition)
{
    auto& e = h.openEditor();
    h.tick();
    h.processor.session.setLoop (12000, 36000);
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::abxItemId);
    gui::clickCentre (e.abxPanel.startButton);
    ASSERT_TRUE (h.processor.session.play());
    h.render (20000);
    for (auto* button : { &e.abxPanel.playB, &e.abxPanel.playX, &e.abxPanel.playA, &e.abxPanel.playX })
    {
        const auto before = h.processor.session.playPosition.load();
        gui::clickCentre (*button);
        EXPECT_EQ (h.processor.session.playPosition.load(), before) << "a switch does not move the playhead";
        h.render (5000);
        const auto after = h.processor.session.playPosition.load();
        // The loop stays in force: positions advance inside it, wrapping at its end.
        EXPECT_EQ (after, 12000 + (before + 5000 - 12000) % 24000);
    }
}

TEST_F (AbxFixture, ARunInProgressIsSavedAndComesBackAbandonedWithItsChoices)
{
    auto& e = h.openEditor();
    h.tick();
    h.processor.session.setLoop (0, 24000);
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::abxItemId);
    gui::clickCentre (e.abxPanel.moreTrials); // 17 trials
    gui::clickCentre (e.abxPanel.hideScore);
    gui::clickCentre (*e.abxPanel.secondLetters[0]); // A's letter for B: the two swap
    gui::clickCentre (e.abxPanel.startButton);
    ASSERT_TRUE (h.processor.abx.test.isRunning());
    for (int i = 0; i < 3; ++i)
        gui::typeText (e, "1");
    h.tick();
    EXPECT_TRUE (e.abxPanel.shownLines().contains ("Trial 4 of 17"));
    EXPECT_TRUE (e.abxPanel.shownLines()[1].startsWith ("Score ")) << "shown when not hidden";

    juce::MemoryBlock saved;
    h.processor.getStateInformation (saved);
    const auto state = SessionState::fromBytes (saved.getData(), saved.getSize());
    ASSERT_TRUE (state.has_value());
    EXPECT_EQ (state->abxSlotA, 1);
    EXPECT_EQ (state->abxSlotB, 0);
    EXPECT_EQ (state->abxTrials, 17);
    EXPECT_FALSE (state->abxHideScore);
    EXPECT_EQ (state->abxAnswered, 3);
    h.closeEditor();

    EditorHarness other;
    other.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (gui::pumpUntil ([&] { return other.processor.restoresApplied > 0; }));
    EXPECT_FALSE (other.processor.abx.test.isRunning());
    EXPECT_EQ (other.processor.abx.test.setup.slotA, 1);
    EXPECT_EQ (other.processor.abx.test.setup.trials, 17);
    auto& restored = other.openEditor();
    other.tick();
    EXPECT_FALSE (restored.abxPanel.isVisible());
    EXPECT_TRUE (restored.infoOverlay.text.contains ("abandoned after 3 of 17 trials")) << restored.infoOverlay.text;
    EXPECT_EQ (other.nameInRow (0), "secret-alpha.wav") << "the names show again once no run is active";
}

TEST_F (AbxFixture, ANewEditorShowsTheRunInProgressAndClosingThePanelAbandonsIt)
{
    auto& e = h.openEditor();
    h.tick();
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::abxItemId);
    gui::clickCentre (e.abxPanel.startButton);
    gui::typeText (e, "2");
    h.closeEditor();

    auto& again = h.openEditor();
    h.tick();
    ASSERT_TRUE (again.abxPanel.isVisible());
    EXPECT_TRUE (again.abxPanel.shownLines().contains ("Trial 2 of 16"));
    EXPECT_TRUE (h.lane (0).fileName.isEmpty());
    EXPECT_FALSE (h.lane (0).selected || h.lane (1).selected) << "the selection would tell X";

    gui::clickCentre (again.abxPanel.closeButton);
    EXPECT_FALSE (h.processor.abx.test.isRunning());
    h.tick();
    EXPECT_TRUE (again.infoOverlay.text.contains ("abandoned after 1 of 16")) << again.infoOverlay.text;
    EXPECT_EQ (h.lane (0).fileName, "secret-alpha.wav");
}

// The pair of a run plays over its common length: the longer track's end
// would tell which X is. Whichever is heard, the sound ends and playback
// stops at the shorter one's last sample, and a loop reaching past it wraps
// there. After the run each track plays to its own end again.
TEST_F (AbxFixture, DuringARunEachOfThePairEndsWhereTheShorterEnds)
{
    constexpr int shorter = 36000;
    const auto shortB = h.temp.file ("secret-short.wav");
    fixtures::writeAudioFile (shortB, fixtures::makeSine (2, shorter, 48000.0, 554.37, 0.5), 48000.0);
    h.processor.session.loadFileIntoSlot (1, shortB);
    auto& e = h.openEditor();
    h.tick();
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::abxItemId);
    gui::clickCentre (e.abxPanel.startButton);
    ASSERT_TRUE (h.processor.abx.test.isRunning());

    // From 30000, past the common end: the last sample heard, and whether
    // playback stopped.
    const auto playThroughTheEnd = [&] (SimpleButton* button) {
        h.processor.session.seek (30000);
        if (button != nullptr)
            gui::clickCentre (*button);
        EXPECT_TRUE (h.processor.session.play());
        const auto out = h.render (12000);
        int last = -1;
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (out.getSample (0, i) != 0.0f || out.getSample (1, i) != 0.0f)
                last = i;
        const auto stopped = ! h.processor.session.playing.load();
        h.processor.session.stop();
        return std::pair { 30000 + last, stopped };
    };
    for (auto* button : { &e.abxPanel.playA, &e.abxPanel.playB, &e.abxPanel.playX, &e.abxPanel.playA })
    {
        const auto [last, stopped] = playThroughTheEnd (button);
        EXPECT_EQ (last, shorter - 1) << button->getName();
        EXPECT_TRUE (stopped) << button->getName();
    }

    h.processor.session.setLoop (24000, 44000);
    h.processor.session.seek (30000);
    gui::clickCentre (e.abxPanel.playA);
    ASSERT_TRUE (h.processor.session.play());
    for (int block = 0; block < 20; ++block)
    {
        h.render (1000);
        const auto at = h.processor.session.playPosition.load();
        ASSERT_TRUE (h.processor.session.playing.load());
        ASSERT_TRUE (at >= 24000 && at < shorter) << at;
    }
    h.processor.session.stop();
    h.processor.session.clearLoop();

    h.processor.abx.abandon();
    h.processor.session.selectSlot (0);
    const auto [last, stopped] = playThroughTheEnd (nullptr);
    EXPECT_GT (last, shorter + 1000) << "A plays on to its own end";
    EXPECT_FALSE (stopped);
}

namespace
{
/** The left channel's RMS in 1 ms windows at 48 kHz. */
std::vector<double> envelopeOf (const juce::AudioBuffer<float>& out)
{
    std::vector<double> rms;
    for (int start = 0; start + 48 <= out.getNumSamples(); start += 48)
        rms.push_back ((double) out.getRMSLevel (0, start, 48));
    return rms;
}

bool samePixels (const juce::Image& x, const juce::Image& y)
{
    if (x.getBounds() != y.getBounds())
        return false;
    for (int py = 0; py < x.getHeight(); ++py)
        for (int px = 0; px < x.getWidth(); ++px)
            if (gui::argbAt (x, px, py) != gui::argbAt (y, px, py))
                return false;
    return true;
}

/** What a listener meets in the first trial of a run drawn from a seed, for
    a fixed sequence of presses: the sound around each press, the window
    after it, and what X was. */
struct FirstTrial
{
    AbxRun::Choice x = AbxRun::Choice::a;
    /** The left channel around every press, one after another. */
    std::vector<float> heard;
    std::vector<std::vector<double>> envelopes;
    std::vector<juce::Image> pictures;
    std::vector<juce::StringArray> texts;
};

FirstTrial pressThroughTheFirstTrial (std::uint64_t seed, bool copies = false)
{
    EditorHarness h;
    // Whole periods in a 1 ms window: the steady envelope is flat for both.
    // Or the same tone twice, as two copies of one master.
    const auto one = h.temp.file ("secret-one.wav"), two = h.temp.file ("secret-two.wav");
    fixtures::writeAudioFile (one, fixtures::makeSine (2, 96000, 48000.0, 1000.0, 0.5), 48000.0);
    fixtures::writeAudioFile (two, fixtures::makeSine (2, 96000, 48000.0, copies ? 1000.0 : 2000.0, 0.5), 48000.0);
    h.processor.session.loadFileIntoSlot (0, one);
    h.processor.session.loadFileIntoSlot (1, two);
    auto& e = h.openEditor();
    h.tick();
    h.processor.abx.test.setup = { 0, 1, 8, true };
    FirstTrial trial;
    EXPECT_TRUE (h.processor.abx.start (seed));
    trial.x = h.processor.abx.test.currentRun()->currentX();
    h.tick();
    EXPECT_TRUE (e.abxPanel.isVisible());
    EXPECT_TRUE (h.processor.session.play());
    h.render (4800);
    // A twice (the second press selects what already plays), X, B, X twice.
    for (auto* button : { &e.abxPanel.playA, &e.abxPanel.playA, &e.abxPanel.playX, &e.abxPanel.playB,
                          &e.abxPanel.playX, &e.abxPanel.playX })
    {
        gui::clickCentre (*button);
        const auto out = h.render (2400);
        trial.heard.insert (trial.heard.end(), out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples());
        trial.envelopes.push_back (envelopeOf (out));
        h.tick();
        trial.pictures.push_back (gui::paintOnce (e));
        trial.texts.push_back (visibleTexts (e));
    }
    return trial;
}
} // namespace

// Every press is the same audible event whatever X is: with two steady tones
// of one amplitude, the sound around each press of a fixed sequence is the
// same in a run whose X is A as in one whose X is B (each press dips to
// silence, a press of what already plays too), and the window is the same,
// pixel for pixel and text for text.
TEST (AbxRunHeard, EveryPressSoundsAndLooksTheSameWhicheverTrackIsX)
{
    std::optional<FirstTrial> xIsA, xIsB;
    for (std::uint64_t seed = 1; seed < 40 && ! (xIsA && xIsB); ++seed)
    {
        auto trial = pressThroughTheFirstTrial (seed);
        auto& slot = trial.x == AbxRun::Choice::a ? xIsA : xIsB;
        if (! slot)
            slot = std::move (trial);
    }
    ASSERT_TRUE (xIsA && xIsB) << "no seed drew each X";

    const auto steady = 0.5 / std::sqrt (2.0);
    for (size_t press = 0; press < xIsA->envelopes.size(); ++press)
    {
        const auto& a = xIsA->envelopes[press];
        const auto& b = xIsB->envelopes[press];
        ASSERT_EQ (a.size(), b.size());
        for (size_t w = 0; w < a.size(); ++w)
            ASSERT_NEAR (a[w], b[w], 0.01) << "press " << press << ", ms " << w;
        EXPECT_LT (*std::min_element (a.begin(), a.begin() + 20), 0.05) << "press " << press << " dips to silence";
        EXPECT_NEAR (a.back(), steady, 0.001) << "press " << press << " comes back whole";

        EXPECT_TRUE (samePixels (xIsA->pictures[press], xIsB->pictures[press])) << "press " << press;
        EXPECT_EQ (xIsA->texts[press], xIsB->texts[press]) << "press " << press;
    }
}

// While a run goes on, nothing outside its panel changes the tracks under it
// (a track brought back or cleared would end the pair mid-run): Ctrl+Z
// undoes nothing, and the menu's Reset, Undo, Export and Rate Tracks are
// disabled and refused. Once the run ends, Ctrl+Z undoes again.
TEST_F (AbxFixture, DuringARunUndoAndTheMenuLeaveTheTracksAlone)
{
    const auto third = h.temp.file ("secret-charlie.wav");
    fixtures::writeAudioFile (third, fixtures::makeSine (2, 48000, 48000.0, 660.0, 0.5), 48000.0);
    h.processor.session.loadFileIntoSlot (2, third);
    auto& e = h.openEditor();
    h.tick();
    gui::clickCentre (e.blindButton);
    auto& laneC = *e.lanes[2];
    gui::click (laneC, laneC.clearArea.getCentre());
    ASSERT_TRUE (h.processor.session.canUndo());
    const auto loadedBefore = h.processor.session.loadedFlags();
    const auto orderBefore = h.processor.session.blindOrder;

    e.handleMainMenuResult (QuillaneAudioProcessorEditor::abxItemId);
    gui::clickCentre (e.abxPanel.startButton);
    ASSERT_TRUE (h.processor.abx.test.isRunning());

    const auto menu = e.buildMainMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        for (const auto id : { QuillaneAudioProcessorEditor::resetItemId, QuillaneAudioProcessorEditor::undoItemId,
                               QuillaneAudioProcessorEditor::exportItemId, QuillaneAudioProcessorEditor::rateItemId })
            if (item.itemID == id)
            {
                EXPECT_FALSE (item.isEnabled) << item.text;
            }
    }
    gui::pressKey (e, juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    for (const auto id : { QuillaneAudioProcessorEditor::resetItemId, QuillaneAudioProcessorEditor::undoItemId,
                           QuillaneAudioProcessorEditor::exportItemId, QuillaneAudioProcessorEditor::rateItemId })
        e.handleMainMenuResult (id);
    h.tick();
    EXPECT_TRUE (h.processor.abx.test.isRunning());
    EXPECT_EQ (h.processor.session.loadedFlags(), loadedBefore);
    EXPECT_EQ (h.processor.session.blindOrder, orderBefore);
    EXPECT_FALSE (e.exportPanel.isVisible() || e.ratingsPanel.isVisible());

    gui::clickCentre (e.abxPanel.closeButton);
    ASSERT_FALSE (h.processor.abx.test.isRunning());
    EXPECT_TRUE (gui::pressKey (e, juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (h.processor.session.countLoadedSlots(), 3);
}

// Two copies of one master under A and B: the whole output around every
// press is the same to the sample whichever X is, so a listener who hears a
// difference hears one in the tracks, never in the switching.
TEST (AbxRunHeard, TwoCopiesOfOneTrackSoundTheSameToTheSampleWhicheverIsX)
{
    std::optional<FirstTrial> xIsA, xIsB;
    for (std::uint64_t seed = 1; seed < 40 && ! (xIsA && xIsB); ++seed)
    {
        auto trial = pressThroughTheFirstTrial (seed, true);
        auto& slot = trial.x == AbxRun::Choice::a ? xIsA : xIsB;
        if (! slot)
            slot = std::move (trial);
    }
    ASSERT_TRUE (xIsA && xIsB) << "no seed drew each X";
    ASSERT_EQ (xIsA->heard.size(), 6u * 2400u);
    EXPECT_EQ (xIsA->heard, xIsB->heard);
}

// During a run the panel covers the whole window: a click, a double-click
// or the pointer anywhere over the rows reaches the panel, never a row, so
// no row can be selected, played or hovered for its name, at any zoom.
TEST_F (AbxFixture, DuringARunNoPointOfTheRowsReachesARow)
{
    auto& e = h.openEditor();
    h.tick();
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::abxItemId);
    gui::clickCentre (e.abxPanel.startButton);
    ASSERT_TRUE (h.processor.abx.test.isRunning());
    for (const auto zoom : { 1.0f, 1.5f })
    {
        e.setZoom (zoom);
        for (int row = 0; row < 2; ++row)
        {
            auto& lane = h.lane (row);
            ASSERT_TRUE (lane.getWidth() > 100 && lane.getHeight() > 20) << "a row to aim at";
            for (int y = 1; y < lane.getHeight(); y += 7)
                for (int x = 1; x < lane.getWidth(); x += 11)
                {
                    auto* hit = e.getComponentAt (e.getLocalPoint (&lane, juce::Point<int> { x, y }));
                    ASSERT_TRUE (hit == &e.abxPanel || e.abxPanel.isParentOf (hit))
                        << "zoom " << zoom << ", row " << row << " at " << x << "," << y << " reaches "
                        << (hit != nullptr ? hit->getName() : juce::String ("nothing"));
                }
        }
    }
}
