// The editor's panels: the export and decoding panels the main menu opens and
// the update notice the timer shows. Every panel opens and closes through
// openPanel and closePanel; the export panel and the notice add what is theirs.
#include "ui/editor/PluginEditor.h"

void QuillaneAudioProcessorEditor::wirePanels()
{
    for (auto* panel : { static_cast<Panel*> (&exportPanel), static_cast<Panel*> (&decodePanel),
                         static_cast<Panel*> (&updatePanel) })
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

    if (&panel == &exportPanel && heightBeforePanel > 0)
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

void QuillaneAudioProcessorEditor::showUpdatePanel() { openPanel (updatePanel); }

void QuillaneAudioProcessorEditor::showUpdateNoticeIfDue()
{
    // The notice waits while the user is busy with another panel.
    if (! audioProcessor.updateAvailable.load() || updateNoticeShown || exportPanel.isVisible()
        || decodePanel.isVisible())
        return;

    updateNoticeShown = true;
    showUpdatePanel();
}
