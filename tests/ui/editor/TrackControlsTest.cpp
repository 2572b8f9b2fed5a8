#include "EditorHarness.h"
#include "ui/editor/EditorLayout.h"

namespace
{
void clickEditorAt (QuillaneAudioProcessorEditor& e, juce::Point<int> point) { gui::click (e, point); }

/** Opens the count field with a click on its place beside the add button. */
void openCountField (EditorHarness& h)
{
    clickEditorAt (*h.editor, h.editor->countFieldBounds.getCentre());
    ASSERT_TRUE (h.editor->countEditor.isVisible());
    ASSERT_TRUE (h.editor->countEditor.hasKeyboardFocus (false));
}

/** Presses a key in the open count field and waits until the field has closed. */
bool closeCountFieldWith (EditorHarness& h, int keyCode)
{
    gui::pressKey (*h.editor, juce::KeyPress (keyCode));
    return gui::pumpUntil ([&h] { return ! h.editor->countEditor.isVisible(); }, 2000);
}

/** Types into the open count field and presses Return; waits until applied. */
void enterCount (EditorHarness& h, const juce::String& text)
{
    openCountField (h);
    gui::typeText (*h.editor, text);
    EXPECT_TRUE (closeCountFieldWith (h, juce::KeyPress::returnKey)) << text;
}

void shiftClickAdd (QuillaneAudioProcessorEditor& e)
{
    gui::clickCentre (e.addTrackButton, juce::ModifierKeys::shiftModifier);
}

/** Whether anything but unity gain reaches the output from a loaded track. */
bool matchedGainsHeard (const QuillaneAudioProcessor& p)
{
    for (size_t i = 0; i < p.session.slots.size(); ++i)
        if (p.session.slots[i].loaded && p.session.trackGains[i].load() != 1.0f)
            return true;
    return p.session.masterGain.load() != 1.0f || p.session.gainCeiling.load() != 1.0f;
}
} // namespace

TEST (TrackControls, AddTrackGrowsTheWindowUpToTenRowsAndDropsTheMatch)
{
    EditorHarness h;
    h.loadTrack (0);
    h.loadTrack (1);
    auto& e = h.openEditor();
    h.processor.session.matchValid = true;
    h.processor.session.matchActive = true;
    h.processor.session.masterGain = 0.5f;
    h.processor.session.gainCeiling = 0.5f;

    gui::clickCentre (e.addTrackButton);
    ASSERT_EQ (e.lanes.size(), 3u);
    EXPECT_EQ (e.getHeight(), 269);
    EXPECT_EQ (e.lanes[2]->getY(), 99 + 2 * 40);
    EXPECT_FALSE (h.processor.session.matchActive.load());
    EXPECT_FALSE (h.processor.session.matchValid.load());
    EXPECT_FALSE (matchedGainsHeard (h.processor));
    EXPECT_EQ (h.processor.session.trackGains[0].load(), 1.0f);
    EXPECT_EQ (h.processor.session.trackGains[2].load(), 0.0f);

    h.addRowsUntil (10);
    EXPECT_EQ (e.getHeight(), 549);
    EXPECT_FALSE (e.addTrackButton.isVisible());
    EXPECT_EQ (e.addTrackButton.flashTicks, 0);
}

TEST (TrackControls, ShiftClickRemovesAnEmptyLastRowAndRefusesALoadedOneOrTheLastTwo)
{
    EditorHarness h;
    h.loadTrack (0);
    auto& e = h.openEditor();
    gui::clickCentre (e.addTrackButton);
    ASSERT_EQ (e.lanes.size(), 3u);
    h.processor.session.matchValid = true;

    shiftClickAdd (e);
    EXPECT_EQ (e.lanes.size(), 2u);
    EXPECT_EQ (e.getHeight(), 240);
    EXPECT_EQ (e.addTrackButton.flashTicks, 0);
    EXPECT_TRUE (h.processor.session.matchValid.load()) << "removing an empty row keeps the match";

    // Two rows left: refused with the grey flash.
    shiftClickAdd (e);
    EXPECT_EQ (e.lanes.size(), 2u);
    EXPECT_EQ (e.addTrackButton.flashTicks, 4);
    EXPECT_EQ (e.addTrackButton.flashColour, qelFlashGrey);

    // A loaded last row stays.
    e.addTrackButton.flashTicks = 0;
    gui::clickCentre (e.addTrackButton);
    h.processor.session.loadFileIntoSlot (2, h.writeTrack ("third.wav", 0.2));
    shiftClickAdd (e);
    EXPECT_EQ (e.lanes.size(), 3u);
    EXPECT_EQ (e.getHeight(), 269);
    EXPECT_EQ (e.addTrackButton.flashTicks, 4);
    EXPECT_TRUE (h.processor.session.slots[2].loaded);
}

TEST (TrackControls, TheCountFieldOpensOverThePlusAndSetsTheNumberOfRows)
{
    EditorHarness h;
    auto& e = h.openEditor();
    gui::clickCentre (e.addTrackButton);

    // The "+" is painted beside the add button until the field opens over it.
    const auto plusArea = e.countFieldBounds.withTrimmedLeft (e.countFieldBounds.getWidth() / 4);
    // The editor's own painting, without its children.
    const auto inkIn = [&e, plusArea] {
        juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        {
            juce::Graphics g (image);
            e.paint (g);
        }
        int ink = 0;
        for (int y = plusArea.getY(); y < plusArea.getBottom(); ++y)
            for (int x = plusArea.getX(); x < plusArea.getRight(); ++x)
                ink += image.getPixelAt (x, y).getARGB() != qelLight[0].getARGB() ? 1 : 0;
        return ink;
    };
    EXPECT_GT (inkIn(), 0);
    openCountField (h);
    EXPECT_EQ (e.countEditor.getText(), "3");
    EXPECT_EQ (e.countEditor.getBounds(), e.countFieldBounds);
    EXPECT_EQ (inkIn(), 0);
    ASSERT_TRUE (closeCountFieldWith (h, juce::KeyPress::escapeKey));

    struct Case
    {
        const char* typed;
        size_t rows;
        int height;
    };
    const Case cases[] = { { "7", 7, 429 }, { "1", 2, 240 }, { "3", 3, 269 }, { "0", 2, 240 }, { "99", 10, 549 } };
    for (const auto& c : cases)
    {
        enterCount (h, c.typed);
        EXPECT_EQ (e.lanes.size(), c.rows) << c.typed;
        EXPECT_EQ (e.getHeight(), c.height) << c.typed;
        EXPECT_EQ (e.getWidth(), 739);
    }
}

TEST (TrackControls, AtTenRowsTheCountFieldStaysAndTakesRowsAway)
{
    EditorHarness h;
    h.loadTrack (0);
    auto& e = h.openEditor();
    h.addRowsUntil (10);
    ASSERT_FALSE (e.addTrackButton.isVisible());
    EXPECT_TRUE (e.getLocalBounds().contains (e.countFieldBounds));

    // No add button, but the field is there, showing the count, and opens.
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (image);
        e.paint (g);
    }
    int ink = 0;
    for (int y = e.countFieldBounds.getY(); y < e.countFieldBounds.getBottom(); ++y)
        for (int x = e.countFieldBounds.getX(); x < e.countFieldBounds.getRight(); ++x)
            ink += image.getPixelAt (x, y).getARGB() != qelLight[0].getARGB() ? 1 : 0;
    EXPECT_GT (ink, 0);

    openCountField (h);
    EXPECT_EQ (e.countEditor.getText(), "10");
    gui::typeText (e, "4");
    ASSERT_TRUE (closeCountFieldWith (h, juce::KeyPress::returnKey));
    EXPECT_EQ (e.lanes.size(), 4u);
    EXPECT_EQ (e.getHeight(), EditorLayout::heightFor (4, 1.0f));
    EXPECT_TRUE (e.addTrackButton.isVisible());
    EXPECT_TRUE (h.processor.session.slots[0].loaded);
}

TEST (TrackControls, CountFieldEscapeEmptyAndBadTextChangeNothingOrAreLimited)
{
    EditorHarness h;
    auto& e = h.openEditor();

    // Escape: nothing changes.
    openCountField (h);
    gui::typeText (e, "9");
    ASSERT_TRUE (closeCountFieldWith (h, juce::KeyPress::escapeKey));
    EXPECT_EQ (e.lanes.size(), 2u);

    // Empty: nothing changes.
    openCountField (h);
    gui::pressKey (e, juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_TRUE (e.countEditor.getText().isEmpty());
    ASSERT_TRUE (closeCountFieldWith (h, juce::KeyPress::returnKey));
    EXPECT_EQ (e.lanes.size(), 2u);

    // Letters are not taken; a long paste keeps its first two digits.
    enterCount (h, "a5-b");
    EXPECT_EQ (e.lanes.size(), 5u);
    openCountField (h);
    juce::SystemClipboard::copyTextToClipboard ("08123456789012345");
    gui::pressKey (e, juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (e.countEditor.getText(), "08");
    ASSERT_TRUE (closeCountFieldWith (h, juce::KeyPress::returnKey));
    EXPECT_EQ (e.lanes.size(), 8u);
}

TEST (TrackControls, ReturnThenTheFocusLossAppliesTheCountOnce)
{
    EditorHarness h;
    auto& e = h.openEditor();
    openCountField (h);
    gui::typeText (e, "4");
    gui::pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
    // A click on the background takes the focus while Return is still queued.
    clickEditorAt (e, { 5, 5 });
    gui::drainMessages();
    EXPECT_EQ (e.lanes.size(), 4u);
    EXPECT_FALSE (e.countEditor.isVisible());

    // A late focus loss finds the field closed and leaves a changed row count alone.
    shiftClickAdd (e);
    ASSERT_EQ (e.lanes.size(), 3u);
    e.countEditor.onFocusLost();
    e.countEditor.onReturnKey();
    EXPECT_EQ (e.lanes.size(), 3u);

    // Focus loss alone applies what was typed.
    openCountField (h);
    gui::typeText (e, "6");
    clickEditorAt (e, { 5, 5 });
    ASSERT_TRUE (gui::pumpUntil ([&e] { return ! e.countEditor.isVisible(); }, 2000));
    EXPECT_EQ (e.lanes.size(), 6u);
}

TEST (TrackControls, FiveRowsToThreeClearsTheTracksBelowHearsTheRowLeftAndNoMatchedGain)
{
    EditorHarness h;
    for (const auto slot : { 0, 3, 4 })
        h.loadTrack (slot, 1.0, slot == 0 ? 0.5 : 0.1);
    auto& e = h.openEditor();
    ASSERT_EQ (e.lanes.size(), 5u);
    h.tick();

    // A real match, then playing the track in row 4.
    gui::clickCentre (e.matchButton);
    ASSERT_TRUE (gui::pumpUntil ([&h] { return h.processor.session.analysisStatus.load() == Session::Done; },
                                 20000));
    // The status box covers the window's own controls until its hold ends.
    ASSERT_TRUE (gui::pumpUntil ([&e] { return ! e.statusOverlay.isVisible(); }, 5000));
    ASSERT_TRUE (h.processor.session.matchActive.load());
    ASSERT_TRUE (matchedGainsHeard (h.processor));
    h.processor.session.selectSlot (4);
    h.processor.session.play();

    enterCount (h, "3");
    EXPECT_EQ (e.lanes.size(), 3u);
    EXPECT_EQ (e.getHeight(), 269);
    EXPECT_FALSE (h.processor.session.slots[3].loaded);
    EXPECT_FALSE (h.processor.session.slots[4].loaded);
    EXPECT_TRUE (h.processor.session.slots[0].loaded);
    // The heard row went: the row left is heard from the same moment.
    EXPECT_TRUE (h.processor.session.playing.load());
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 0);
    EXPECT_FALSE (h.processor.session.matchValid.load());
    // The match shown off, and none of its gains heard.
    EXPECT_FALSE (h.processor.session.matchActive.load());
    EXPECT_FALSE (matchedGainsHeard (h.processor));
    EXPECT_EQ (h.processor.session.trackGains[0].load(), 1.0f);
    EXPECT_EQ (h.processor.session.trackGains[3].load(), 0.0f);

    // Removing only empty rows leaves the match alone.
    h.processor.session.matchValid = true;
    enterCount (h, "2");
    EXPECT_EQ (e.lanes.size(), 2u);
    EXPECT_TRUE (h.processor.session.matchValid.load());
}
