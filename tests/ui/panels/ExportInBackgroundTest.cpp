/*
 * Starts an export through the panel and then acts on the editor or the session while a thread is
 * still writing. One test lets the run finish and compares its files with a direct write; the
 * others interrupt it and check that the target folder is as before, the thread is gone and the
 * job is idle. Each test begins with startExport, which returns once progress has left zero, so an
 * interruption meets a run already under way. The dialog and the system opener are static hooks
 * tied to the fixture, set in SetUp and cleared in TearDown.
 */
#include "EditorHarness.h"
#include "ExportTestSupport.h"
#include "Waiting.h"
#include "blind/BlindOrder.h"
#include "export/ExportWriter.h"
#include "ui/panels/PanelFileChooser.h"
#include "ui/panels/SystemOpener.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** Three long tracks, blind, the export panel open and the folder dialog
    answered by the test: the files take long enough to write that the test
    acts while they are being written. */
class ExportInBackground : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
            h.processor.session.loadFileIntoSlot (
                i, h.writeTrack ("long " + juce::String (i) + ".wav", 90.0, 0.2 + 0.1 * i));
        editor = &h.openEditor();
        h.tick();
        h.processor.session.blindMode = true;
        // A fixed seed gives the same blind order on each run of the test.
        h.processor.session.drawBlindOrder (20261213);

        PanelFileChooser::answerForTests = [this] (const juce::String&, const juce::String&, int, const juce::File&) {
            return chosen;
        };
        // Records what would be opened, so a test can tell a finished export, which opens its
        // folder, from a cancelled one, which does not.
        SystemOpener::interceptForTests = [this] (const juce::String& what) { opened.add (what); };
        editor->handleMainMenuResult (QuillaneAudioProcessorEditor::exportItemId);
        ASSERT_TRUE (editor->exportPanel.isVisible());
    }

    void TearDown() override
    {
        PanelFileChooser::answerForTests = nullptr;
        SystemOpener::interceptForTests = nullptr;
    }

    /** Clicks "Export" into folder and waits until the first frames are written. */
    void startExport (const juce::File& folder)
    {
        chosen = folder;
        gui::clickCentre (editor->exportPanel.exportButton);
        // The dialog answers asynchronously.
        ASSERT_TRUE (gui::pumpUntil ([this] { return editor->exportPanel.isExporting(); }));
        // Waiting for the job to be active would not do: a cancel before the first write would
        // find the folder untouched and prove nothing about removing files.
        ASSERT_TRUE (gui::pumpUntil ([this] { return editor->exportPanel.progress > 0.0; }, 60000));
    }

    // A snapshot for comparing a folder before and after a run, subfolders and hidden files
    // included, so a leftover temporary file shows up too. Folders count as -1, which keeps them
    // apart from empty files at 0. The folder made by folderWithAFile gives the single entry
    // notes.txt with 4.
    static std::map<juce::String, juce::int64> contentsOf (const juce::File& folder)
    {
        std::map<juce::String, juce::int64> entries;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            entries[f.getRelativePathFrom (folder)] = f.isDirectory() ? -1 : f.getSize();
        return entries;
    }

    /** A folder the user already keeps files in. */
    juce::File folderWithAFile()
    {
        const auto folder = h.temp.file ("mine");
        // Succeeds on a folder that is already there, so a test can call this once per case and
        // get the same contents back.
        EXPECT_TRUE (folder.createDirectory());
        EXPECT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("kept"));
        return folder;
    }


    EditorHarness h;
    QuillaneAudioProcessorEditor* editor = nullptr;
    juce::File chosen;
    juce::StringArray opened;
};
} // namespace

TEST_F (ExportInBackground, ProgressMovesWhileTheTransportResponds)
{
    const auto folder = h.temp.file ("out");
    startExport (folder);
    auto& panel = editor->exportPanel;

    // The panel keeps to a strip above the transport, its progress and Cancel in it.
    EXPECT_TRUE (panel.isVisible());
    EXPECT_LT (panel.getBottom(), editor->playButton.getY());
    EXPECT_TRUE (panel.progressBar.isVisible());
    EXPECT_TRUE (panel.cancelButton.isVisible());
    EXPECT_FALSE (panel.exportButton.isVisible());

    // The transport, clicked and typed at, answers while the files are written.
    const auto first = panel.progress;
    gui::clickCentre (editor->playButton);
    EXPECT_TRUE (h.processor.session.playing.load());
    gui::clickCentre (editor->stopButton);
    EXPECT_FALSE (h.processor.session.playing.load());
    // The space key goes to the editor and starts what the stop button has just stopped.
    EXPECT_TRUE (gui::pressKey (*editor, juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (h.processor.session.playing.load());
    EXPECT_TRUE (panel.isExporting()) << "the export ended before the transport was tried";
    gui::clickCentre (editor->nextButton);
    // The second condition ends the wait if the export finishes first; without it, progress that
    // no longer moves would use up the whole timeout.
    EXPECT_TRUE (gui::pumpUntil ([&panel, first] { return panel.progress > first || ! panel.isExporting(); }, 60000));

    ASSERT_TRUE (gui::pumpUntil ([&panel] { return ! panel.isExporting(); }, 120000));
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (editor->infoOverlay.text, "Exported 3 files to " + folder.getFullPathName());
    EXPECT_EQ (opened, juce::StringArray (folder.getFullPathName()));
    // The thread has to have ended, not just gone idle.
    EXPECT_TRUE (fixtures::noThreadNamed ("QEL Export"));

    // The same bytes as the export written on the calling thread.
    const auto direct = ExportWriter::writeFiles (h.processor.session, h.temp.file ("direct"));
    ASSERT_EQ (direct.written.size(), 3u);
    // Three entries and no more, so no temporary file or subfolder stays behind.
    EXPECT_EQ (contentsOf (folder).size(), 3u);
    for (const auto& file : direct.written)
        EXPECT_EQ (exporttest::readBytes (folder.getChildFile (file.getFileName())), exporttest::readBytes (file))
            << file.getFileName();
}

TEST_F (ExportInBackground, CancelMidRunLeavesTheFolderExactlyAsItWas)
{
    const auto folder = folderWithAFile();
    const auto before = contentsOf (folder);
    startExport (folder);

    gui::clickCentre (editor->exportPanel.cancelButton);
    // Checked straight after the click, with no wait in between: the cancel has to stop the thread
    // and remove the files before it returns.
    EXPECT_FALSE (editor->exportPanel.isExporting());
    EXPECT_FALSE (editor->exportPanel.isVisible());
    EXPECT_EQ (contentsOf (folder), before);
    EXPECT_EQ (editor->infoOverlay.text, "Export cancelled: nothing was kept");
    EXPECT_TRUE (opened.isEmpty());
    EXPECT_TRUE (fixtures::noThreadNamed ("QEL Export"));

    // Into a folder the export makes: it goes too.
    editor->handleMainMenuResult (QuillaneAudioProcessorEditor::exportItemId);
    EXPECT_EQ (editor->exportPanel.getBounds(), editor->getLocalBounds()) << "the whole panel again";
    // Neither level exists yet, so the export has to make both. Checking the outer one afterwards
    // shows that both are removed, not just the innermost.
    const auto made = h.temp.file ("made").getChildFile ("inside");
    startExport (made);
    gui::clickCentre (editor->exportPanel.cancelButton);
    EXPECT_FALSE (h.temp.file ("made").exists());
}

TEST_F (ExportInBackground, ChangingTheTracksMidRunCancelsIt)
{
    // Each would leave files that no longer match what the window shows.
    struct Case
    {
        const char* what;
        std::function<void()> act;
    };
    // The cases share one session and run in this order: after the second, two tracks are left for
    // the third to export.
    const Case cases[] = {
        { "shuffle", [this] { gui::clickCentre (editor->shuffleButton); } },
        { "clear a row", [this] { h.processor.session.clearSlot (2); } },
        { "a new host rate", [this] { h.processor.prepareToPlay (44100.0, 512); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // SetUp leaves the panel open for the first case; each cancelled run hides it, so later
        // cases open it again.
        if (! editor->exportPanel.isVisible())
            editor->handleMainMenuResult (QuillaneAudioProcessorEditor::exportItemId);
        const auto folder = folderWithAFile();
        const auto before = contentsOf (folder);
        startExport (folder);
        c.act();
        // The job, its thread and its files are gone as soon as the change returns.
        EXPECT_FALSE (h.processor.exportJob.isActive());
        EXPECT_TRUE (fixtures::noThreadNamed ("QEL Export"));
        EXPECT_EQ (contentsOf (folder), before);
        // The panel learns of the cancelling later, through messages, so this part needs a wait.
        ASSERT_TRUE (gui::pumpUntil ([this] { return ! editor->exportPanel.isExporting(); }));
        EXPECT_EQ (editor->infoOverlay.text, "Export cancelled: the tracks changed, and nothing was kept");
        EXPECT_FALSE (editor->exportPanel.isVisible());
    }
}

// The job belongs to the processor, which outlives the editor, so closing the window has to end
// the run itself. The checks go through the processor because the editor pointer is no longer
// valid.
TEST_F (ExportInBackground, ClosingTheWindowMidRunCancelsIt)
{
    const auto folder = folderWithAFile();
    const auto before = contentsOf (folder);
    startExport (folder);
    h.closeEditor();
    EXPECT_FALSE (h.processor.exportJob.isActive());
    EXPECT_EQ (contentsOf (folder), before);
    EXPECT_TRUE (fixtures::noThreadNamed ("QEL Export"));
}
