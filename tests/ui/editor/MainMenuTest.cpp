#include "EditorHarness.h"
#include "HostTransport.h"
#include "ui/editor/EditorLayout.h"
#include "engine/ResultsWriter.h"
#include "ui/panels/PanelFileChooser.h"
#include "ui/panels/SystemOpener.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
// Asks a throwaway processor for the path; the returned file is a value and outlives it.
juce::File prefsFile() { return QuillaneAudioProcessor().globalPrefsFile(); }

// The parts of a popup item worth comparing, copied out so that a whole menu can be checked
// against a table in one assertion.
struct MenuEntry
{
    juce::String text;
    // In the table below, 0 belongs to the parent of the sub-menu and -1 is shared by the toggles,
    // "Clear Loop" and the zoom entries, so those are told apart by their text alone.
    int id;
    bool enabled;
    bool ticked;
    bool operator== (const MenuEntry& o) const
    {
        return text == o.text && id == o.id && enabled == o.enabled && ticked == o.ticked;
    }
};

// Found by argument-dependent lookup when a comparison fails, so the message shows readable
// entries instead of raw bytes.
std::ostream& operator<< (std::ostream& os, const MenuEntry& e)
{
    return os << '"' << e.text << "\" id " << e.id << (e.enabled ? " enabled" : " disabled")
              << (e.ticked ? " ticked" : "");
}

/** The entries of a menu, sub-menu entries after theirs, indented by "> ". */
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked });
        // The recursion prefixes once per level, so an entry two levels down would read "> >
        // name".
        if (item.subMenu != nullptr)
            for (const auto& sub : entriesOf (*item.subMenu))
                entries.push_back ({ "> " + sub.text, sub.id, sub.enabled, sub.ticked });
    }
    return entries;
}

/** The menu window on the desktop, if one is open. */
juce::Component* openMenuWindow (int depth = 0)
{
    // Counts the visible menu windows passed so far. With a menu and its sub-menu open, depth 1
    // rejects the first (0 is not 1) and returns the second. The increment comes last in the
    // condition, so other windows do not count.
    int found = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isVisible() && found++ == depth)
            return c;
    return nullptr;
}

class MainMenu : public testing::Test
{
protected:
    void SetUp() override { removePrefs(); }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (menuClosed());
        // The hooks are static and hold lambdas that refer to a test's local variables, so they
        // must not stay installed once that test is over.
        SystemOpener::interceptForTests = nullptr;
        PanelFileChooser::answerForTests = nullptr;
        removePrefs();
    }
    // Deletes the folder two levels above the file with everything in it: for a/b/c.xml that is a.
    // If the path ever changes depth, what is deleted here changes too.
    static void removePrefs() { prefsFile().getParentDirectory().getParentDirectory().deleteRecursively(); }

    /** Waits until no menu window shows, then lets through what its closing
        queued (the chosen item's action comes asynchronously). */
    static bool menuClosed()
    {
        const auto closed = gui::pumpUntil ([] { return openMenuWindow() == nullptr; });
        gui::drainMessages();
        return closed;
    }

    /** Opens the menu with a click on the title, as the user does. A menu
        window deletes itself when it closes, hence the safe pointer. */
    juce::Component::SafePointer<juce::Component> openMenu (QuillaneAudioProcessorEditor& e, juce::Button* button = nullptr)
    {
        gui::clickCentre (button != nullptr ? *button : e.titleButton);
        gui::pumpUntil ([] { return openMenuWindow() != nullptr; }, 2000);
        return openMenuWindow();
    }

    /** A key on a menu window that is still open. */
    static ::testing::AssertionResult pressOn (juce::Component::SafePointer<juce::Component> window, int keyCode)
    {
        // A key can close the menu and delete its window, so the pointer is tested before each
        // key. Returning an assertion result lets the caller stop with the reason in the message.
        if (window == nullptr)
            return ::testing::AssertionFailure() << "the menu closed early";
        gui::pressKey (*window, juce::KeyPress (keyCode));
        return ::testing::AssertionSuccess();
    }

    /** Chooses an item of the open menu with the keyboard: down `steps` times
        over the enabled items, then return; the action arrives asynchronously. */
    void chooseWithKeys (QuillaneAudioProcessorEditor& e, int steps, int subMenuSteps = -1, juce::Button* button = nullptr)
    {
        const auto window = openMenu (e, button);
        ASSERT_NE (window, nullptr) << "the menu did not open";
        for (int i = 0; i < steps; ++i)
            ASSERT_TRUE (pressOn (window, juce::KeyPress::downKey));
        if (subMenuSteps >= 0)
        {
            ASSERT_TRUE (pressOn (window, juce::KeyPress::rightKey));
            gui::pumpUntil ([] { return openMenuWindow (1) != nullptr; }, 2000);
            const juce::Component::SafePointer<juce::Component> sub (openMenuWindow (1));
            ASSERT_NE (sub, nullptr);
            for (int i = 0; i < subMenuSteps; ++i)
                ASSERT_TRUE (pressOn (sub, juce::KeyPress::downKey));
            ASSERT_TRUE (pressOn (sub, juce::KeyPress::returnKey));
        }
        else
        {
            ASSERT_TRUE (pressOn (window, juce::KeyPress::returnKey));
        }
        EXPECT_TRUE (menuClosed()) << "the menu closes";
    }

    // Null when there is no file or it is not valid XML. Callers that use the result directly
    // count on a save having just taken place.
    static std::unique_ptr<juce::XmlElement> savedPrefs() { return juce::parseXML (prefsFile()); }

    // Constructed before SetUp runs, so the clean-up there comes too late for anything the harness
    // reads while it is built. The removal in TearDown is what clears the way for the next test's
    // harness.
    EditorHarness h;
};

// Keyboard steps to each item while Export is enabled (blind) and while it is not.
constexpr int resetSteps = 1;
// Export sits above Reveal. While blind the enabled items start Reset, Export, Reveal, which makes
// 3 steps; otherwise Export is skipped and it takes 2.
constexpr int revealStepsBlind = 3, revealSteps = 2;
// In a fresh session Undo, Export, ABX Test, Rate Tracks and Clear Loop are disabled and skipped.
// The enabled items then count Reset 1, Reveal 2, Results Folder 3, Play from Start 4, theme 5,
// Hide Info 6, Hide Waveforms 7, Window Size 8 and the last item 9. An item that becomes enabled
// higher up pushes those below it down by one step, and a new menu item shifts these numbers too.
constexpr int resultsFolderSteps = 3; // without blind and without two tracks
constexpr int playFromStartSteps = 4; // without blind
constexpr int themeSteps = 5;
constexpr int hideInfoSteps = 6;
constexpr int hideWaveformsSteps = 7;
constexpr int windowSizeSteps = 8;
constexpr int lastItemSteps = 9;
} // namespace

TEST_F (MainMenu, ItemsFollowTheProcessorsState)
{
    auto& e = h.openEditor();
    h.processor.session.playFromStart = true;
    h.processor.hideInfo = false;
    h.processor.hideWaveforms = true;
    const std::vector<MenuEntry> expected {
        { "Reset", 6, true, false },
        { "Undo", 7, false, false },
        { "Export", 1, false, false },
        { "Reveal Exported Files", 3, true, false },
        { "ABX Test...", 8, false, false },
        { "Rate Tracks", 9, false, false },
        { "Results Folder...", 10, true, false },
        { "Play from Start", -1, true, true },
        { "Follow Host Transport", -1, false, false }, // no host's transport here
        { "Row Offset: +0.000 s...", -1, false, false }, // only while following
        { "Clear Loop", -1, false, false },
        { "Dark Mode", 5, true, false },
        { "Hide Info View", -1, true, false },
        { "Hide Waveforms", -1, true, true },
        { "Window Size", 0, true, false },
        { "> 75%", -1, true, false },
        { "> 100%", -1, true, true },
        { "> 125%", -1, true, false },
        { "> 150%", -1, true, false },
        { "> 200%", -1, true, false },
        { "quillane.example", 4, true, false },
    };
    EXPECT_EQ (entriesOf (e.buildMainMenu()), expected);

    h.loadTrack (0);
    h.loadTrack (1);
    gui::clickCentre (e.blindButton);
    h.processor.session.playFromStart = false;
    h.processor.hideInfo = true;
    h.processor.hideWaveforms = false;
    h.processor.lightMode = false;
    h.processor.zoom = 1.25f;
    h.processor.latestVersion = "1.0.7";
    h.processor.session.setLoop (1000, 2000);
    h.processor.session.setFollowHost (true);
    auto changed = expected;
    changed[2].enabled = true;
    changed[4].enabled = true;
    changed[5].enabled = true;
    changed[10].enabled = true;
    changed[7].ticked = false;
    changed[8].enabled = true; // to switch it off again
    changed[8].ticked = true;
    changed[9].enabled = false; // blind: an offset would tell the tracks apart
    changed[11].text = "Light Mode";
    changed[12].ticked = true;
    changed[13].ticked = false;
    changed[16].ticked = false;
    changed[17].ticked = true;
    changed[20].text = "Update Available";
    EXPECT_EQ (entriesOf (e.buildMainMenu()), changed);
}

// Starts from the defaults: waveforms hidden, light theme, info view shown, 100%. Each choice is
// checked in the processor and then in the saved file.
TEST_F (MainMenu, TogglesThroughThePopupSaveTheirPreferences)
{
    h.processor.saveGlobalPreferences();
    auto& e = h.openEditor();

    chooseWithKeys (e, hideWaveformsSteps);
    EXPECT_FALSE (h.processor.hideWaveforms);
    // The file stores the opposite of the member: hideWaveforms false is saved as shown, "1". The
    // info view setting below is stored without this inversion.
    EXPECT_EQ (savedPrefs()->getStringAttribute ("uiShowWaveforms"), "1");

    chooseWithKeys (e, themeSteps);
    EXPECT_FALSE (h.processor.lightMode);
    EXPECT_EQ (qelCurrentTheme, &qelDark);
    EXPECT_EQ (savedPrefs()->getStringAttribute ("uiLightMode"), "0");

    // Put there by hand so that the empty text afterwards proves that hiding the view also clears
    // what it was showing.
    e.infoOverlay.text = "shown";
    chooseWithKeys (e, hideInfoSteps);
    EXPECT_TRUE (h.processor.hideInfo);
    EXPECT_TRUE (e.infoOverlay.text.isEmpty());
    EXPECT_EQ (savedPrefs()->getStringAttribute ("uiHideInfo"), "1");

    // Two rows are 240 high at 100%, hence 480 at 200%.
    chooseWithKeys (e, windowSizeSteps, 4);
    EXPECT_FLOAT_EQ (h.processor.zoom, 2.0f);
    EXPECT_EQ (e.getWidth(), 1478);
    EXPECT_EQ (e.getHeight(), 480);
    EXPECT_EQ (savedPrefs()->getDoubleAttribute ("uiZoom"), 2.0);

    // "Play from Start" is for this session only: the file is not written.
    const auto before = prefsFile().loadFileAsString();
    // With the file gone, a save would show up as the file coming back, even if it wrote the same
    // content. The text kept above is restored for the last part.
    ASSERT_TRUE (prefsFile().deleteFile());
    chooseWithKeys (e, playFromStartSteps);
    EXPECT_FALSE (h.processor.session.playFromStart);
    EXPECT_FALSE (prefsFile().exists());
    EXPECT_TRUE (before.contains ("uiLightMode=\"0\""));

    // What was saved is what a new processor starts with.
    prefsFile().replaceWithText (before);
    // The preferences are read during construction, so the file has to be back in place before
    // this line. playFromStart is not in it, and so begins as true although the other processor
    // has just switched it off.
    QuillaneAudioProcessor next;
    EXPECT_FALSE (next.lightMode);
    EXPECT_FALSE (next.hideWaveforms);
    EXPECT_TRUE (next.hideInfo);
    EXPECT_FLOAT_EQ (next.zoom, 2.0f);
    EXPECT_TRUE (next.session.playFromStart);
}

// Grown near the screen's corner, the Standalone's window moves back onto the
// screen whole, taking the menu, Match and Blind with it.
TEST_F (MainMenu, ALargerWindowSizeNearTheScreensCornerKeepsTheWholeWindowOnTheScreen)
{
    auto& e = h.openEditor();
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    // The part of the display left free by task bars and docks, which is where the window has to
    // end up.
    const auto area = display->userArea;
    ASSERT_GT (area.getWidth(), EditorLayout::widthFor (2.0f)) << "the display is too small for this test";
    // Leaves 20 pixels to the right and below, far less than the window gains at 200%, so it
    // cannot grow without moving.
    WindowAroundEditor w (e, { area.getRight() - e.getWidth() - 20, area.getBottom() - e.getHeight() - 20 });
    ASSERT_TRUE (area.contains (w.window.getScreenBounds()));

    chooseWithKeys (e, windowSizeSteps, 4);
    EXPECT_FLOAT_EQ (h.processor.zoom, 2.0f);
    EXPECT_EQ (e.getWidth(), EditorLayout::widthFor (2.0f));
    EXPECT_EQ (w.window.getScreenBounds(), e.getScreenBounds()) << "the window follows the editor";
    EXPECT_TRUE (area.contains (w.window.getScreenBounds())) << w.window.getScreenBounds().toString();
    for (auto* c : std::initializer_list<juce::Component*> { &e.titleButton, &e.matchButton, &e.blindButton })
        EXPECT_TRUE (area.contains (c->getScreenBounds())) << c->getScreenBounds().toString();

    // Back to 100%: the window shrinks where it now is.
    const auto grownAt = w.window.getScreenPosition();
    chooseWithKeys (e, windowSizeSteps, 1);
    EXPECT_EQ (e.getWidth(), EditorLayout::widthFor (1.0f));
    // Going back to 100% does not return the window to the corner it started from; it keeps the
    // position the growth gave it.
    EXPECT_EQ (w.window.getScreenPosition(), grownAt);
}

// Sets up as much state as Reset has to clear (tracks, blind order, transport, export name) next
// to what it must leave alone: zoom, window width and "Play from Start".
TEST_F (MainMenu, ResetWithTenTracksLeavesTwoEmptyRows)
{
    for (int i = 0; i < 10; ++i)
        h.loadTrack (i, 0.3 + 0.05 * i);
    // Set before the editor opens, so that the window starts at 125% and its width can be compared
    // across the reset.
    h.processor.zoom = 1.25f;
    h.processor.session.playFromStart = false;
    auto& e = h.openEditor();
    h.tick();
    ASSERT_EQ (e.lanes.size(), 10u);
    gui::clickCentre (e.blindButton);
    h.processor.session.exportName = "Demo";
    e.exportPanel.nameField.setText ("Demo", false);
    gui::clickCentre (e.playButton);
    // Playing, moving past the start and stopping gives the transport some use first, so the zeros
    // checked below are not read from a session that never played.
    h.processor.session.playPosition = 5000;
    gui::clickCentre (e.stopButton);
    const auto width = e.getWidth();

    chooseWithKeys (e, resetSteps);

    EXPECT_EQ (h.processor.session.countLoadedSlots(), 0);
    EXPECT_FALSE (h.processor.session.playing.load());
    EXPECT_FALSE (h.processor.session.blindMode);
    EXPECT_TRUE (h.processor.session.blindOrder.empty());
    EXPECT_EQ (h.processor.session.stopPosition.load(), 0);
    EXPECT_EQ (h.processor.session.playPosition.load(), 0);
    EXPECT_FALSE (h.processor.session.cueSet.load());
    // -1 stands for no selection.
    EXPECT_EQ (h.processor.session.selectedSlot.load(), -1);
    EXPECT_TRUE (h.processor.session.exportName.isEmpty());
    EXPECT_TRUE (e.exportPanel.nameField.getText().isEmpty());
    ASSERT_EQ (e.lanes.size(), 2u);
    EXPECT_EQ (e.lanes[0]->row, 0);
    EXPECT_EQ (e.lanes[1]->row, 1);
    EXPECT_EQ (e.getWidth(), width);
    // 240 for two rows at 100%, times 1.25.
    EXPECT_EQ (e.getHeight(), 300) << "two rows at 125%";
    EXPECT_FLOAT_EQ (h.processor.zoom, 1.25f);
    EXPECT_FALSE (h.processor.session.playFromStart);
    EXPECT_TRUE (e.addTrackButton.isVisible());
    h.tick();
    EXPECT_FALSE (e.lanes[0]->loaded);
    EXPECT_FALSE (prefsFile().exists()) << "Reset saves nothing";
}

// Export is guarded twice, by the disabled item and again in the handler, so the handler is also
// called directly with the item's id.
TEST_F (MainMenu, ExportOpensOnlyWhileBlind)
{
    h.loadTrack (0);
    h.loadTrack (1);
    auto& e = h.openEditor();
    // Not blind: the keyboard skips the disabled item, and the handler refuses it.
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::exportItemId);
    EXPECT_FALSE (e.exportPanel.isVisible());
    // Two steps reach Reveal only because Export is skipped. Were Export enabled, the same two
    // steps would open its panel, as they do below once blind mode is on.
    chooseWithKeys (e, revealSteps);
    EXPECT_TRUE (e.decodePanel.isVisible()) << "the second enabled item";
    gui::clickCentre (e.decodePanel.closeButton);

    gui::clickCentre (e.blindButton);
    chooseWithKeys (e, 2);
    EXPECT_TRUE (e.exportPanel.isVisible());
    gui::clickCentre (e.exportPanel.closeButton);
    chooseWithKeys (e, revealStepsBlind);
    EXPECT_TRUE (e.decodePanel.isVisible());
}

TEST_F (MainMenu, TheAbxTestOpensWithTwoTracksOverATallEnoughWindow)
{
    h.loadTrack (0);
    auto& e = h.openEditor();
    // Called directly because the keyboard would skip the disabled item and never try the
    // handler's own check.
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::abxItemId);
    EXPECT_FALSE (e.abxPanel.isVisible()) << "one track makes no pair";

    h.loadTrack (1);
    const auto height = e.getHeight();
    // Without blind mode the enabled items are Reset, Reveal and then ABX Test, so it is the third
    // step.
    chooseWithKeys (e, revealSteps + 1);
    ASSERT_TRUE (e.abxPanel.isVisible()) << "the item after Reveal";
    EXPECT_GE (e.getHeight(), QuillaneAudioProcessorEditor::minPanelHeight);
    EXPECT_EQ (e.abxPanel.getBounds(), e.getLocalBounds()) << "it covers the whole window";
    gui::clickCentre (e.abxPanel.closeButton);
    EXPECT_FALSE (e.abxPanel.isVisible());
    EXPECT_EQ (e.getHeight(), height) << "the window gives the height back";
}

TEST_F (MainMenu, TheLastItemOpensTheSiteOrTheNotice)
{
    auto& e = h.openEditor();
    juce::StringArray opened;
    // Records what would be opened instead of handing it to the system, so no browser starts
    // during the test.
    SystemOpener::interceptForTests = [&opened] (const juce::String& what) { opened.add (what); };
    h.processor.updateSiteAddress = "https://quillane.example";

    chooseWithKeys (e, lastItemSteps);
    // The address was set without a slash at the end and is opened with one.
    EXPECT_EQ (opened, juce::StringArray ("https://quillane.example/"));
    EXPECT_FALSE (e.updatePanel.isVisible());

    // A known newer version turns the same last item into the notice, so the step count stays at 9
    // and the list of opened addresses does not grow.
    h.processor.latestVersion = "1.0.7";
    chooseWithKeys (e, lastItemSteps);
    EXPECT_TRUE (e.updatePanel.isVisible());
    EXPECT_FALSE (e.updateNoticeShown) << "shown on request, not as the notice";
    EXPECT_EQ (opened.size(), 1);
}

// Goes through the dialog three times: cancelled, answered with a folder, and once more to see
// where it starts.
TEST_F (MainMenu, ResultsFolderChoosesWhereTheNextResultsFilesGo)
{
    struct Asked
    {
        juce::String title;
        int flags = 0;
        juce::File startIn;
    };
    std::vector<Asked> asked;
    juce::File answer;
    // The answer is captured by reference, so changing the variable later changes what the next
    // dialog returns. An empty file stands for a cancelled dialog.
    PanelFileChooser::answerForTests = [&] (const juce::String& title, const juce::String&, int flags,
                                            const juce::File& startIn) {
        asked.push_back ({ title, flags, startIn });
        return answer;
    };
    auto& e = h.openEditor();
    const auto defaultFolder = h.processor.resultsFolderInUse();
    ASSERT_FALSE (defaultFolder.exists()) << "made by the first results file";

    // Cancelled: nothing changes, nothing is saved.
    chooseWithKeys (e, resultsFolderSteps);
    ASSERT_TRUE (gui::pumpUntil ([&] { return asked.size() == 1; }));
    // Lets the empty answer take effect first; otherwise the checks that nothing changed could
    // pass simply because they ran too early.
    gui::drainMessages();
    EXPECT_EQ (asked[0].title, QuillaneAudioProcessorEditor::resultsFolderDialogTitle);
    EXPECT_NE (asked[0].flags & juce::FileBrowserComponent::canSelectDirectories, 0);
    EXPECT_EQ (asked[0].flags & juce::FileBrowserComponent::canSelectFiles, 0);
    EXPECT_TRUE (asked[0].startIn.isDirectory());
    // The default folder does not exist yet, so the dialog has to start in an existing folder
    // above it.
    EXPECT_TRUE (defaultFolder.isAChildOf (asked[0].startIn)) << asked[0].startIn.getFullPathName();
    EXPECT_TRUE (h.processor.resultsFolder.isEmpty());
    EXPECT_FALSE (prefsFile().exists());
    EXPECT_TRUE (e.infoOverlay.text.isEmpty());

    // Chosen: both tests write there, the line says so and the choice is kept.
    answer = h.temp.file ("elsewhere");
    ASSERT_TRUE (answer.createDirectory());
    chooseWithKeys (e, resultsFolderSteps);
    ASSERT_TRUE (gui::pumpUntil ([&] { return h.processor.resultsFolder.isNotEmpty(); }));
    EXPECT_EQ (h.processor.resultsFolderInUse(), answer);
    // The ABX test holds a folder path of its own, which has to follow the choice or its results
    // would go somewhere else.
    EXPECT_EQ (h.processor.abx.resultsFolder, answer.getFullPathName());
    EXPECT_EQ (e.infoOverlay.text, "Results files go to " + answer.getFullPathName());
    const auto prefs = savedPrefs();
    ASSERT_NE (prefs, nullptr);
    EXPECT_EQ (prefs->getStringAttribute ("resultsFolder"), answer.getFullPathName());
    // A new processor, built after the save, takes the folder from the preferences.
    EXPECT_EQ (QuillaneAudioProcessor().resultsFolderInUse(), answer);

    h.loadTrack (0);
    h.loadTrack (1);
    std::vector<juce::File> files;
    h.processor.writeResults (ResultsWriter::contextOf (h.processor.session, files), files,
                              [] (const ResultsLog::Context& c) { return ResultsLog::ratingsText (c, {}); }, "ratings");
    // The window takes the finished writer and says where its file went.
    ASSERT_TRUE (gui::pumpUntil ([&] { return e.infoOverlay.text.startsWith ("Results written to "); }, 20000))
        << e.infoOverlay.text;
    const auto written = answer.findChildFiles (juce::File::findFiles, false, "Quillane ratings *.txt");
    ASSERT_EQ (written.size(), 1);
    EXPECT_EQ (e.infoOverlay.text, "Results written to " + written[0].getFullPathName());
    EXPECT_FALSE (defaultFolder.exists());

    // The next dialog opens where the results go now ("ABX Test..." is on
    // with two tracks, one step more).
    chooseWithKeys (e, resultsFolderSteps + 1);
    // Three by now: the cancelled dialog, the answered one and this one. The steps are Reset,
    // Reveal, ABX Test, Results Folder.
    ASSERT_TRUE (gui::pumpUntil ([&] { return asked.size() == 3; }));
    EXPECT_EQ (asked[2].startIn, answer);
}

TEST_F (MainMenu, AMouseClickOnAnItemChoosesIt)
{
    auto& e = h.openEditor();
    h.processor.hideWaveforms = true;
    const auto window = openMenu (e);
    ASSERT_NE (window, nullptr) << "the menu did not open";
    const auto openedAt = juce::Time::getMillisecondCounter();
    // Items stack from the top in menu order; "Hide Waveforms" is the fourteenth.
    juce::Array<juce::Component*> items;
    for (auto* child : window->getChildren())
        if (child->isVisible())
            items.add (child);
    ASSERT_EQ (items.size(), 16);
    auto* item = items[13];
    const auto centre = window->getLocalPoint (item, item->getLocalBounds().getCentre());

    // The pointer comes to the item as a hand moves it. A menu ignores a
    // release until it is a quarter second old (one may end the opening
    // click); it was made before openedAt.
    gui::movePointerTo (*window, centre);
    gui::mouseEvent (*window, centre, {}, gui::nextEventTime());
    ASSERT_TRUE (gui::pumpUntil ([openedAt] { return juce::Time::getMillisecondCounter() > openedAt + 250; }));
    ASSERT_NE (window, nullptr) << "the menu closed before the click";

    // The platform layer keeps the button state the menu polls; events sent
    // straight to the window's peer have to set it as the X11 layer does.
    const auto time = gui::nextEventTime();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    gui::mouseEvent (*window, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), time);
    gui::drainMessages();
    juce::ModifierKeys::currentModifiers = {};
    ASSERT_NE (window, nullptr) << "the menu closed on the press";
    gui::mouseEvent (*window, centre, {}, time + 80);

    EXPECT_TRUE (menuClosed());
    EXPECT_FALSE (h.processor.hideWaveforms);
    const auto prefs = savedPrefs();
    ASSERT_NE (prefs, nullptr);
    EXPECT_EQ (prefs->getStringAttribute ("uiShowWaveforms"), "1");
}

namespace
{
/** Everything a listener could lose: each slot's track (its very buffers)
    and grade, the rows, the selection, the match and the blind order. */
struct WholeSessionState
{
    // A field added here also has to go into both ties below and into the constructor's list.
    struct Track
    {
        bool loaded = false;
        juce::String name;
        juce::File file;
        // The address of the first channel, which is compared but never read through. A track
        // loaded again with the same sound would sit in another buffer and count as different.
        const float* audio = nullptr;
        int samples = 0;
        std::vector<float> peaks;
        double lufs = 0.0, truePeak = 0.0, matchGainDb = 0.0;
        float gain = 0.0f;
        bool operator== (const Track& o) const
        {
            // The levels are compared exactly: undo is expected to put the stored values back, not
            // to calculate them anew.
            return std::tie (loaded, name, file, audio, samples, peaks, lufs, truePeak, matchGainDb, gain)
                   == std::tie (o.loaded, o.name, o.file, o.audio, o.samples, o.peaks, o.lufs, o.truePeak, o.matchGainDb,
                                o.gain);
        }
    };

    // Needs an open editor, since the number of rows is taken from its lanes.
    explicit WholeSessionState (const EditorHarness& h)
    {
        const auto& s = h.processor.session;
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            const auto& slot = s.slots[i];
            // Filled by position, so the order has to match the declarations in Track. A slot
            // without channels has no pointer to read and gets null.
            tracks[i] = { slot.loaded,
                          slot.fileName,
                          slot.sourceFile,
                          slot.buffer.getNumChannels() > 0 ? slot.buffer.getReadPointer (0) : nullptr,
                          slot.buffer.getNumSamples(),
                          slot.peaks,
                          slot.lufs.load(),
                          slot.truePeakDb.load(),
                          slot.matchGainDb.load(),
                          s.trackGains[i].load() };
            grades[i] = s.ratings.entry ((int) i);
        }
        rows = (int) h.editor->lanes.size();
        selected = s.selectedSlot.load();
        match = { s.matchValid.load(), s.matchActive.load(), s.analysisStatus.load() };
        levels = { s.masterGain.load(), s.gainCeiling.load(), s.storedGainCeiling.load() };
        matchedLufs = s.matchedLufs.load();
        blind = s.blindMode;
        order = s.blindOrder;
        exportName = s.exportName;
        loop = s.getLoop();
    }

    std::array<Track, 10> tracks;
    std::array<RatingSheet::Entry, 10> grades;
    int rows = 0;
    int selected = -1;
    // Match valid, match active, analysis status. The undo test picks these out by index.
    std::tuple<bool, bool, int> match;
    // Master gain, gain ceiling, stored gain ceiling, in that order.
    std::tuple<float, float, float> levels;
    double matchedLufs = 0.0;
    bool blind = false;
    std::vector<int> order;
    juce::String exportName;
    LoopRegion::Bounds loop;
};

// Goes on after a difference, so that one failed undo reports everything it left out.
void expectSameState (const WholeSessionState& a, const WholeSessionState& b)
{
    for (size_t i = 0; i < a.tracks.size(); ++i)
        EXPECT_TRUE (a.tracks[i] == b.tracks[i]) << "slot " << i << ": " << a.tracks[i].name << " / "
                                                 << b.tracks[i].name;
    // An ungraded slot prints as -1.
    for (size_t i = 0; i < a.grades.size(); ++i)
        EXPECT_TRUE (a.grades[i] == b.grades[i]) << "slot " << i << ": grade " << a.grades[i].score.value_or (-1)
                                                 << " / " << b.grades[i].score.value_or (-1);
    EXPECT_EQ (a.rows, b.rows);
    EXPECT_EQ (a.selected, b.selected);
    EXPECT_EQ (a.match, b.match);
    EXPECT_EQ (a.levels, b.levels);
    EXPECT_EQ (a.matchedLufs, b.matchedLufs);
    EXPECT_EQ (a.blind, b.blind);
    EXPECT_EQ (a.order, b.order);
    EXPECT_EQ (a.exportName, b.exportName);
    EXPECT_EQ (a.loop.start, b.loop.start);
    EXPECT_EQ (a.loop.end, b.loop.end);
}

const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
} // namespace

// Each action that removes tracks, through the window, then undone from the
// menu or with Ctrl/Cmd+Z: the session comes back whole, its tracks' very
// buffers (the files are gone by then, so nothing is read again).
TEST_F (MainMenu, UndoBringsBackWhatAClearFewerRowsOrAResetTookAway)
{
    enum class Action
    {
        clearRowC,
        sevenRowsToOne,
        reset
    };
    struct Case
    {
        const char* name;
        Action action;
        bool blind;
        bool undoWithKey;
    };
    const Case cases[] = {
        { "clear, Ctrl+Z", Action::clearRowC, false, true },
        { "clear, menu", Action::clearRowC, false, false },
        { "seven rows to one, Ctrl+Z", Action::sevenRowsToOne, true, true },
        { "seven rows to one, menu", Action::sevenRowsToOne, true, false },
        { "reset, Ctrl+Z", Action::reset, true, true },
        { "reset, menu", Action::reset, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new harness for each case, as tracks, loop and undo state from one case would spoil
        // the next. The fixture's own harness stays unused here.
        EditorHarness harness;
        // Tracks in rows A, C and D of seven, matched to a typed target.
        harness.loadTrack (0, 0.5, 0.5);
        harness.loadTrack (2, 0.7, 0.2);
        // The longest track: 0.9 seconds are the 43200 samples at which the loop set below ends.
        harness.loadTrack (3, 0.9, 0.1);
        auto& e = harness.openEditor();
        harness.tick();
        // A track in the fourth slot already gives four rows, and three clicks make seven.
        for (int i = 0; i < 3; ++i)
            gui::clickCentre (e.addTrackButton);
        ASSERT_EQ (e.lanes.size(), 7u);
        ASSERT_TRUE (harness.runMatchFromButton());
        // Waits one tick longer than the status stays up after a job, so that it is gone before
        // the read-out is clicked.
        harness.tick (QuillaneAudioProcessorEditor::statusHoldTicksAfterJob + 1);
        gui::click (e, e.lufsFieldBounds.getCentre());
        ASSERT_TRUE (e.lufsEditor.isVisible());
        // Has to lie below the matched level. A target at or above it would be held at the
        // ceiling, leaving the master gain equal to it, and the assertion on the two levels
        // further down would fail.
        gui::typeText (e, "-20");
        gui::pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (gui::pumpUntil ([&e] { return ! e.lufsEditor.isVisible(); }, 2000));
        // Blind on shuffles; off again keeps the order with the names shown.
        gui::clickCentre (e.blindButton);
        if (! c.blind)
            gui::clickCentre (e.blindButton);
        harness.processor.session.exportName = "Demo";
        // A loop to the end of the longest track, which a clear of it cuts.
        harness.processor.session.setLoop (12000, 43200);
        gui::clickCentre (*e.lanes[3]);
        harness.tick();
        // Grades of a rating session, which the action takes with the tracks.
        for (int slot : { 0, 2, 3 })
        {
            // Different for each slot (40, 42, 43), so grades that came back on the wrong slot
            // would be noticed.
            harness.processor.session.ratings.setScore (slot, 40 + slot);
            harness.processor.session.ratings.setNote (slot, "take " + juce::String (slot));
        }
        for (int slot : { 0, 2, 3 })
            ASSERT_TRUE (harness.temp.file ("slot" + juce::String (slot) + ".wav").deleteFile());

        // Taken last, when the setup is complete. What changes after this line has to be undone.
        const WholeSessionState before (harness);
        // Goes through slotFor because after the shuffle the fourth row need not show slot 3.
        ASSERT_EQ (before.selected, e.slotFor (3));
        ASSERT_TRUE (std::get<1> (before.match));
        ASSERT_NE (std::get<0> (before.levels), std::get<1> (before.levels)) << "a target of its own";

        switch (c.action)
        {
            case Action::clearRowC:
            {
                auto& lane = *e.lanes[2];
                gui::click (lane, lane.clearArea.getCentre());
                EXPECT_FALSE (harness.processor.session.slots[(size_t) e.slotFor (2)].loaded);
                break;
            }
            case Action::sevenRowsToOne:
                gui::click (e, e.countFieldBounds.getCentre());
                ASSERT_TRUE (e.countEditor.isVisible());
                gui::typeText (e, "1");
                gui::pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
                ASSERT_TRUE (gui::pumpUntil ([&e] { return ! e.countEditor.isVisible(); }, 2000));
                EXPECT_EQ (e.lanes.size(), 2u) << "one is read as the fewest rows, two";
                break;
            case Action::reset:
                chooseWithKeys (e, resetSteps);
                EXPECT_EQ (harness.processor.session.countLoadedSlots(), 0);
                break;
        }
        harness.tick();
        // Guards the comparison below, which would also pass if the action had removed nothing.
        EXPECT_LT (harness.processor.session.countLoadedSlots(), 3) << "the action took something";

        if (c.undoWithKey)
            EXPECT_TRUE (gui::pressKey (e, undoKey));
        else
            chooseWithKeys (e, 2); // "Undo", after "Reset"; "Export" is off unless blind
        harness.tick();
        expectSameState (WholeSessionState (harness), before);
        EXPECT_EQ (e.getHeight(), EditorLayout::heightFor (7, harness.processor.zoom));
        // The field was never filled by hand in this test, so its text has to come from the
        // restored session.
        EXPECT_EQ (e.exportPanel.nameField.getText(), "Demo");

        // Undone, and heard: the selected row plays its track again.
        harness.processor.session.play();
        // The snapshot compares buffers but not playback; this shows that the restored track also
        // reaches the output.
        const auto out = harness.render (4096);
        EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.01f);

        // One level: nothing left to undo.
        EXPECT_FALSE (gui::pressKey (e, undoKey));
        // Still equal after playing, because the snapshot does not hold the playing state or the
        // position.
        expectSameState (WholeSessionState (harness), before);
    }
}

// The listener saw which name was behind which letter once blind mode went
// off: undoing what was done while blind must not hide the names again
// behind those same letters.
TEST_F (MainMenu, UndoAfterTheNamesWereShownBringsTheTracksBackWithBlindModeOff)
{
    EditorHarness harness;
    for (int slot = 0; slot < 4; ++slot)
        harness.loadTrack (slot, 0.5 + 0.1 * slot, 0.2);
    auto& e = harness.openEditor();
    harness.tick();
    gui::clickCentre (e.blindButton);
    ASSERT_TRUE (harness.processor.session.blindMode);

    // Fewer rows while blind: two tracks go.
    gui::click (e, e.countFieldBounds.getCentre());
    // Two of the four rows stay, and the tracks in the other two are what undo has to bring back.
    ASSERT_TRUE (e.countEditor.isVisible());
    gui::typeText (e, "2");
    gui::pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (gui::pumpUntil ([&e] { return ! e.countEditor.isVisible(); }, 2000));
    harness.tick();
    ASSERT_EQ (harness.processor.session.countLoadedSlots(), 2);
    ASSERT_TRUE (harness.processor.session.blindMode);

    gui::clickCentre (e.blindButton); // the names show
    ASSERT_FALSE (harness.processor.session.blindMode);
    // Switching blind mode off is not an undo step of its own and does not drop the earlier one:
    // this key still brings back the removed tracks, though not the blind mode they were removed
    // in.
    EXPECT_TRUE (gui::pressKey (e, undoKey));
    harness.tick();
    EXPECT_EQ (harness.processor.session.countLoadedSlots(), 4);
    EXPECT_FALSE (harness.processor.session.blindMode);
    EXPECT_EQ (e.infoOverlay.text, "Undone with blind mode off: the names were shown since.");
    for (size_t row = 0; row < e.lanes.size(); ++row)
        EXPECT_FALSE (e.lanes[row]->blind) << row;
}

// Keyboard steps in the monitoring menu: the eight ways of listening, then the splits.
constexpr int sideSteps = 3, midBandSteps = 7, lowSplitSteps = 9, highSplitSteps = 10;

TEST_F (MainMenu, TheMonitoringButtonSetsHowEveryRowIsHeardShowsItAndTheProjectKeepsIt)
{
    auto& e = h.openWithTracks (2);
    EXPECT_EQ (e.monitorButton.getButtonText(), "Stereo");
    EXPECT_TRUE (e.monitorButton.isShowing());

    chooseWithKeys (e, sideSteps, -1, &e.monitorButton);
    EXPECT_EQ (h.processor.session.getMonitorMode(), MonitorMode::Mode::side);
    h.tick();
    EXPECT_EQ (e.monitorButton.getButtonText(), "Side");

    // The low split down to 80 Hz (the first choice, highlighted as the sub-menu opens), then the mid band.
    chooseWithKeys (e, lowSplitSteps, 0, &e.monitorButton);
    EXPECT_EQ (h.processor.session.monitorSplits.load().lowHz, 80.0f);
    chooseWithKeys (e, midBandSteps, -1, &e.monitorButton);
    h.tick();
    EXPECT_EQ (e.monitorButton.getButtonText(), "Mid 80 Hz - 2.5 kHz");

    // Splits closer than an octave are offered disabled: with the low split
    // at 1 kHz, the high one starts at 2 kHz.
    ASSERT_TRUE (h.processor.session.setMonitorSplits (1000.0f, 5000.0f));
    const auto entries = entriesOf (e.buildMonitorMenu());
    for (const auto& [text, enabled] : { std::pair { "> 1.25 kHz", false }, std::pair { "> 1.6 kHz", false },
                                         std::pair { "> 2 kHz", true }, std::pair { "> 10 kHz", true } })
    {
        const auto found = std::find_if (entries.begin(), entries.end(), [t = juce::String (text)] (const auto& entry) {
            return entry.text == t && entry.id != 0;
        });
        ASSERT_NE (found, entries.end()) << text;
        EXPECT_EQ (found->enabled, enabled) << text;
    }
    chooseWithKeys (e, highSplitSteps, 0, &e.monitorButton); // the first enabled, 2 kHz, is highlighted
    EXPECT_EQ (h.processor.session.monitorSplits.load().highHz, 2000.0f);

    // What the host saves brings it back.
    juce::MemoryBlock saved;
    h.processor.getStateInformation (saved);
    const auto state = SessionState::fromBytes (saved.getData(), saved.getSize());
    ASSERT_TRUE (state.has_value());
    EXPECT_EQ (state->monitorMode, MonitorMode::Mode::mid);
    EXPECT_EQ (state->monitorSplits.lowHz, 1000.0f);
    EXPECT_EQ (state->monitorSplits.highHz, 2000.0f);

    // Blind, the button says the same: it is no track's.
    gui::clickCentre (e.blindButton);
    h.tick();
    EXPECT_EQ (e.monitorButton.getButtonText(), "Mid 1 kHz - 2 kHz");
}

TEST_F (MainMenu, FollowHostTransportIsOfferedWithAHostsTransportAndThenTheHostPlays)
{
    auto& e = h.openWithTracks (2, 2.0);
    ASSERT_FALSE (h.processor.session.hostGivesTransport.load());
    HostTransport host;
    h.processor.setPlayHead (&host);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    h.processor.processBlock (block, midi);
    ASSERT_TRUE (h.processor.session.hostGivesTransport.load());

    // Now enabled, with two tracks (ABX Test... enabled too) it is the sixth item the keys reach.
    constexpr int followSteps = playFromStartSteps + 2;
    chooseWithKeys (e, followSteps);
    EXPECT_TRUE (h.processor.session.isFollowingHost());
    EXPECT_TRUE (e.infoOverlay.text.contains ("Following the host's transport")) << e.infoOverlay.text;

    // The window's Play says where to play; the host's roll plays.
    gui::clickCentre (e.playButton);
    EXPECT_FALSE (h.processor.session.playing.load());
    EXPECT_TRUE (e.infoOverlay.text.contains ("play and stop in the host")) << e.infoOverlay.text;
    host.rolling = true;
    host.time = 24000;
    h.processor.processBlock (block, midi);
    EXPECT_TRUE (h.processor.session.playing.load());
    EXPECT_EQ (h.processor.session.playPosition.load(), 24512);

    // Row B's file placed 1.5 s into the host's timeline, typed as a person would.
    h.processor.session.selectSlot (1);
    const auto typeOffset = [&] (const juce::String& text) {
        chooseWithKeys (e, followSteps + 1);
        ASSERT_TRUE (e.offsetEditor.isVisible());
        ASSERT_TRUE (e.offsetEditor.hasKeyboardFocus (false));
        gui::typeText (e.offsetEditor, text);
        EXPECT_EQ (e.offsetEditor.getText(), text);
        gui::pressKey (e.offsetEditor, juce::KeyPress (juce::KeyPress::returnKey));
        // The field hands its Return on through the message queue.
        EXPECT_TRUE (gui::pumpUntil ([&e] { return ! e.offsetEditor.isVisible(); }, 2000)) << text;
    };
    typeOffset ("1,5 s");
    EXPECT_EQ (h.processor.session.hostOffsets[1].load(), 72000);
    EXPECT_TRUE (e.infoOverlay.text.contains ("Row B starts at +1.500 s")) << e.infoOverlay.text;
    for (const auto* refused : { "soon", "4000", "1e1" })
    {
        typeOffset (refused);
        EXPECT_EQ (h.processor.session.hostOffsets[1].load(), 72000) << refused;
        EXPECT_TRUE (e.infoOverlay.text.contains ("Row B's offset stays +1.500 s")) << e.infoOverlay.text;
    }
    EXPECT_EQ (h.processor.session.hostOffsets[0].load(), 0);

    juce::MemoryBlock saved;
    h.processor.getStateInformation (saved);
    const auto state = SessionState::fromBytes (saved.getData(), saved.getSize());
    ASSERT_TRUE (state.has_value());
    EXPECT_TRUE (state->followHost);
    ASSERT_TRUE (state->slots[1].has_value());
    EXPECT_EQ (state->slots[1]->hostOffsetSeconds, 1.5);

    // Off again through the menu.
    chooseWithKeys (e, followSteps);
    EXPECT_FALSE (h.processor.session.isFollowingHost());
    h.processor.setPlayHead (nullptr);
}
