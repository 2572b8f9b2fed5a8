// The editor's panels: the export and decoding panels the main menu opens and
// the update notice the timer shows. Every panel opens and closes through
// openPanel and closePanel; the export panel and the notice add what is theirs.
#include "ui/editor/PluginEditor.h"

void QuillaneAudioProcessorEditor::wirePanels()
{
    for (auto* panel : { static_cast<Panel*> (&exportPanel), static_cast<Panel*> (&decodePanel),
                         static_cast<Panel*> (&updatePanel), static_cast<Panel*> (&abxPanel) })
        panel->onClose = [this, panel] { closePanel (*panel); };
    exportPanel.onExported = [this] (const juce::String& report) { showMessage (report); };
    exportPanel.onExportingChanged = [this] {
        // The strip the running export keeps needs no extra height.
        if (exportPanel.isExporting() && heightBeforePanel > 0)
        {
            setSize (getWidth(), heightBeforePanel);
            heightBeforePanel = 0;
        }
        resized();
    };
    abxPanel.onPlayToggle = [this] {
        if (audioProcessor.session.playing.load())
            audioProcessor.session.stop();
        else
            clickPlay();
    };
    // Where the results went is kept, so the next file goes beside it.
    abxPanel.onFinished = [this] {
        if (audioProcessor.abx.resultsFolder.isEmpty())
        {
            audioProcessor.abx.resultsFolder = AbxController::defaultResultsFolder().getFullPathName();
            audioProcessor.saveGlobalPreferences();
        }
    };
}

void QuillaneAudioProcessorEditor::openPanel (Panel& panel)
{
    panel.refreshColours();
    panel.setVisible (true);
    panel.toFront (false);
}

void QuillaneAudioProcessorEditor::closePanel (Panel& panel)
{
    panel.setVisible (false);

    // Closing the test's panel mid-run ends the run: the names would show.
    if (&panel == &abxPanel)
        audioProcessor.abx.abandon();

    if ((&panel == &exportPanel || &panel == &abxPanel) && heightBeforePanel > 0)
    {
        setSize (getWidth(), heightBeforePanel);
        heightBeforePanel = 0;
    }
    // A closed notice counts as seen, also in the preferences.
    if (&panel == &updatePanel)
        audioProcessor.dismissUpdateNotice();
}

void QuillaneAudioProcessorEditor::openExportPanel()
{
    if (! audioProcessor.session.blindMode)
        return;

    exportPanel.trackOrder = audioProcessor.session.blindOrder;
    // The panel needs more room than two rows give.
    heightBeforePanel = getHeight();
    setSize (getWidth(), std::max (getHeight(), juce::roundToInt ((float) minPanelHeight * zoomInEffect ((int) lanes.size()))));
    openPanel (exportPanel);
}

void QuillaneAudioProcessorEditor::openDecodePanel() { openPanel (decodePanel); }

void QuillaneAudioProcessorEditor::openAbxPanel()
{
    if (abxPanel.isVisible())
        return;
    if (! audioProcessor.abx.test.isRunning())
    {
        if (audioProcessor.session.countLoadedSlots() < 2)
            return;
        audioProcessor.abx.startOver();
        abxPanel.prepareChoices();
    }
    if (heightBeforePanel == 0)
        heightBeforePanel = getHeight();
    setSize (getWidth(), std::max (getHeight(), minPanelHeight));
    openPanel (abxPanel);
    abxPanel.refresh();
}

void QuillaneAudioProcessorEditor::followAbxTest()
{
    auto& abx = audioProcessor.abx;
    // A new editor over a run in progress shows it at once.
    if (abx.test.isRunning() && ! abxPanel.isVisible())
        openAbxPanel();
    if (abxPanel.isVisible())
        abxPanel.refresh();
    if (const auto notice = abx.takeNotice())
        showMessage (*notice);
}

void QuillaneAudioProcessorEditor::showUpdatePanel() { openPanel (updatePanel); }

void QuillaneAudioProcessorEditor::showUpdateNoticeIfDue()
{
    // The notice waits while the user is busy with another panel.
    if (! audioProcessor.updateAvailable.load() || updateNoticeShown || exportPanel.isVisible()
        || decodePanel.isVisible() || abxPanel.isVisible())
        return;

    updateNoticeShown = true;
    showUpdatePanel();
}
