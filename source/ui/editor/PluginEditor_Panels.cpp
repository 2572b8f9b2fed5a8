// The editor's panels: the export and decoding panels the main menu opens and
// the update notice the timer shows.
#include "ui/editor/PluginEditor.h"

#include "ui/panels/PanelLook.h"

void QuillaneAudioProcessorEditor::wirePanels()
{
    exportPanel.onClose = [this] { closeExportPanel(); };
    decodePanel.onClose = [this] { decodePanel.setVisible (false); };
    updatePanel.onClose = [this] { closeUpdateNotice(); };
}

void QuillaneAudioProcessorEditor::openExportPanel()
{
    if (! audioProcessor.session.blindMode)
        return;

    exportPanel.trackOrder = audioProcessor.session.blindOrder;
    exportPanel.refreshColours();
    // The panel needs more room than two rows give.
    heightBeforePanel = getHeight();
    setSize (getWidth(), std::max (getHeight(), minPanelHeight));
    exportPanel.setVisible (true);
    exportPanel.toFront (false);
}

void QuillaneAudioProcessorEditor::closeExportPanel()
{
    exportPanel.setVisible (false);
    if (heightBeforePanel > 0)
    {
        setSize (getWidth(), heightBeforePanel);
        heightBeforePanel = 0;
    }
}

void QuillaneAudioProcessorEditor::openDecodePanel()
{
    PanelLook::colourCloseButton (decodePanel.closeButton);
    decodePanel.setVisible (true);
    decodePanel.toFront (false);
}

void QuillaneAudioProcessorEditor::showUpdatePanel()
{
    updatePanel.refreshColours();
    updatePanel.setVisible (true);
    updatePanel.toFront (false);
}

void QuillaneAudioProcessorEditor::showUpdateNoticeIfDue()
{
    // The notice waits while the user is busy with another panel.
    if (! audioProcessor.updateAvailable.load() || updateNoticeShown || exportPanel.isVisible()
        || decodePanel.isVisible())
        return;

    updateNoticeShown = true;
    showUpdatePanel();
}

void QuillaneAudioProcessorEditor::closeUpdateNotice()
{
    updatePanel.setVisible (false);
    audioProcessor.dismissUpdateNotice();
}
