// The main menu behind the title.
#include "ui/editor/PluginEditor.h"

#include "base/DisplayText.h"
#include "ui/panels/PanelFileChooser.h"
#include "ui/panels/SystemOpener.h"
#include "update/UpdateCheck.h"
#include "ui/editor/EditorLayout.h"
#include "ui/theme/ThemePalette.h"

namespace
{
// Builds the popup menus behind the title and monitoring buttons and carries out what is picked
// from them. Main menu entries with an id come back through handleMainMenuResult, while the
// others, and those of the monitoring menu, carry their own action; both routes test a SafePointer
// before touching the editor. Enabled states and ticks are read from the processor and its session
// while a menu is built, so they show the moment of opening. Choices flip or set that shared
// state, then save it where it is kept and redraw. Reset and undo change the session first and
// then make the lane components agree with it.
struct ZoomChoice
{
    const char* label;
    float value;
};
constexpr ZoomChoice zoomChoices[] = { { "75%", 0.75f }, { "100%", 1.0f }, { "125%", 1.25f }, { "150%", 1.5f },
                                       { "200%", 2.0f } };
} // namespace

// Nothing here is updated once the menu is open. showMainMenu builds a new one for every opening,
// and the handlers that must not run in a changed situation test their conditions again.
juce::PopupMenu QuillaneAudioProcessorEditor::buildMainMenu()
{
    // Actions run after the menu has gone, asynchronously: the editor may be gone too.
    const auto whileOpen = [safe = SafePointer<QuillaneAudioProcessorEditor> (this)] (auto action) {
        // The pointer and the action are captured by value, because the lambda outlives this call.
        // The SafePointer turns null when the editor is deleted, and the action is then dropped.
        return [safe, action] {
            if (safe != nullptr)
                action (*safe);
        };
    };

    // An ABX run leaves the tracks as they are until it ends.
    const auto free = ! audioProcessor.abx.test.isRunning();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    menu.addItem (resetItemId, "Reset", free);
    menu.addItem (undoItemId, "Undo", free && audioProcessor.session.canUndo());
    menu.addItem (exportItemId, "Export", free && audioProcessor.session.blindMode);
    menu.addItem (revealItemId, "Reveal Exported Files");
    // Not tied to "free" like its neighbours: with two tracks loaded it can still be picked during
    // a run, and handleMainMenuResult lets it through as well.
    menu.addItem (abxItemId, "ABX Test...", audioProcessor.session.countLoadedSlots() >= 2);
    menu.addItem (rateItemId, "Rate Tracks",
                  free && audioProcessor.session.blindMode && audioProcessor.session.countLoadedSlots() >= 2);
    menu.addItem (resultsFolderItemId, "Results Folder...");
    menu.addItem ("Play from Start", true, audioProcessor.session.playFromStart,
                  whileOpen ([] (QuillaneAudioProcessorEditor& e) { e.togglePlayFromStart(); }));
    // Offered while the host gives its transport (a Standalone has none), or to switch it off.
    const auto following = audioProcessor.session.isFollowingHost();
    menu.addItem ("Follow Host Transport", following || audioProcessor.session.hostGivesTransport.load(), following,
                  whileOpen ([] (QuillaneAudioProcessorEditor& e) { e.toggleFollowHost(); }));
    // A row's place on the host's timeline; never while blind, where it would tell tracks apart.
    const auto selected = audioProcessor.session.selectedSlot.load();
    // The range tests on "selected" come before the slots lookup and guard it: with nothing
    // selected the value is negative and must not become an index.
    const auto offsetFree = following && free && ! audioProcessor.session.blindMode && selected >= 0
                            && selected < Session::numSlots && audioProcessor.session.slots[(size_t) selected].loaded;
    // When the offset may not be edited, offsetText gets -1, which it reads as zero samples. The
    // entry then says "+0.000 s" whatever the selected track's offset is, so a blind listener
    // learns nothing from it.
    menu.addItem ("Row Offset: " + offsetText (offsetFree ? selected : -1) + "...", offsetFree, false,
                  whileOpen ([] (QuillaneAudioProcessorEditor& e) { e.openOffsetEditor(); }));
    menu.addItem ("Clear Loop", audioProcessor.session.getLoop().isSet(), false,
                  whileOpen ([] (QuillaneAudioProcessorEditor& e) { e.clearLoop(); }));
    // The label names the theme the click leads to, not the one in use.
    menu.addItem (themeItemId, audioProcessor.lightMode ? "Dark Mode" : "Light Mode");
    menu.addItem ("Hide Info View", true, audioProcessor.hideInfo,
                  whileOpen ([] (QuillaneAudioProcessorEditor& e) { e.toggleHideInfo(); }));
    menu.addItem ("Hide Waveforms", true, audioProcessor.hideWaveforms,
                  whileOpen ([] (QuillaneAudioProcessorEditor& e) { e.toggleHideWaveforms(); }));

    juce::PopupMenu sizes;
    sizes.setLookAndFeel (&look);
    for (const auto& choice : zoomChoices)
    {
        // Compares with a tolerance because zoom is a float: 1.2499 still ticks "125%". The
        // choices lie at least 0.25 apart, so no two can be ticked, and a zoom outside the list
        // ticks none. The tick follows the zoom asked for, which zoomInEffect may fit to the
        // screen.
        const auto current = std::abs (audioProcessor.zoom - choice.value) < 0.001f;
        const auto value = choice.value;
        sizes.addItem (choice.label, true, current,
                       whileOpen ([value] (QuillaneAudioProcessorEditor& e) { e.setZoom (value); }));
    }
    menu.addSubMenu ("Window Size", sizes);

    menu.addItem (updateItemId,
                  audioProcessor.latestVersion.isNotEmpty() ? juce::String ("Update Available")
                                                            : UpdateCheck::siteDomain());
    return menu;
}

void QuillaneAudioProcessorEditor::showMainMenu()
{
    buildMainMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&titleButton),
                                   [safe = SafePointer<QuillaneAudioProcessorEditor> (this)] (int itemId) {
                                       if (safe != nullptr)
                                           safe->handleMainMenuResult (itemId);
                                   });
}

// Receives 0 when the menu is dismissed without a choice, which ends in the default case.
void QuillaneAudioProcessorEditor::handleMainMenuResult (int itemId)
{
    // Shown disabled during a run; refused here too, for a menu opened before it began.
    const auto changesTracks = itemId == resetItemId || itemId == undoItemId || itemId == exportItemId
                               || itemId == rateItemId;
    if (changesTracks && audioProcessor.abx.test.isRunning())
        return;
    switch (itemId)
    {
        case exportItemId: openExportPanel(); break;
        case revealItemId: openDecodePanel(); break;
        case updateItemId: showUpdateNoticeOrSite(); break;
        case themeItemId: toggleTheme(); break;
        case resetItemId: resetAll(); break;
        case undoItemId: undoLastRemoval(); break;
        case abxItemId: openAbxPanel(); break;
        case rateItemId: openRatingsPanel(); break;
        case resultsFolderItemId: chooseResultsFolder(); break;
        default: break;
    }
}

//==============================================================================
const juce::String QuillaneAudioProcessorEditor::resultsFolderDialogTitle { "Choose the results folder" };

void QuillaneAudioProcessorEditor::chooseResultsFolder()
{
    // The default folder is made by the first results file; until then the
    // dialog opens in the nearest folder that exists.
    auto startIn = audioProcessor.resultsFolderInUse();
    // Climbs one level at a time: if /a exists but /a/b does not, a start at /a/b/c ends at /a.
    // The root is its own parent, so the second test ends the loop even when no level exists.
    while (! startIn.isDirectory() && startIn.getParentDirectory() != startIn)
        startIn = startIn.getParentDirectory();
    PanelFileChooser::launch (resultsFolderChooser, *this, resultsFolderDialogTitle, {}, startIn,
                              juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [this] (const juce::File& folder) {
                                  audioProcessor.setResultsFolder (folder);
                                  showMessage ("Results files go to " + DisplayText::escape (folder.getFullPathName()));
                              });
}

void QuillaneAudioProcessorEditor::showUpdateNoticeOrSite()
{
    // Tested when the entry is chosen, not taken from the label the menu was built with.
    if (audioProcessor.latestVersion.isNotEmpty())
        showUpdatePanel();
    else
        SystemOpener::openWebPage (juce::URL (audioProcessor.updateSiteAddress + "/"));
}

void QuillaneAudioProcessorEditor::toggleTheme()
{
    audioProcessor.lightMode = ! audioProcessor.lightMode;
    // paint() takes its colours through this shared pointer, so it is switched to the new palette
    // before the look, the components and the window are refreshed.
    qelCurrentTheme = audioProcessor.lightMode ? &qelLight : &qelDark;
    look.applyTheme();
    refreshAllColours();
    repaint();
    audioProcessor.saveGlobalPreferences();
}

void QuillaneAudioProcessorEditor::togglePlayFromStart()
{
    // A choice for this session only: it is not stored.
    audioProcessor.session.playFromStart = ! audioProcessor.session.playFromStart;
}

void QuillaneAudioProcessorEditor::toggleFollowHost()
{
    auto& session = audioProcessor.session;
    // Quillane's own playback ends first: from here the host's starts it.
    if (! session.isFollowingHost())
        session.stop();
    // Own playback has been stopped by now, while the session was still on its own transport. The
    // message below asks the session again, so it reports the mode that is in force after the
    // call.
    session.setFollowHost (! session.isFollowingHost());
    showMessage (session.isFollowingHost() ? "Following the host's transport: play, stop and locate in the host."
                                           : "Quillane's own transport again: Play and Stop are here.");
    // Goes the way of the row offsets, through refreshSavedState, and not through
    // saveGlobalPreferences as the theme, the zoom and the hidden views do.
    audioProcessor.refreshSavedState();
}

void QuillaneAudioProcessorEditor::toggleHideInfo()
{
    audioProcessor.hideInfo = ! audioProcessor.hideInfo;
    // Text already on show would otherwise stay there after the view is switched off.
    if (audioProcessor.hideInfo)
    {
        infoOverlay.text.clear();
        infoOverlay.repaint();
    }
    audioProcessor.saveGlobalPreferences();
}

void QuillaneAudioProcessorEditor::toggleHideWaveforms()
{
    audioProcessor.hideWaveforms = ! audioProcessor.hideWaveforms;
    audioProcessor.saveGlobalPreferences();
    repaint();
}

void QuillaneAudioProcessorEditor::setZoom (float value)
{
    // Stored before the resize, because resizeForLanes works out its zoom from this value.
    // Shrinking is allowed so that a smaller zoom also lowers the height.
    audioProcessor.zoom = value;
    resizeForLanes (true);
    audioProcessor.saveGlobalPreferences();
}

void QuillaneAudioProcessorEditor::resetAll()
{
    // Has to come before the lanes are cleared: it hands over the current row count, and undo()
    // later gives back the number of rows to restore.
    audioProcessor.session.resetUndoably ((int) lanes.size());

    lanes.clear();
    addLaneComponent (0);
    addLaneComponent (1);
    exportPanel.nameField.setText ({}, false);
    resizeForLanes (true);
    refreshAllColours();
    repaint();
}

// Returns false, with nothing changed, during an ABX run or when there is nothing to undo. The run
// is tested here too, so a caller other than the menu is held to the same rule.
bool QuillaneAudioProcessorEditor::undoLastRemoval()
{
    if (audioProcessor.abx.test.isRunning())
        return false;
    const auto rows = audioProcessor.session.undo();
    if (! rows)
        return false;

    // The session has its tracks back by now; the lanes follow, at the end of the list only. After
    // a reset from five rows, two lanes stand and undo gives 5, so rows 2, 3 and 4 are added.
    while ((int) lanes.size() > *rows)
        lanes.pop_back();
    while ((int) lanes.size() < *rows)
        addLaneComponent ((int) lanes.size());
    exportPanel.nameField.setText (audioProcessor.session.exportName, false);
    resizeForLanes (true);
    refreshAllColours();
    repaint();
    if (audioProcessor.session.lastUndoLeftBlindOff)
        showMessage ("Undone with blind mode off: the names were shown since.");
    return true;
}

//==============================================================================
namespace
{
constexpr float lowSplitChoices[] = { 80.0f, 100.0f, 120.0f, 160.0f, 200.0f, 250.0f, 315.0f, 400.0f, 500.0f, 630.0f, 800.0f, 1000.0f };
constexpr float highSplitChoices[] = { 1000.0f, 1250.0f, 1600.0f, 2000.0f, 2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f };

juce::String hertz (float hz)
{
    if (hz < 1000.0f)
        return juce::String ((int) hz) + " Hz";
    const auto whole = (int) hz;
    // Picks the fewest decimals that lose nothing: 2000 needs none, 2500 one ("2.5 kHz") and 1250
    // two ("1.25 kHz"). The test for whole thousands comes first, since those are multiples of 100
    // as well.
    return juce::String (hz / 1000.0f, whole % 1000 == 0 ? 0 : whole % 100 == 0 ? 1 : 2) + " kHz";
}

/** A mode with a band's range: the menu's words, or the button's shorter ones. */
juce::String monitoringText (MonitorMode::Mode mode, MonitorMode::Splits splits, bool shortly)
{
    // With splits at 200 and 2500 Hz the menu reads "Mid band 200 Hz - 2.5 kHz" and the button
    // "Mid 200 Hz - 2.5 kHz".
    const juce::String band = shortly ? "" : " band";
    switch (mode)
    {
        case MonitorMode::Mode::low: return "Low" + band + " < " + hertz (splits.lowHz);
        case MonitorMode::Mode::mid: return "Mid" + band + " " + hertz (splits.lowHz) + " - " + hertz (splits.highHz);
        case MonitorMode::Mode::high: return "High" + band + " > " + hertz (splits.highHz);
        default: return MonitorMode::labelOf (mode);
    }
}
} // namespace

juce::PopupMenu QuillaneAudioProcessorEditor::buildMonitorMenu()
{
    // Like the main menu's helper, but the action is given the session. It is reached through the
    // editor, so the editor must still exist.
    const auto whileOpen = [safe = SafePointer<QuillaneAudioProcessorEditor> (this)] (auto action) {
        return [safe, action] {
            if (safe != nullptr)
                action (safe->audioProcessor.session);
        };
    };
    auto& session = audioProcessor.session;
    const auto current = session.getMonitorMode();
    // Both splits are read once as a pair. Picking one split sends it together with the other as
    // it stood when the menu was built.
    const auto splits = session.monitorSplits.load();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    // Relies on the modes being numbered from 0 without gaps, with low as the first of the bands,
    // which the separator sets apart.
    for (int m = 0; m < MonitorMode::numModes; ++m)
    {
        const auto mode = (MonitorMode::Mode) m;
        if (mode == MonitorMode::Mode::low)
            menu.addSeparator();
        menu.addItem (monitoringText (mode, splits, false), true, mode == current,
                      whileOpen ([mode] (Session& s) { s.setMonitorMode (mode); }));
    }
    menu.addSeparator();
    // Only splits that keep the high one at least twice the low one are offered.
    juce::PopupMenu low, high;
    low.setLookAndFeel (&look);
    high.setLookAndFeel (&look);
    // With the high split at 1000 Hz, 500 Hz can be picked and 630 Hz is shown disabled.
    for (const auto hz : lowSplitChoices)
        low.addItem (hertz (hz), MonitorMode::areValidSplits (hz, splits.highHz), hz == splits.lowHz,
                     whileOpen ([hz, splits] (Session& s) { s.setMonitorSplits (hz, splits.highHz); }));
    for (const auto hz : highSplitChoices)
        high.addItem (hertz (hz), MonitorMode::areValidSplits (splits.lowHz, hz), hz == splits.highHz,
                      whileOpen ([hz, splits] (Session& s) { s.setMonitorSplits (splits.lowHz, hz); }));
    menu.addSubMenu ("Low Split: " + hertz (splits.lowHz), low);
    menu.addSubMenu ("High Split: " + hertz (splits.highHz), high);
    return menu;
}

void QuillaneAudioProcessorEditor::showMonitorMenu()
{
    // Needs no result callback, because the entries carry their own actions.
    buildMonitorMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&monitorButton));
}

void QuillaneAudioProcessorEditor::showMonitoring()
{
    const auto text = monitoringText (audioProcessor.session.getMonitorMode(), audioProcessor.session.monitorSplits.load(), true);
    // Repeated calls cost little: the button is touched only when its wording has changed.
    if (monitorButton.getButtonText() != text)
    {
        monitorButton.setButtonText (text);
        monitorButton.repaint();
    }
}
