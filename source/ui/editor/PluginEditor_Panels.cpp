// The editor's panels: the export and decoding panels the main menu opens and
// the update notice the timer shows. Every panel opens and closes through
// openPanel and closePanel; the export panel and the notice add what is theirs.
#include "ui/editor/PluginEditor.h"

#include "base/DisplayText.h"

void QuillaneAudioProcessorEditor::wirePanels()
{
    for (auto* panel : { static_cast<Panel*> (&exportPanel), static_cast<Panel*> (&decodePanel),
                         static_cast<Panel*> (&updatePanel), static_cast<Panel*> (&abxPanel),
                         static_cast<Panel*> (&ratingsPanel), static_cast<Panel*> (&revealPanel) })
        panel->onClose = [this, panel] { closePanel (*panel); };
    ratingsPanel.onSelectRow = [this] (int row) { selectRow (row); };
    ratingsPanel.onPlayStop = [this] {
        if (audioProcessor.session.playing.load())
            audioProcessor.session.stop();
        else
            clickPlay();
    };
    ratingsPanel.onReveal = [this] { revealRatings(); };
    exportPanel.onExported = [this] (const juce::String& report) { showMessage (report); };
    exportPanel.onExportingChanged = [this] {
        // The strip the running export keeps needs no extra height.
        if (exportPanel.isExporting() && heightBeforePanel > 0)
        {
            setOwnSize (getWidth(), heightBeforePanel);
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
        if (audioProcessor.resultsFolder.isEmpty())
            audioProcessor.setResultsFolder (audioProcessor.resultsFolderInUse());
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

    if ((&panel == &exportPanel || &panel == &abxPanel || &panel == &ratingsPanel || &panel == &revealPanel)
        && heightBeforePanel > 0)
    {
        setOwnSize (getWidth(), heightBeforePanel);
        heightBeforePanel = 0;
    }
    // A closed notice counts as seen, also in the preferences.
    if (&panel == &updatePanel)
        audioProcessor.dismissUpdateNotice();
}

bool QuillaneAudioProcessorEditor::isCoveredByPanel (bool countingRatings) const
{
    for (const auto* panel : { static_cast<const Panel*> (&exportPanel), static_cast<const Panel*> (&decodePanel),
                               static_cast<const Panel*> (&updatePanel), static_cast<const Panel*> (&abxPanel),
                               static_cast<const Panel*> (&revealPanel), static_cast<const Panel*> (&ratingsPanel) })
        if (panel->isVisible() && ! (panel == &exportPanel && exportPanel.isExporting())
            && (countingRatings || panel != &ratingsPanel))
            return true;
    return false;
}

void QuillaneAudioProcessorEditor::openExportPanel()
{
    if (! audioProcessor.session.blindMode)
        return;

    // The panel needs more room than two rows give.
    heightBeforePanel = getHeight();
    setOwnSize (getWidth(), std::max (getHeight(), juce::roundToInt ((float) minPanelHeight * zoomInEffect ((int) lanes.size()))));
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
    setOwnSize (getWidth(), std::max (getHeight(), minPanelHeight));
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
        || decodePanel.isVisible() || abxPanel.isVisible() || ratingsPanel.isVisible() || revealPanel.isVisible())
        return;

    updateNoticeShown = true;
    showUpdatePanel();
}

void QuillaneAudioProcessorEditor::openPanelGrowing (Panel& panel, int heightNeeded)
{
    if (heightBeforePanel == 0)
        heightBeforePanel = getHeight();
    setOwnSize (getWidth(), std::max (getHeight(), heightNeeded));
    openPanel (panel);
}

void QuillaneAudioProcessorEditor::openRatingsPanel()
{
    if (! audioProcessor.session.blindMode || audioProcessor.session.countLoadedSlots() < 2)
        return;
    ratingsPanel.refresh();
    openPanelGrowing (ratingsPanel, ratingsPanel.heightNeeded());
}

void QuillaneAudioProcessorEditor::revealRatings()
{
    auto& session = audioProcessor.session;
    if (! session.blindMode)
        return;

    std::vector<juce::File> files;
    const auto context = ResultsWriter::contextOf (session, files);
    const auto ratings = session.ratings.byLetter (session.blindOrder, session.loadedFlags());
    revealPanel.setResults (context, ratings);
    const auto folder = audioProcessor.resultsFolderInUse();
    revealPanel.footnote = "Writing the results file into " + DisplayText::escape (folder.getFullPathName());
    audioProcessor.writeResults (
        context, std::move (files), [ratings] (const ResultsLog::Context& c) { return ResultsLog::ratingsText (c, ratings); },
        "ratings");
    // The test is over: its grades are in the table and the file.
    session.ratings.clear();

    ratingsPanel.setVisible (false);
    clickBlind();
    openPanelGrowing (revealPanel, revealPanel.heightNeeded());
}

void QuillaneAudioProcessorEditor::followListeningTest()
{
    if (ratingsPanel.isVisible())
    {
        // Blind mode can end without the panel: a restored session, a reset.
        if (! audioProcessor.session.blindMode || audioProcessor.session.countLoadedSlots() < 2)
            closePanel (ratingsPanel);
        else
        {
            const auto lines = ratingsPanel.lineCount();
            ratingsPanel.refresh();
            if (ratingsPanel.lineCount() != lines && getHeight() < ratingsPanel.heightNeeded())
                setOwnSize (getWidth(), ratingsPanel.heightNeeded());
        }
    }

    for (const auto& writer : audioProcessor.takeFinishedResults())
    {
        const auto written = writer->getWritten();
        const auto text = written != juce::File()
                              ? "Results written to " + DisplayText::escape (written.getFullPathName())
                              : "The results file was not written: " + writer->getWhyNot();
        revealPanel.footnote = text;
        revealPanel.repaint();
        showMessage (text);
    }
}
