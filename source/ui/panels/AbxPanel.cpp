/*
 * Shows and drives a blind comparison of two tracks. Clicks and keys change the processor's test,
 * and refresh reads the state back to derive the stage, the visible and lit buttons and the text
 * lines; paintContent then draws those stored lines. The stage and lines here are thus copies of
 * the test's state, and refresh is where they are brought up to date. prepareChoices builds the
 * letter buttons hidden, so a refresh has to follow it. The pair is stored as slots while letters
 * stand for rows, and the session's blindOrder translates between them at the time of use.
 */
#include "ui/panels/AbxPanel.h"

#include "base/DisplayText.h"
#include "blind/RowMapping.h"
#include "listening/BinomialTest.h"
#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

namespace
{
// Counts on from A, so row 0 is "A" and row 2 is "C".
juce::String letterOfRow (int row) { return juce::String::charToString ((juce::juce_wchar) ('A' + row)); }

/** A lit button's text: the dark palette's grey text is unreadable on orange. */
void showToggle (SimpleButton& button, bool on)
{
    const auto& p = *qelCurrentTheme;
    const auto text = on && qelIsDarkTheme() ? p[0] : p[1];
    // refresh comes here again and again, so an unchanged button is left without a repaint. The
    // text colour is compared too, because a theme change can alter it while the toggle state
    // stays the same.
    if (button.getToggleState() == on && button.textColour == text)
        return;
    // No notification, since this shows a state that is already set and must not act like a click.
    button.setToggleState (on, juce::dontSendNotification);
    button.textColour = text;
    button.repaint();
}

void setUpButton (SimpleButton& button, juce::Component& parent, float textHeight = 20.0f)
{
    button.textHeight = textHeight;
    button.squareCorners = true;
    button.highlightOnHover = true;
    // The panel takes every key, so a focused button never takes Return.
    button.setWantsKeyboardFocus (false);
    // Added without being made visible: refresh decides by stage which buttons show.
    parent.addChildComponent (button);
}
} // namespace

AbxPanel::AbxPanel (QuillaneAudioProcessor& processor) : Panel ("ABX Test"), audioProcessor (processor)
{
    setWantsKeyboardFocus (true);
    for (auto* button : { &fewerTrials, &moreTrials, &startButton, &playA, &playB, &playX, &answerA, &answerB,
                          &newTestButton })
        setUpButton (*button, *this);
    hideScore.setWantsKeyboardFocus (false);
    addChildComponent (hideScore);

    // Shift is read at the moment of the click and makes the step 8 instead of 1; changeTrials
    // keeps the result in range.
    fewerTrials.onClick = [this] { changeTrials (juce::ModifierKeys::currentModifiers.isShiftDown() ? -8 : -1); };
    moreTrials.onClick = [this] { changeTrials (juce::ModifierKeys::currentModifiers.isShiftDown() ? 8 : 1); };
    hideScore.onClick = [this] { audioProcessor.abx.test.setup.hideScore = hideScore.getToggleState(); };
    startButton.onClick = [this] { start(); };
    playA.onClick = [this] { listen (AbxSession::Listen::a); };
    playB.onClick = [this] { listen (AbxSession::Listen::b); };
    playX.onClick = [this] { listen (AbxSession::Listen::x); };
    answerA.onClick = [this] { answer (AbxRun::Choice::a); };
    answerB.onClick = [this] { answer (AbxRun::Choice::b); };
    // The order matters: the test goes back to its start first, then the letters are rebuilt from
    // the tracks loaded now, and refresh last makes the new buttons visible and lights the pair.
    newTestButton.onClick = [this] {
        audioProcessor.abx.startOver();
        prepareChoices();
        refresh();
    };
}

AbxPanel::~AbxPanel() = default;

int AbxPanel::rowOf (int slot) const { return RowMapping::rowOfSlot (audioProcessor.session.blindOrder, slot); }

void AbxPanel::prepareChoices()
{
    auto& setup = audioProcessor.abx.test.setup;
    const auto loaded = audioProcessor.session.loadedFlags();
    // letterRows and the two button lists must stay equal in length and order, because refresh
    // finds a button's row by its index. They are rebuilt together here for that reason.
    letterRows.clear();
    for (int row = 0; row < Session::numSlots; ++row)
    {
        const auto slot = RowMapping::slotForRow (audioProcessor.session.blindOrder, row);
        if (slot >= 0 && slot < Session::numSlots && loaded[(size_t) slot])
            letterRows.push_back (row);
    }
    // The last pair where both still hold a track, else the first two letters.
    const auto stillLoaded = [&loaded] (int slot) { return slot >= 0 && slot < Session::numSlots && loaded[(size_t) slot]; };
    if (! setup.isPair() || ! stillLoaded (setup.slotA) || ! stillLoaded (setup.slotB))
    {
        // Letters are taken in row order: with tracks in rows 0, 2 and 3 the pair becomes A and C.
        // A side that finds no letter gets -1, as both do with nothing loaded.
        setup.slotA = letterRows.size() > 0 ? RowMapping::slotForRow (audioProcessor.session.blindOrder, letterRows[0]) : -1;
        setup.slotB = letterRows.size() > 1 ? RowMapping::slotForRow (audioProcessor.session.blindOrder, letterRows[1]) : -1;
    }

    firstLetters.clear();
    secondLetters.clear();
    for (auto* list : { &firstLetters, &secondLetters })
        for (const auto row : letterRows)
        {
            auto button = std::make_unique<SimpleButton> (letterOfRow (row));
            setUpButton (*button, *this);
            // Which letter is lit follows from the setup through refresh. If a click toggled the
            // button itself, clicking the lit letter would turn it off while it was still chosen.
            button->setClickingTogglesState (false);
            const auto first = list == &firstLetters;
            // Keeps the row and not the slot, so the click picks the track that the letter stands
            // for at that moment.
            button->onClick = [this, first, row] { chooseLetter (first, row); };
            list->push_back (std::move (button));
        }
    hideScore.setToggleState (setup.hideScore, juce::dontSendNotification);
    // The buttons were just created and have neither colours nor bounds, so both are set here for
    // the whole panel.
    refreshColours();
    layoutContent();
}

void AbxPanel::chooseLetter (bool first, int row)
{
    auto& setup = audioProcessor.abx.test.setup;
    const auto slot = RowMapping::slotForRow (audioProcessor.session.blindOrder, row);
    // References into the setup, so the assignments below change the stored pair directly.
    auto& mine = first ? setup.slotA : setup.slotB;
    auto& other = first ? setup.slotB : setup.slotA;
    // Choosing the other's letter swaps the two, so the pair stays two.
    if (slot == other)
        other = mine;
    // Written last, because the swap above still needs the old value. With A on slot 3 and B on
    // slot 5, choosing B's letter for A first gives B slot 3, then A slot 5. Choosing a side's own
    // letter again changes nothing.
    mine = slot;
    refresh();
}

void AbxPanel::changeTrials (int delta)
{
    auto& trials = audioProcessor.abx.test.setup.trials;
    // Limited at both ends, so a step of 8 near a limit stops on the limit itself.
    trials = juce::jlimit (AbxRun::minTrials, AbxRun::maxTrials, trials + delta);
    refresh();
}

void AbxPanel::start()
{
    // If the test does not start, the panel stays at the choices as it was.
    if (audioProcessor.abx.start())
        refresh();
}

void AbxPanel::listen (AbxSession::Listen which)
{
    audioProcessor.abx.listen (which);
    refresh();
}

void AbxPanel::answer (AbxRun::Choice choice)
{
    audioProcessor.abx.answer (choice);
    // Asked after the answer is recorded, so it is the last answer that triggers the callback. The
    // refresh below then moves the stage to the result, where keys 1 and 2 no longer lead here.
    if (audioProcessor.abx.test.isFinished() && onFinished)
        onFinished();
    refresh();
}

// Returns true on every path, so a key the current stage has no use for is swallowed and does not
// travel on to the parent components.
bool AbxPanel::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    // Handled before the switch on the stage, so Space works in all three. With a modifier held it
    // falls through and is swallowed.
    if (key.getKeyCode() == juce::KeyPress::spaceKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        if (onPlayToggle)
            onPlayToggle();
        return true;
    }
    // Lower case, so the letters work with Shift or Caps Lock as well.
    const auto c = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
    switch (stage)
    {
        case Stage::choosing:
            if (key == juce::KeyPress::returnKey)
                start();
            return true;
        case Stage::trials:
            // At once, not through a posted click: the switch is heard now.
            if (c == 'a')
                listen (AbxSession::Listen::a);
            else if (c == 'b')
                listen (AbxSession::Listen::b);
            else if (c == 'x')
                listen (AbxSession::Listen::x);
            else if (c == '1')
                answer (AbxRun::Choice::a);
            else if (c == '2')
                answer (AbxRun::Choice::b);
            return true;
        case Stage::result:
            // Calls the button's own handler, so Return and a click take the same path.
            if (key == juce::KeyPress::returnKey && newTestButton.onClick)
                newTestButton.onClick();
            return true;
    }
    return true;
}

// Builds the text from the test's current state and changes nothing, which lets refresh call it
// often and compare the outcome with what is shown.
std::vector<std::pair<juce::String, int>> AbxPanel::linesFor (Stage s) const
{
    const auto& test = audioProcessor.abx.test;
    const auto& setup = test.setup;
    std::vector<std::pair<juce::String, int>> out;
    switch (s)
    {
        case Stage::choosing:
            out.push_back ({ "X plays one of two tracks, drawn anew for each trial: say which.", 52 });
            // paintContent knows this line and the next by their indices 1 and 2 and draws them
            // beside the letter buttons. A line added before them would shift that.
            out.push_back ({ "A", 90 });
            out.push_back ({ "B", 126 });
            out.push_back ({ juce::String (setup.trials) + " trials", 170 });
            break;
        case Stage::trials:
        {
            out.push_back ({ "Trial " + juce::String (test.trialNumber()) + " of " + juce::String (setup.trials), 52 });
            const auto* run = test.currentRun();
            const auto answered = run != nullptr ? (int) run->answeredTrials().size() : 0;
            // The total counts the trials answered so far, not those planned: three right after
            // five answers of a longer run reads "Score 3/5".
            out.push_back ({ setup.hideScore ? juce::String ("Score hidden until the end")
                                             : "Score " + juce::String (run != nullptr ? run->correctCount() : 0) + "/"
                                                   + juce::String (answered),
                             80 });
            out.push_back ({ "Keys: A, B, X listen   1, 2 answer   Space plays", 236 });
            break;
        }
        case Stage::result:
        {
            const auto* run = test.currentRun();
            const auto correct = run != nullptr ? run->correctCount() : 0;
            const auto total = run != nullptr ? (int) run->answeredTrials().size() : 0;
            out.push_back ({ juce::String (correct) + "/" + juce::String (total) + " correct", 52 });
            out.push_back ({ AbxSession::verdictText (correct, total), 84 });
            out.push_back ({ "A was " + DisplayText::escape (audioProcessor.abx.revealedNameA), 122 });
            out.push_back ({ "B was " + DisplayText::escape (audioProcessor.abx.revealedNameB), 150 });
            // The info line is under the panel: where the file went shows here too.
            const auto& written = audioProcessor.abx.lastResultsFile;
            // The writing can end while the stage stays the same, so this line changes between two
            // calls of refresh. It is empty when there is neither a write under way nor a file.
            out.push_back ({ audioProcessor.abx.isWriting() ? juce::String ("Writing the results file...")
                             : written != juce::File() ? "Results in " + DisplayText::escape (written.getFullPathName())
                                                       : juce::String(),
                             184 });
            break;
        }
    }
    return out;
}

void AbxPanel::refresh()
{
    const auto& test = audioProcessor.abx.test;
    // A running test comes first, then a finished one; neither of the two means the choices.
    const auto newStage = test.isRunning() ? Stage::trials : test.isFinished() ? Stage::result : Stage::choosing;
    const auto stageChanged = newStage != stage;
    stage = newStage;

    const auto choosing = stage == Stage::choosing, trials = stage == Stage::trials, result = stage == Stage::result;
    for (auto* list : { &firstLetters, &secondLetters })
        for (size_t i = 0; i < list->size(); ++i)
        {
            auto& button = *(*list)[i];
            button.setVisible (choosing);
            // Looked up anew from the row, so after a change of order the light moves to the
            // letter that now stands for the chosen track.
            const auto slot = RowMapping::slotForRow (audioProcessor.session.blindOrder, letterRows[i]);
            showToggle (button, slot == (list == &firstLetters ? test.setup.slotA : test.setup.slotB));
        }
    for (auto* c : std::initializer_list<juce::Component*> { &fewerTrials, &moreTrials, &hideScore, &startButton })
        c->setVisible (choosing);
    for (auto* c : { &playA, &playB, &playX, &answerA, &answerB })
        c->setVisible (trials);
    newTestButton.setVisible (result);

    const auto heard = test.heard();
    const std::pair<SimpleButton*, AbxSession::Listen> listens[] = { { &playA, AbxSession::Listen::a },
                                                                     { &playB, AbxSession::Listen::b },
                                                                     { &playX, AbxSession::Listen::x } };
    // Outside the trials all three go dark, whatever was heard last.
    for (const auto& [button, which] : listens)
        showToggle (*button, trials && heard == which);

    const auto shown = linesFor (stage);
    juce::StringArray texts;
    std::vector<int> ys;
    for (const auto& [text, y] : shown)
    {
        texts.add (text);
        ys.push_back (y);
    }
    // Comparing first keeps the timer's calls from repainting an unchanged panel. The stage counts
    // by itself because paintContent also chooses fonts and places by it.
    if (stageChanged || texts != lines || ys != lineYs)
    {
        lines = texts;
        lineYs = ys;
        repaint();
    }
    // The keys belong to the panel while it shows.
    if (isShowing() && ! hasKeyboardFocus (true))
        grabKeyboardFocus();
}

void AbxPanel::layoutContent()
{
    const auto centre = getWidth() / 2;
    const auto placeRow = [centre] (std::vector<std::unique_ptr<SimpleButton>>& buttons, int y) {
        const auto size = 32, gap = 6;
        // The row's width has one gap fewer than buttons. Three buttons take 3 * 38 - 6 = 108, so
        // they run from 54 left of the centre to 54 right of it.
        auto x = centre - ((int) buttons.size() * (size + gap) - gap) / 2;
        for (auto& button : buttons)
        {
            button->setBounds (x, y, size, 28);
            x += size + gap;
        }
    };
    placeRow (firstLetters, 92);
    placeRow (secondLetters, 128);
    fewerTrials.setBounds (centre - 110, 166, 32, 28);
    moreTrials.setBounds (centre + 78, 166, 32, 28);
    hideScore.setBounds (centre - 150, 202, 300, 26);
    startButton.setBounds (centre - 70, 240, 140, 29);

    // The trial buttons overlap the area of the choice controls above, which works because refresh
    // shows one stage's controls at a time. The heights are fixed to fit between the lines of
    // linesFor, so the two must change together.
    playA.setBounds (centre - 110, 112, 60, 44);
    playB.setBounds (centre - 30, 112, 60, 44);
    playX.setBounds (centre + 50, 112, 60, 44);
    answerA.setBounds (centre - 130, 176, 120, 34);
    answerB.setBounds (centre + 10, 176, 120, 34);

    newTestButton.setBounds (centre - 70, 222, 140, 29);
}

void AbxPanel::paintContent (juce::Graphics& g)
{
    const auto& p = *qelCurrentTheme;
    g.setColour (p[1].withAlpha ((juce::uint8) 0xD9));
    for (int i = 0; i < lines.size(); ++i)
    {
        // The letters' rows are labelled at their left.
        if (stage == Stage::choosing && (i == 1 || i == 2))
        {
            // The label follows the first button instead of its stored y, ending 10 pixels left of
            // it. With no letters there is no button to follow and the label is left out.
            const auto& row = i == 1 ? firstLetters : secondLetters;
            if (! row.empty())
            {
                g.setFont (juce::Font (qelThemeFont (20.0f)));
                g.drawText (lines[i], row.front()->getX() - 40, row.front()->getY(), 30, 28,
                            juce::Justification::centredRight, false);
            }
            continue;
        }
        g.setFont (juce::Font (qelThemeFont (i == 0 || stage == Stage::result ? 20.0f : 18.0f)));
        g.drawText (lines[i], lineArea (lineYs[(size_t) i]).reduced (12, 0), juce::Justification::centredTop, true);
    }
}

void AbxPanel::refreshColours()
{
    Panel::refreshColours();
    for (auto* button : { &fewerTrials, &moreTrials, &startButton, &playA, &playB, &playX, &answerA, &answerB,
                          &newTestButton })
        colourActionButton (*button);
    for (auto* list : { &firstLetters, &secondLetters })
        for (auto& button : *list)
            colourActionButton (*button);
    // colourActionButton resets the text: the lit ones get theirs back.
    for (auto* list : { &firstLetters, &secondLetters })
        for (auto& button : *list)
            showToggle (*button, button->getToggleState());
    // Handing each button its own state leaves the toggle alone and picks the text colour again
    // for the current theme.
    for (auto* button : { &playA, &playB, &playX })
        showToggle (*button, button->getToggleState());
    const auto& p = *qelCurrentTheme;
    hideScore.setColour (juce::ToggleButton::textColourId, p[1]);
    hideScore.setColour (juce::ToggleButton::tickColourId, p[1]);
    hideScore.setColour (juce::ToggleButton::tickDisabledColourId, p[1].withAlpha (0.5f));
    hideScore.repaint();
}
