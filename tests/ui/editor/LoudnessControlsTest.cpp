/*
 * Presses, drags and types on the loudness controls and checks the gains in the session, the info
 * line, the status box and the painted pixels. Most tests start from MatchedEditor, which runs a
 * real match in its constructor, so they first assert its matched flag. A match sets a gain per
 * track, a matched loudness and a gain ceiling; the read-out then moves only the master gain, at
 * or below that ceiling, and LoudnessTarget converts between this gain and the level shown. The
 * entry field closes through the message loop, so tests pump messages before they read what it
 * did.
 */
#include "EditorHarness.h"
#include "ui/editor/LoudnessTarget.h"

#include <cmath>
#include <limits>

namespace
{
// A peak of -0.1 dB relative to full scale, about 0.9886. Rendered peaks are compared with this
// times 1.0001, which leaves room for float rounding.
const float ceilingAmplitude = (float) std::pow (10.0, -0.1 / 20.0);

/** Two tracks 14 dB apart, matched through the button and the real worker. */
struct MatchedEditor
{
    // GoogleTest's ASSERT macros cannot be used in a constructor, so the outcome of the match is
    // kept in a flag for the test to assert. Amplitudes 0.5 and 0.1 differ by 20 * log10 (5) =
    // 13.98 dB.
    MatchedEditor()
    {
        h.loadTrack (0, 1.0, 0.5);
        h.loadTrack (1, 1.0, 0.1);
        h.openEditor();
        h.tick();
        matched = h.runMatchFromButton();
        // The result's hold: the status box covers the window's own controls until it ends.
        h.tick (QuillaneAudioProcessorEditor::statusHoldTicksAfterJob + 1);
    }

    QuillaneAudioProcessorEditor& e() { return *h.editor; }
    float ceiling() const { return h.processor.session.gainCeiling.load(); }
    double matchedLufs() const { return h.processor.session.matchedLufs.load(); }
    // The level the read-out should show now, worked out from the session's current values, so it
    // follows changes of the master gain.
    double shown() const
    {
        return LoudnessTarget::shownLoudness (matchedLufs(), h.processor.session.masterGain.load(), ceiling());
    }

    /** Press and release on the read-out, moving dy pixels between them. */
    void pressReadOut (int dy)
    {
        // A dy of 0 presses and releases on one point, which counts as a click. Positive values
        // move down and lower the level, negative ones move up.
        const auto start = e().lufsFieldBounds.getCentre();
        gui::drag (e(), { start, start.translated (0, dy) });
    }

    /** Opens the entry field with a click on the read-out and types into it. */
    void typeTarget (const juce::String& text, const juce::KeyPress& finish = juce::KeyPress (juce::KeyPress::returnKey))
    {
        // The field opens with its whole text selected, so the typed text replaces the old value.
        // The ASSERTs in here leave only this helper; the calling test runs on after a failure.
        pressReadOut (0);
        ASSERT_TRUE (e().lufsEditor.isVisible());
        ASSERT_EQ (e().lufsEditor.getText(), juce::String (shown(), 2));
        gui::typeText (e(), text);
        gui::pressKey (e(), finish);
        ASSERT_TRUE (gui::pumpUntil ([this] { return ! e().lufsEditor.isVisible(); }, 2000)) << text;
    }

    /** Largest absolute sample of a second of output from the start. */
    float renderedPeak()
    {
        // Starts from the beginning, so that each measurement covers the same second: 48000
        // samples at 48 kHz. Playback is not stopped afterwards.
        h.processor.session.returnToStart();
        h.processor.session.play();
        const auto out = h.render (48000);
        return out.getMagnitude (0, out.getNumSamples());
    }

    EditorHarness h;
    bool matched = false;
};
} // namespace

TEST (LoudnessControls, TheMatchButtonMeasuresThenSwitchesOffThenBackOnFromTheStoredGains)
{
    MatchedEditor m;
    auto& p = m.h.processor;
    ASSERT_TRUE (m.matched);
    EXPECT_TRUE (p.session.matchActive.load());
    EXPECT_TRUE (p.session.matchValid.load());
    const auto gain0 = p.session.trackGains[0].load();
    const auto gain1 = p.session.trackGains[1].load();
    // The quieter track has to be raised by the 14 dB between the two, a gain ratio of about 5.
    EXPECT_NEAR (20.0 * std::log10 ((double) gain1 / (double) gain0), 14.0, 0.1);

    // Second press: off, at unity.
    gui::clickCentre (m.e().matchButton);
    EXPECT_FALSE (p.session.matchActive.load());
    // Switching off keeps the result valid, which is what lets the third press restore it. Loaded
    // slots go to gain 1, while the empty slot 2 stays at 0.
    EXPECT_TRUE (p.session.matchValid.load());
    EXPECT_EQ (p.session.trackGains[0].load(), 1.0f);
    EXPECT_EQ (p.session.trackGains[1].load(), 1.0f);
    EXPECT_EQ (p.session.trackGains[2].load(), 0.0f);
    EXPECT_EQ (p.session.masterGain.load(), 1.0f);
    EXPECT_EQ (p.session.gainCeiling.load(), 1.0f);

    // Third press: back on at once, no new job.
    const auto* finishedJob = p.session.analysisWorker.get();
    gui::clickCentre (m.e().matchButton);
    EXPECT_TRUE (p.session.matchActive.load());
    // The same worker object and a hidden status box show that nothing was measured again; the
    // gains come from the stored values.
    EXPECT_EQ (p.session.analysisWorker.get(), finishedJob);
    EXPECT_FALSE (m.e().statusOverlay.isVisible());
    EXPECT_FLOAT_EQ (p.session.trackGains[0].load(), gain0);
    EXPECT_FLOAT_EQ (p.session.trackGains[1].load(), gain1);
    EXPECT_EQ (p.session.gainCeiling.load(), p.session.storedGainCeiling.load());
    // The master gain returns to the ceiling, which is the matched level itself.
    EXPECT_EQ (p.session.masterGain.load(), p.session.storedGainCeiling.load());
    EXPECT_LE (m.renderedPeak(), ceilingAmplitude * 1.0001f);
}

TEST (LoudnessControls, TheStatusBoxShowsTheJobAndHoldsItsResultTwoSeconds)
{
    EditorHarness h;
    h.loadTrack (0, 1.0, 0.5);
    h.loadTrack (1, 1.0, 0.1);
    auto& e = h.openEditor();
    h.tick();
    ASSERT_TRUE (h.runMatchFromButton());
    EXPECT_TRUE (e.statusOverlay.isVisible());
    EXPECT_EQ (StatusOverlay::messageFor (h.processor.session.analysisStatus.load(), h.processor.session.matchedLufs.load()),
               "Matched " + juce::String (h.processor.session.matchedLufs.load(), 2) + " LUFS");
    // Two seconds in whole ticks, the division rounding down. The box must still be visible after
    // the last of them and be gone one tick later, which is why MatchedEditor waits one tick
    // beyond the hold.
    const auto twoSeconds = 2000 / QuillaneAudioProcessorEditor::timerPeriodMs;
    for (int tick = 1; tick <= twoSeconds; ++tick)
    {
        h.tick();
        ASSERT_TRUE (e.statusOverlay.isVisible()) << tick;
    }
    h.tick();
    EXPECT_FALSE (e.statusOverlay.isVisible());

    // Loading a track drops the result: hidden at once, and a running job
    // shows the box again from the timer alone.
    h.processor.session.analysisStatus = Session::Running;
    h.tick();
    EXPECT_TRUE (e.statusOverlay.isVisible());
    h.processor.session.analysisStatus = Session::Idle;
    h.tick();
    EXPECT_FALSE (e.statusOverlay.isVisible());

    // A refusal is held the same way.
    h.processor.session.analysisStatus = Session::NeedTwoFiles;
    // The status was set directly and not through the button, so the test also starts the hold
    // count and shows the box itself.
    e.statusHoldTicks = QuillaneAudioProcessorEditor::statusHoldTicksAfterJob;
    e.statusOverlay.setVisible (true);
    h.tick (twoSeconds);
    EXPECT_TRUE (e.statusOverlay.isVisible());
    h.tick();
    EXPECT_FALSE (e.statusOverlay.isVisible());
}

TEST (LoudnessControls, TypedTargetsBelowLowerTheOutputAndAboveStopAtTheCeiling)
{
    MatchedEditor m;
    ASSERT_TRUE (m.matched);
    const auto matched = m.matchedLufs();
    const auto ceiling = m.ceiling();

    // Rounded to two decimals, as a user would type it. The expected gain is worked out from this
    // text and not from matched - 3.0, as the two can differ by up to 0.005. Three units down is
    // about 0.708 of the ceiling.
    const auto below = juce::String (matched - 3.0, 2);
    m.typeTarget (below);
    EXPECT_NEAR (m.h.processor.session.masterGain.load(), (double) ceiling * std::pow (10.0, (below.getDoubleValue() - matched) / 20.0),
                 1.0e-6);
    EXPECT_NEAR (LoudnessTarget::shownLoudness (matched, m.h.processor.session.masterGain.load(), ceiling),
                 below.getDoubleValue(), 0.001);

    EXPECT_TRUE (m.e().infoOverlay.text.isEmpty());

    // Above the ceiling: refused, the level as it was, and the line says why.
    const auto lowered = m.h.processor.session.masterGain.load();
    // A refused target must not be cut to the ceiling: the gain stays at the lowered level set
    // just before.
    m.typeTarget (juce::String (matched + 5.0, 2));
    EXPECT_EQ (m.h.processor.session.masterGain.load(), lowered);
    EXPECT_LE (m.renderedPeak(), ceilingAmplitude * 1.0001f);
    EXPECT_EQ (m.e().infoOverlay.text, juce::String (matched + 5.0, 2) + " LUFS is above the ceiling: the loudest peak "
                                       "allows at most " + juce::String (matched, 2) + " LUFS");

    // The matched level itself, as shown, is taken: the ceiling.
    m.typeTarget (juce::String (matched, 2));
    // The text shown can lie slightly above the exact level: -12.344 reads -12.34. Such a target
    // is still accepted, and the gain lands exactly on the ceiling.
    EXPECT_EQ (m.h.processor.session.masterGain.load(), ceiling);

    // Escape keeps the level.
    m.typeTarget (below);
    const auto before = m.h.processor.session.masterGain.load();
    // -60 is far from the level in force, so a value applied in spite of Escape would show
    // clearly.
    m.typeTarget ("-60", juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (m.h.processor.session.masterGain.load(), before);
}

TEST (LoudnessControls, TextThatIsNoLevelInRangeIsRefusedByNameAndChangesNothing)
{
    MatchedEditor m;
    ASSERT_TRUE (m.matched);
    const auto ceiling = m.ceiling();
    auto& p = m.h.processor;
    const auto matched = m.matchedLufs();
    // The lowest level accepted lies 120 units under the matched one and moves with it.
    const auto lowest = matched - 120.0;
    const auto notALevel = [] (const juce::String& t) {
        return "\"" + t + "\" is not a level: type a number of LUFS such as -16.5";
    };
    // One decimal, so that the variants below with a comma and with a unit mean exactly the same
    // number.
    const auto lowered = juce::String (matched - 3.5, 1);

    struct Case
    {
        juce::String typed;
        double target;       // taken, or NaN when refused
        juce::String refusal;
    };
    // NaN marks a refusal because it can be no target; it equals nothing, itself included, so the
    // loop tests it with isnan.
    const auto refused = std::numeric_limits<double>::quiet_NaN();
    // Numbers out of range come back with two decimals, as in 1000.00, while text that is no
    // number is quoted as typed. 1e1 belongs to the second kind, although a general number parser
    // would read it as 10.
    const Case cases[] = {
        { lowered, lowered.getDoubleValue(), {} },
        { lowered.replaceCharacter ('.', ','), lowered.getDoubleValue(), {} }, // a decimal comma
        { lowered + " LUFS", lowered.getDoubleValue(), {} },
        { "1000", refused, "1000.00 LUFS is above the ceiling: the loudest peak allows at most " + juce::String (matched, 2) + " LUFS" },
        { "+5", refused, "5.00 LUFS is above the ceiling: the loudest peak allows at most " + juce::String (matched, 2) + " LUFS" },
        { "-1000", refused, "-1000.00 LUFS is below the lowest level, " + juce::String (lowest, 2) + " LUFS" },
        { "-", refused, notALevel ("-") },
        { "1.2.3", refused, notALevel ("1.2.3") },
        { "abc", refused, notALevel ("abc") },
        { "--5", refused, notALevel ("--5") },
        { "1e1", refused, notALevel ("1e1") },
        { "-18,5,0", refused, notALevel ("-18,5,0") },
    };
    for (const auto& c : cases)
    {
        // Half the ceiling is about 6 dB under the match, a level none of the cases asks for. The
        // accepted ones, 3.5 dB under, give about 0.67 of the ceiling, so both a change and the
        // lack of one can be seen.
        const auto before = ceiling * 0.5f;
        p.session.masterGain = before;
        // Without this, a message left by the case before could pass for this one's, or fail a
        // case that is accepted.
        m.e().infoOverlay.text.clear();
        m.pressReadOut (0);
        ASSERT_TRUE (m.e().lufsEditor.isVisible()) << c.typed;
        gui::typeText (m.e(), c.typed);
        EXPECT_EQ (m.e().lufsEditor.getText(), c.typed) << "the field takes what is typed";
        gui::pressKey (m.e(), juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (gui::pumpUntil ([&m] { return ! m.e().lufsEditor.isVisible(); }, 2000)) << c.typed;
        if (std::isnan (c.target))
        {
            EXPECT_EQ (p.session.masterGain.load(), before) << c.typed;
            EXPECT_EQ (m.e().infoOverlay.text, c.refusal) << c.typed;
        }
        else
        {
            EXPECT_FLOAT_EQ (p.session.masterGain.load(), LoudnessTarget::masterGainFor (c.target, matched, ceiling)) << c.typed;
            EXPECT_TRUE (m.e().infoOverlay.text.isEmpty()) << c.typed << ": " << m.e().infoOverlay.text;
        }
        EXPECT_LE (m.renderedPeak(), ceilingAmplitude * 1.0001f) << c.typed;
    }

    // A pasted level with its unit is taken whole.
    m.pressReadOut (0);
    juce::SystemClipboard::copyTextToClipboard ("-12.3456789 LUFS");
    // JUCE's commandModifier is Command on macOS and Ctrl elsewhere, so this is the platform's
    // usual paste key.
    gui::pressKey (m.e(), juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (m.e().lufsEditor.getText(), "-12.3456789 LUFS");
    gui::pressKey (m.e(), juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (gui::pumpUntil ([&m] { return ! m.e().lufsEditor.isVisible(); }, 2000));
    // The expected gain uses all seven decimals: the field rounds the level it shows, but not the
    // one it is given.
    EXPECT_FLOAT_EQ (p.session.masterGain.load(), LoudnessTarget::masterGainFor (-12.3456789, m.matchedLufs(), ceiling));
}

TEST (LoudnessControls, DraggingTheReadOutLowersItOneUnitPerTwentyPixelsAndNeverAboveTheMatch)
{
    MatchedEditor m;
    ASSERT_TRUE (m.matched);
    auto& p = m.h.processor;
    const auto matched = m.matchedLufs();
    const auto ceiling = m.ceiling();

    // Up from the matched level changes nothing.
    m.pressReadOut (-60);
    // Compared exactly: a drag upwards stops at the ceiling and must not disturb the gain even by
    // rounding.
    EXPECT_EQ (p.session.masterGain.load(), ceiling);
    EXPECT_FALSE (m.e().lufsEditor.isVisible());

    m.pressReadOut (20);
    // Twenty pixels are one unit, and a drag lands on tenths. From -10.26 the target is -11.26,
    // rounded to -11.3.
    const auto expectedTarget = std::round ((matched - 1.0) * 10.0) / 10.0;
    EXPECT_NEAR (LoudnessTarget::shownLoudness (matched, p.session.masterGain.load(), ceiling), expectedTarget, 1.0e-4);
    EXPECT_FALSE (m.e().lufsEditor.isVisible());

    // Half a unit is half a unit: 10 pixels down from there.
    const auto start = LoudnessTarget::shownLoudness (matched, p.session.masterGain.load(), ceiling);
    // Starts from the level the last drag left, not from the match: from -11.3, ten pixels lead to
    // -11.8.
    m.pressReadOut (10);
    EXPECT_NEAR (LoudnessTarget::shownLoudness (matched, p.session.masterGain.load(), ceiling),
                 std::round ((start - 0.5) * 10.0) / 10.0, 1.0e-4);

    // Moving 2 pixels is a click: the empty field opens over the number; 3 is a drag.
    m.pressReadOut (2);
    EXPECT_TRUE (m.e().lufsEditor.isVisible());
    EXPECT_EQ (m.e().lufsEditor.getBounds(), m.e().lufsFieldBounds);
    gui::pressKey (m.e(), juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (gui::pumpUntil ([&m] { return ! m.e().lufsEditor.isVisible(); }, 2000));
    m.pressReadOut (3);
    EXPECT_FALSE (m.e().lufsEditor.isVisible());

    // Without a match the read-out is not there to press.
    gui::clickCentre (m.e().matchButton);
    ASSERT_FALSE (p.session.matchActive.load());
    m.pressReadOut (0);
    m.pressReadOut (40);
    EXPECT_FALSE (m.e().lufsEditor.isVisible());
    // Neither the click nor the 40 pixel drag, which would lower a matched level by two units,
    // moves the gain from 1.
    EXPECT_EQ (p.session.masterGain.load(), 1.0f);
}

TEST (LoudnessControls, AFieldLeftOpenWhenTheMatchIsSwitchedOffDoesNotLowerTheUnmatchedOutput)
{
    MatchedEditor m;
    ASSERT_TRUE (m.matched);
    m.pressReadOut (0);
    gui::typeText (m.e(), "-40");
    // The click on the match button takes the focus; the field's focus loss
    // is handled after the click has switched the match off.
    gui::clickCentre (m.e().matchButton);
    // The field closes only once its focus loss has been handled, so the gain is read after the
    // moment when -40 could have been applied.
    ASSERT_TRUE (gui::pumpUntil ([&m] { return ! m.e().lufsEditor.isVisible(); }, 2000));
    EXPECT_FALSE (m.h.processor.session.matchActive.load());
    EXPECT_EQ (m.h.processor.session.masterGain.load(), 1.0f);
}

TEST (LoudnessControls, TheReadOutShowsTheOutputLoudnessBesideItsLabelOnlyWhileMatching)
{
    MatchedEditor m;
    ASSERT_TRUE (m.matched);
    // Counts the pixels in an area that differ from the light theme's first colour, the
    // background, so the count means something only while that theme is on. Calling paint directly
    // draws the editor alone and none of its child components, so the text field and the buttons
    // add no ink.
    const auto inkIn = [&m] (juce::Rectangle<int> area) {
        juce::Image image (juce::Image::ARGB, m.e().getWidth(), m.e().getHeight(), true);
        {
            // The inner scope ends the Graphics object before the pixels are read, so that its
            // drawing is complete in the image.
            juce::Graphics g (image);
            m.e().paint (g);
        }
        int ink = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += image.getPixelAt (x, y).getARGB() != qelLight[0].getARGB() ? 1 : 0;
        return ink;
    };
    // The right part of the value rectangle: the label's right end reaches into its left part.
    const auto value = m.e().lufsFieldBounds.withLeft (m.e().matchButton.getX());
    // 130 pixels wide and ending 12 pixels left of the match button, where the value's area
    // begins. The two areas do not overlap, so ink in one cannot count for the other.
    const auto label = value.withX (m.e().matchButton.getX() - 130 - 12).withWidth (130);
    EXPECT_GT (inkIn (value), 0);
    EXPECT_GT (inkIn (label), 0);

    m.pressReadOut (0); // the field opens: the number is not painted under it
    EXPECT_EQ (inkIn (value), 0);
    gui::pressKey (m.e(), juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (gui::pumpUntil ([&m] { return ! m.e().lufsEditor.isVisible(); }, 2000));

    gui::clickCentre (m.e().matchButton);
    // With the match off, the label goes along with the number.
    EXPECT_EQ (inkIn (value), 0);
    EXPECT_EQ (inkIn (label), 0);
}

TEST (LoudnessControls, TheStatusBoxBlocksTheButtonsBeneath)
{
    EditorHarness h;
    h.loadTrack (0);
    auto& e = h.openEditor();

    // While the box shows a result, the window's buttons beneath it do not respond.
    h.loadTrack (1);
    h.tick();
    ASSERT_TRUE (h.runMatchFromButton());
    ASSERT_TRUE (e.statusOverlay.isVisible());
    // Either click would leave a trace if it got through: the first would switch the match off,
    // the second would start playback.
    gui::clickCentre (e.matchButton);
    gui::clickCentre (e.playButton);
    EXPECT_TRUE (h.processor.session.matchActive.load());
    EXPECT_FALSE (h.processor.session.playing.load());
}

TEST (LoudnessControls, FocusLossAppliesTheTypedTarget)
{
    MatchedEditor m;
    ASSERT_TRUE (m.matched);
    m.pressReadOut (0);
    const auto target = juce::String (m.matchedLufs() - 2.0, 2);
    gui::typeText (m.e(), target);
    // No Return is pressed here; the click takes the focus from the field, and that alone has to
    // apply the text.
    gui::click (m.e(), { 5, 5 }); // the window's background
    ASSERT_TRUE (gui::pumpUntil ([&m] { return ! m.e().lufsEditor.isVisible(); }, 2000));
    EXPECT_NEAR (LoudnessTarget::shownLoudness (m.matchedLufs(), m.h.processor.session.masterGain.load(), m.ceiling()),
                 target.getDoubleValue(), 0.001);
}

TEST (LoudnessControls, TheTargetFieldOpensOnTheCurrentValueWithTheThemesCaret)
{
    MatchedEditor m;
    ASSERT_TRUE (m.matched);
    for (const auto light : { true, false })
    {
        // Switches only when the theme is not the wanted one, so the test does not depend on which
        // one the editor opens with.
        if (m.h.processor.lightMode != light)
            m.e().toggleTheme();
        m.pressReadOut (0);
        ASSERT_TRUE (m.e().lufsEditor.isVisible());
        EXPECT_EQ (m.e().lufsEditor.getText(), juce::String (m.shown(), 2));
        // The whole value is selected, so typing replaces it without deleting first.
        EXPECT_EQ (m.e().lufsEditor.getHighlightedText(), m.e().lufsEditor.getText());
        EXPECT_EQ (m.e().lufsEditor.findColour (juce::CaretComponent::caretColourId, true), (*qelCurrentTheme)[1]);

        // Return on the value as it opened keeps the exact level.
        const auto before = m.h.processor.session.masterGain.load();
        // The text holds two decimals and the gain more: a level of -12.344 opens as -12.34.
        // Applying that text would shift the gain a little, hence the exact comparison after
        // Return.
        gui::pressKey (m.e(), juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (gui::pumpUntil ([&m] { return ! m.e().lufsEditor.isVisible(); }, 2000));
        EXPECT_EQ (m.h.processor.session.masterGain.load(), before);
    }
    // The theme switch saves the preferences.
    m.h.processor.globalPrefsFile().getParentDirectory().getParentDirectory().deleteRecursively();
}
