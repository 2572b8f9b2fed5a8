/*
 * Runs the processor's update check against a VersionServer and follows the reply from the
 * request's thread, through a posted message, into latestVersion and updateAvailable, and on to
 * the editor's update panel. A test chooses the server's behaviour by the case name in
 * updateSiteAddress, which has to be set before the check starts, and opening an editor is enough
 * to start it. Two tests skip the request by setting updateCheckStarted first. All tests share one
 * preferences file, so they must not run at the same time.
 */
#include "EditorHarness.h"
#include "ui/panels/SystemOpener.h"
#include "VersionServer.h"

#include <gtest/gtest.h>

namespace
{
// Asks a short-lived processor for the path, so the tests look at the same file the processor
// itself uses.
juce::File prefsFile() { return QuillaneAudioProcessor().globalPrefsFile(); }

/** Each test starts without preferences and removes what it wrote. */
class UpdateCheckWithServer : public testing::Test
{
protected:
    void SetUp() override
    {
        // An updateSeen left by an earlier run would keep the notice for that version from
        // showing.
        removePrefs();
        ASSERT_TRUE (server.isRunning());
    }
    void TearDown() override
    {
        // The hook is static and the download test's lambda refers to a local array, so it must
        // not stay set after that test.
        SystemOpener::interceptForTests = nullptr;
        removePrefs();
    }
    // Deletes the whole folder two levels above the file, which also removes the folder one test
    // puts in the file's place.
    static void removePrefs() { prefsFile().getParentDirectory().getParentDirectory().deleteRecursively(); }

    /** Lets the request end and its posted result arrive. */
    static bool waitForCheck (QuillaneAudioProcessor& p, int maxWaitMs = 15000)
    {
        // The reply is posted before the request's thread ends.
        const auto ended = gui::pumpUntil (
            [&p] { return p.updateCheck != nullptr && p.updateCheck->hasFinished(); }, maxWaitMs);
        // The thread's end means the message is queued, not handled. Draining delivers it, so
        // callers can read the result as soon as this returns.
        gui::drainMessages();
        return ended;
    }

    // As a member, the server is built anew for each test before SetUp and outlives the processors
    // made in the test's body.
    VersionServer server { QUILLANE_VERSION_SERVER, QUILLANE_VERSION };
};
} // namespace

TEST_F (UpdateCheckWithServer, OnlyANewerShortVersionTextIsTaken)
{
    const struct
    {
        juce::String caseName;
        // The expected latestVersion. Empty means the reply is turned down and updateAvailable
        // stays false.
        juce::String latest;
    } cases[] = {
        { "newer", "99.0.7" }, { "minor", "99.1" }, { "spaced", "99.0.7" }, { "same", "" },  { "older", "" },
        { "vprefix", "" },   { "long", "" },      { "empty", "" },       { "notfound", "" }, { "huge", "" },
        { "refused", "" },
    };
    for (const auto& c : cases)
    {
        // A fresh processor for each case, because a processor checks only once.
        QuillaneAudioProcessor p;
        p.updateSiteAddress = c.caseName == "refused" ? VersionServer::refusedAddress() : server.address (c.caseName);
        p.checkForUpdate();
        ASSERT_TRUE (waitForCheck (p)) << c.caseName;
        EXPECT_EQ (p.latestVersion, c.latest) << c.caseName;
        EXPECT_EQ (p.updateAvailable.load(), c.latest.isNotEmpty()) << c.caseName;

        // Once per processor: later calls ask nothing.
        auto* first = p.updateCheck.get();
        p.checkForUpdate();
        EXPECT_EQ (p.updateCheck.get(), first);
    }
}

TEST_F (UpdateCheckWithServer, ASilentServerIsGivenUpAndDoesNotHoldTheProcessor)
{
    {
        QuillaneAudioProcessor p;
        p.updateSiteAddress = server.address ("silent");
        p.checkForUpdate();
        // The connection time-out ends the wait; the generous limit only guards against a hang.
        const auto start = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (waitForCheck (p, 20000));
        std::cout << "a silent server was given up after " << juce::Time::getMillisecondCounter() - start << " ms\n";
        EXPECT_TRUE (p.latestVersion.isEmpty());
        EXPECT_FALSE (p.updateAvailable.load());
    }

    // The first block has already asked for this case, so the wait below needs a count above this
    // one.
    const auto asked = server.requestsReceived ("silent");
    auto p = std::make_unique<QuillaneAudioProcessor>();
    p->updateSiteAddress = server.address ("silent");
    p->checkForUpdate();
    // Makes sure the processor is destroyed in the middle of a request, not before its thread has
    // reached the server.
    ASSERT_TRUE (gui::pumpUntil ([&] { return server.requestsReceived ("silent") > asked; }, 10000));
    ASSERT_FALSE (p->updateCheck->hasFinished()) << "the request is still waiting for the server";
    const auto start = juce::Time::getMillisecondCounter();
    p.reset(); // cancels the request and joins its thread
    std::cout << "a processor waiting for a silent server was destroyed in "
              << juce::Time::getMillisecondCounter() - start << " ms\n";
    gui::drainMessages(); // a late result would arrive here and find no processor
}

// Three harnesses live one after another, linked only by the preferences file: the first one's
// close writes updateSeen and the later ones read it.
TEST_F (UpdateCheckWithServer, IsShownOnceThenRememberedAcrossProcessors)
{
    {
        EditorHarness h;
        h.processor.updateSiteAddress = server.address ("newer");
        auto& e = h.openEditor();
        // Pumping messages is enough to bring both the reply and the panel; h.tick() is not needed
        // here.
        ASSERT_TRUE (gui::pumpUntil ([&e] { return e.updatePanel.isVisible(); }, 15000));
        EXPECT_TRUE (e.updateNoticeShown);
        EXPECT_EQ (h.processor.latestVersion, "99.0.7");

        // The menu's last entry now names the update.
        const auto menu = e.buildMainMenu();
        juce::String lastLabel;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            lastLabel = it.getItem().text;
        EXPECT_EQ (lastLabel, "Update Available");

        // "Download" opens the download page and leaves the notice up.
        juce::StringArray opened;
        SystemOpener::interceptForTests = [&opened] (const juce::String& what) { opened.add (what); };
        gui::clickCentre (e.updatePanel.downloadButton);
        // Comparing with a one-item array also shows that the click opened nothing else.
        EXPECT_EQ (opened, juce::StringArray (server.address ("newer") + "/download.html"));
        EXPECT_TRUE (e.updatePanel.isVisible());
        EXPECT_TRUE (h.processor.updateAvailable.load());

        // Closing is what marks the version as seen, not downloading: it clears updateAvailable
        // and saves 99.0.7.
        gui::clickCentre (e.updatePanel.closeButton);
        EXPECT_FALSE (e.updatePanel.isVisible());
        EXPECT_FALSE (h.processor.updateAvailable.load());
        const auto xml = juce::parseXML (prefsFile());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("updateSeen"), "99.0.7");

        h.tick (5);
        EXPECT_FALSE (e.updatePanel.isVisible()) << "one notice per version";
    }
    {
        // A new processor reads what was seen: 99.0.7 is known but not shown.
        EditorHarness h;
        EXPECT_EQ (h.processor.updateSeen, "99.0.7");
        h.processor.updateSiteAddress = server.address ("newer");
        auto& e = h.openEditor();
        // A panel that must stay hidden gives nothing to wait for, so the test waits for the reply
        // itself before it looks.
        ASSERT_TRUE (waitForCheck (h.processor));
        h.tick (3);
        EXPECT_EQ (h.processor.latestVersion, "99.0.7");
        EXPECT_FALSE (h.processor.updateAvailable.load());
        EXPECT_FALSE (e.updatePanel.isVisible());
    }
    {
        // A later version is news again.
        EditorHarness h;
        h.processor.updateSiteAddress = server.address ("newest");
        auto& e = h.openEditor();
        ASSERT_TRUE (gui::pumpUntil ([&e] { return e.updatePanel.isVisible(); }, 15000));
        EXPECT_EQ (h.processor.latestVersion, "99.0.8");
    }
}

TEST_F (UpdateCheckWithServer, WaitsForTheOtherPanelsAndShowsOncePerEditor)
{
    EditorHarness h;
    h.loadTrack (0);
    h.loadTrack (1);
    h.processor.updateSiteAddress = server.address ("newer");
    // The panel opens before the reply can arrive, however fast the server.
    auto& e = h.openEditor ({ 20, 20 }, [] (QuillaneAudioProcessorEditor& editor) { editor.openDecodePanel(); });
    ASSERT_TRUE (waitForCheck (h.processor));
    // The update is known from here on, so only the open panel can hold the notice back during the
    // next ticks.
    ASSERT_TRUE (h.processor.updateAvailable.load());
    h.tick (3);
    EXPECT_FALSE (e.updatePanel.isVisible()) << "not over the decoding panel";

    gui::clickCentre (e.decodePanel.closeButton);
    EXPECT_FALSE (e.decodePanel.isVisible());
    h.tick();
    EXPECT_TRUE (e.updatePanel.isVisible()) << "the first tick after the panel closed";

    // Another editor of the same processor shows it again (its timer runs as it opens).
    h.closeEditor();
    // The notice was not closed by its button, so updateAvailable still holds in the processor,
    // while updateNoticeShown belongs to the editor and starts afresh with this one.
    auto& second = h.openEditor();
    h.tick();
    EXPECT_TRUE (second.updatePanel.isVisible());
    EXPECT_TRUE (second.updateNoticeShown);
}

TEST_F (UpdateCheckWithServer, WaitsForTheExportPanel)
{
    EditorHarness h;
    h.loadTrack (0);
    h.loadTrack (1);
    h.processor.updateCheckStarted = true; // the reply is given below, while the panel is open
    auto& e = h.openEditor();
    gui::clickCentre (e.blindButton);
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::exportItemId);
    ASSERT_TRUE (e.exportPanel.isVisible());

    // Handing over the reply directly needs no thread or wait, and it surely falls while the
    // export panel is open.
    h.processor.receiveVersionReply ("99.0.7");
    h.tick (3);
    EXPECT_FALSE (e.updatePanel.isVisible());
    gui::clickCentre (e.exportPanel.closeButton);
    h.tick();
    EXPECT_TRUE (e.updatePanel.isVisible());
}

TEST_F (UpdateCheckWithServer, AnUnwritablePreferencesFileDoesNotStopTheClose)
{
    // A folder (not empty) where the file should be: no save can replace it, whoever runs the test.
    ASSERT_TRUE (prefsFile().getChildFile ("keep").create().wasOk());
    EditorHarness h;
    h.processor.updateSiteAddress = server.address ("newer");
    auto& e = h.openEditor();
    ASSERT_TRUE (gui::pumpUntil ([&e] { return e.updatePanel.isVisible(); }, 15000));

    gui::clickCentre (e.updatePanel.closeButton);
    EXPECT_FALSE (e.updatePanel.isVisible());
    // The close takes effect in memory even though its save cannot succeed.
    EXPECT_EQ (h.processor.updateSeen, "99.0.7");
    EXPECT_FALSE (h.processor.updateAvailable.load());
    // The file inside is still there, so the failed save did not clear the folder away.
    EXPECT_TRUE (prefsFile().getChildFile ("keep").existsAsFile());
}

TEST_F (UpdateCheckWithServer, IsDrawnFromTheCurrentPalette)
{
    for (const auto light : { true, false })
    {
        EditorHarness h (1.0f, light);
        h.processor.updateCheckStarted = true; // no request: the version is given
        h.processor.latestVersion = "99.0.7";
        auto& e = h.openEditor();
        // Shows the panel directly, without a tick and without updateAvailable, which this test
        // never sets.
        e.showUpdatePanel();
        const auto& p = light ? qelLight : qelDark;

        auto& panel = e.updatePanel;
        EXPECT_EQ (panel.getBounds(), e.getLocalBounds());
        // A 28 pixel square, 10 from the top and 10 from the right edge: its left is at width -
        // 38, and 38 - 28 leaves 10.
        EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (panel.getWidth() - 38, 10, 28, 28));
        // Centred across, with its top 10 below the middle: in a panel 600 wide it runs from 230
        // to 370.
        EXPECT_EQ (panel.downloadButton.getBounds(),
                   juce::Rectangle<int> (panel.getWidth() / 2 - 70, panel.getHeight() / 2 + 10, 140, 29));
        EXPECT_EQ (panel.downloadButton.onColour, qelFlashOrange);
        EXPECT_EQ (panel.downloadButton.outlineColour, p[1]);
        EXPECT_EQ (panel.downloadButton.hoverTextColour, p[0]);
        EXPECT_EQ (panel.closeButton.onColour, p[11]);
        EXPECT_EQ (panel.closeButton.textColour, p[1]);

        const auto image = gui::paintOnce (panel);
        // A point near the bottom left corner, clear of both buttons, shows the plain background.
        EXPECT_TRUE (gui::nearlySameColour (gui::argbAt (image, 5, panel.getHeight() - 5), p[0].getARGB()));
        // The version line is drawn in the band above the button.
        bool textFound = false;
        // The button's top is at height / 2 + 10, so the band runs from height / 2 - 50 up to, but
        // not including, height / 2 - 10. One pixel unlike the background is enough.
        for (int y = panel.downloadButton.getY() - 60; y < panel.downloadButton.getY() - 20; ++y)
            for (int x = 0; x < panel.getWidth(); ++x)
                textFound = textFound || ! gui::nearlySameColour (gui::argbAt (image, x, y), p[0].getARGB());
        EXPECT_TRUE (textFound);
    }
}
