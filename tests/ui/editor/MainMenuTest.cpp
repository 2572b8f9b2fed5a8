#include "EditorHarness.h"
#include "ui/panels/SystemOpener.h"

#include <gtest/gtest.h>

namespace
{
juce::File prefsFile() { return QuillaneAudioProcessor().globalPrefsFile(); }

struct MenuEntry
{
    juce::String text;
    int id;
    bool enabled;
    bool ticked;
    bool operator== (const MenuEntry& o) const
    {
        return text == o.text && id == o.id && enabled == o.enabled && ticked == o.ticked;
    }
};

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
        if (item.subMenu != nullptr)
            for (const auto& sub : entriesOf (*item.subMenu))
                entries.push_back ({ "> " + sub.text, sub.id, sub.enabled, sub.ticked });
    }
    return entries;
}

/** The menu window on the desktop, if one is open. */
juce::Component* openMenuWindow (int depth = 0)
{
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
        SystemOpener::interceptForTests = nullptr;
        removePrefs();
    }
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
    juce::Component::SafePointer<juce::Component> openMenu (QuillaneAudioProcessorEditor& e)
    {
        gui::clickCentre (e.titleButton);
        gui::pumpUntil ([] { return openMenuWindow() != nullptr; }, 2000);
        return openMenuWindow();
    }

    /** A key on a menu window that is still open. */
    static ::testing::AssertionResult pressOn (juce::Component::SafePointer<juce::Component> window, int keyCode)
    {
        if (window == nullptr)
            return ::testing::AssertionFailure() << "the menu closed early";
        gui::pressKey (*window, juce::KeyPress (keyCode));
        return ::testing::AssertionSuccess();
    }

    /** Chooses an item of the open menu with the keyboard: down `steps` times
        over the enabled items, then return; the action arrives asynchronously. */
    void chooseWithKeys (QuillaneAudioProcessorEditor& e, int steps, int subMenuSteps = -1)
    {
        const auto window = openMenu (e);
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

    static std::unique_ptr<juce::XmlElement> savedPrefs() { return juce::parseXML (prefsFile()); }

    EditorHarness h;
};

// Keyboard steps to each item while Export is enabled (blind) and while it is not.
constexpr int resetSteps = 1;
constexpr int revealStepsBlind = 3, revealSteps = 2;
constexpr int playFromStartSteps = 3; // without blind
constexpr int themeSteps = 4;
constexpr int hideInfoSteps = 5;
constexpr int hideWaveformsSteps = 6;
constexpr int windowSizeSteps = 7;
constexpr int lastItemSteps = 8;
} // namespace

TEST_F (MainMenu, ItemsFollowTheProcessorsState)
{
    auto& e = h.openEditor();
    h.processor.session.playFromStart = true;
    h.processor.hideInfo = false;
    h.processor.hideWaveforms = true;
    const std::vector<MenuEntry> expected {
        { "Reset", 6, true, false },
        { "Export", 1, false, false },
        { "Reveal Exported Files", 3, true, false },
        { "Play from Start", -1, true, true },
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
    auto changed = expected;
    changed[1].enabled = true;
    changed[3].ticked = false;
    changed[4].text = "Light Mode";
    changed[5].ticked = true;
    changed[6].ticked = false;
    changed[9].ticked = false;
    changed[10].ticked = true;
    changed[13].text = "Update Available";
    EXPECT_EQ (entriesOf (e.buildMainMenu()), changed);
}

TEST_F (MainMenu, TogglesThroughThePopupSaveTheirPreferences)
{
    h.processor.saveGlobalPreferences();
    auto& e = h.openEditor();

    chooseWithKeys (e, hideWaveformsSteps);
    EXPECT_FALSE (h.processor.hideWaveforms);
    EXPECT_EQ (savedPrefs()->getStringAttribute ("uiShowWaveforms"), "1");

    chooseWithKeys (e, themeSteps);
    EXPECT_FALSE (h.processor.lightMode);
    EXPECT_EQ (qelCurrentTheme, &qelDark);
    EXPECT_EQ (savedPrefs()->getStringAttribute ("uiLightMode"), "0");

    e.infoOverlay.text = "shown";
    chooseWithKeys (e, hideInfoSteps);
    EXPECT_TRUE (h.processor.hideInfo);
    EXPECT_TRUE (e.infoOverlay.text.isEmpty());
    EXPECT_EQ (savedPrefs()->getStringAttribute ("uiHideInfo"), "1");

    chooseWithKeys (e, windowSizeSteps, 4);
    EXPECT_FLOAT_EQ (h.processor.zoom, 2.0f);
    EXPECT_EQ (e.getWidth(), 1478);
    EXPECT_EQ (e.getHeight(), 480);
    EXPECT_EQ (savedPrefs()->getDoubleAttribute ("uiZoom"), 2.0);

    // "Play from Start" is for this session only: the file is not written.
    const auto before = prefsFile().loadFileAsString();
    ASSERT_TRUE (prefsFile().deleteFile());
    chooseWithKeys (e, playFromStartSteps);
    EXPECT_FALSE (h.processor.session.playFromStart);
    EXPECT_FALSE (prefsFile().exists());
    EXPECT_TRUE (before.contains ("uiLightMode=\"0\""));

    // What was saved is what a new processor starts with.
    prefsFile().replaceWithText (before);
    QuillaneAudioProcessor next;
    EXPECT_FALSE (next.lightMode);
    EXPECT_FALSE (next.hideWaveforms);
    EXPECT_TRUE (next.hideInfo);
    EXPECT_FLOAT_EQ (next.zoom, 2.0f);
    EXPECT_TRUE (next.session.playFromStart);
}

TEST_F (MainMenu, ResetWithTenTracksLeavesTwoEmptyRows)
{
    for (int i = 0; i < 10; ++i)
        h.loadTrack (i, 0.3 + 0.05 * i);
    h.processor.zoom = 1.25f;
    h.processor.session.playFromStart = false;
    auto& e = h.openEditor();
    h.tick();
    ASSERT_EQ (e.lanes.size(), 10u);
    gui::clickCentre (e.blindButton);
    h.processor.session.exportName = "Demo";
    e.exportPanel.nameField.setText ("Demo", false);
    gui::clickCentre (e.playButton);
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
    EXPECT_EQ (h.processor.session.selectedSlot.load(), -1);
    EXPECT_TRUE (h.processor.session.exportName.isEmpty());
    EXPECT_TRUE (e.exportPanel.nameField.getText().isEmpty());
    ASSERT_EQ (e.lanes.size(), 2u);
    EXPECT_EQ (e.lanes[0]->row, 0);
    EXPECT_EQ (e.lanes[1]->row, 1);
    EXPECT_EQ (e.getWidth(), width);
    EXPECT_EQ (e.getHeight(), 300) << "two rows at 125%";
    EXPECT_FLOAT_EQ (h.processor.zoom, 1.25f);
    EXPECT_FALSE (h.processor.session.playFromStart);
    EXPECT_TRUE (e.addTrackButton.isVisible());
    h.tick();
    EXPECT_FALSE (e.lanes[0]->loaded);
    EXPECT_FALSE (prefsFile().exists()) << "Reset saves nothing";
}

TEST_F (MainMenu, ExportOpensOnlyWhileBlind)
{
    h.loadTrack (0);
    h.loadTrack (1);
    auto& e = h.openEditor();
    // Not blind: the keyboard skips the disabled item, and the handler refuses it.
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::exportItemId);
    EXPECT_FALSE (e.exportPanel.isVisible());
    chooseWithKeys (e, revealSteps);
    EXPECT_TRUE (e.decodePanel.isVisible()) << "the second enabled item";
    gui::clickCentre (e.decodePanel.closeButton);

    gui::clickCentre (e.blindButton);
    chooseWithKeys (e, 2);
    EXPECT_TRUE (e.exportPanel.isVisible());
    EXPECT_EQ (e.exportPanel.trackOrder, h.processor.session.blindOrder);
    gui::clickCentre (e.exportPanel.closeButton);
    chooseWithKeys (e, revealStepsBlind);
    EXPECT_TRUE (e.decodePanel.isVisible());
}

TEST_F (MainMenu, TheLastItemOpensTheSiteOrTheNotice)
{
    auto& e = h.openEditor();
    juce::StringArray opened;
    SystemOpener::interceptForTests = [&opened] (const juce::String& what) { opened.add (what); };
    h.processor.updateSiteAddress = "https://quillane.example";

    chooseWithKeys (e, lastItemSteps);
    EXPECT_EQ (opened, juce::StringArray ("https://quillane.example/"));
    EXPECT_FALSE (e.updatePanel.isVisible());

    h.processor.latestVersion = "1.0.7";
    chooseWithKeys (e, lastItemSteps);
    EXPECT_TRUE (e.updatePanel.isVisible());
    EXPECT_FALSE (e.updateNoticeShown) << "shown on request, not as the notice";
    EXPECT_EQ (opened.size(), 1);
}

TEST_F (MainMenu, AMouseClickOnAnItemChoosesIt)
{
    auto& e = h.openEditor();
    h.processor.hideWaveforms = true;
    const auto window = openMenu (e);
    ASSERT_NE (window, nullptr) << "the menu did not open";
    const auto openedAt = juce::Time::getMillisecondCounter();
    // Items stack from the top in menu order; "Hide Waveforms" is the seventh.
    juce::Array<juce::Component*> items;
    for (auto* child : window->getChildren())
        if (child->isVisible())
            items.add (child);
    ASSERT_EQ (items.size(), 9);
    auto* item = items[6];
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
