/*
 * Drops files on the decoding panel of an open editor, clicks on it, and reads back the result
 * text and file name it holds. Files with a name come from StoredNameWav, so writing and reading
 * are tested together. A static hook takes the place of the file dialog: it records the request
 * and returns the fixture's chosen file. The hook refers to the fixture, so it must be set before
 * a click and removed before the fixture goes. The last test pins the geometry that the clicks and
 * drops rely on.
 */
#include "EditorHarness.h"
#include "export/StoredNameWav.h"
#include "ui/panels/PanelFileChooser.h"

#include <gtest/gtest.h>

namespace
{
/** An editor with the decoding panel open and stored-name files written by
    the plug-in's own writer. */
class DecodePanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // This has to come first, because panel() reaches the panel through this pointer.
        editor = &h.openEditor();
        editor->handleMainMenuResult (QuillaneAudioProcessorEditor::revealItemId);
        ASSERT_TRUE (panel().isVisible());
        PanelFileChooser::answerForTests = [this] (const juce::String& title, const juce::String& pattern, int flags,
                                                   const juce::File& startIn) {
            chooserStarts.add (startIn);
            chooserTitles.add (title);
            chooserPatterns.add (pattern);
            // EXPECT, not ASSERT: a fatal assertion needs a function returning void, and this
            // lambda returns a file.
            EXPECT_EQ (flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
            return chosen;
        };
    }

    // The hook is static and captures this fixture, so left in place it would point at a destroyed
    // object in the next test.
    void TearDown() override { PanelFileChooser::answerForTests = nullptr; }

    DecodePanel& panel() { return editor->decodePanel; }

    juce::File exported (const juce::String& fileName, const juce::String& storedName)
    {
        const auto file = h.temp.file (fileName);
        EXPECT_TRUE (StoredNameWav::writeWav (fixtures::makeSine (2, 4800, EditorHarness::rate, 440.0, 0.3),
                                              EditorHarness::rate, file, storedName));
        return file;
    }

    void drop (const juce::StringArray& paths)
    {
        // Half the height is the middle of the row, and x = 100 is right of its left edge at 40,
        // so the drop lands inside dropZone.
        gui::dropFiles (panel(), { 100, panel().getHeight() / 2 }, paths);
        // The system ends every drag session, a refused one too.
        juce::ComponentPeer::DragInfo info;
        info.files = paths;
        gui::peerOf (panel()).handleDragExit (info);
    }

    EditorHarness h;
    QuillaneAudioProcessorEditor* editor = nullptr;
    // The dialog's answer; an empty File stands for cancelling.
    juce::File chosen;
    juce::StringArray chooserTitles, chooserPatterns;
    juce::Array<juce::File> chooserStarts;
};
} // namespace

TEST_F (DecodePanelTest, ADroppedExportShowsItsNameUntilCleared)
{
    const auto first = exported ("A.wav", "My Song (final mix).flac");
    const auto second = exported ("B.wav", "Other.wav");

    drop ({ first.getFullPathName(), second.getFullPathName() });
    EXPECT_EQ (panel().resultText, "My Song (final mix).flac") << "only the first file counts";
    EXPECT_EQ (panel().resultFileName, "A.wav");

    // Another drop replaces what shows, always beside its own file's name.
    const auto none = h.writeTrack ("C.wav", 0.2);
    // The file without a name sits between two that have one, so the message has to replace a name
    // and a name has to replace the message.
    for (const auto& [file, name] : { std::pair { second, "Other.wav" }, std::pair { none, "No stored name found" },
                                      std::pair { first, "My Song (final mix).flac" } })
    {
        drop ({ file.getFullPathName() });
        EXPECT_EQ (panel().resultText, name);
        EXPECT_EQ (panel().resultFileName, file.getFileName());
    }

    // A click beside the "x" does nothing; on it, the panel is idle again.
    gui::click (panel(), panel().dropZone.getCentre());
    EXPECT_EQ (panel().resultText, "My Song (final mix).flac");
    gui::click (panel(), panel().clearArea.getCentre());
    EXPECT_TRUE (panel().resultText.isEmpty());
    EXPECT_TRUE (panel().resultFileName.isEmpty());

    // An idle panel takes drops again, and this leaves a result for the closing below to clear.
    drop ({ second.getFullPathName() });
    EXPECT_EQ (panel().resultText, "Other.wav");

    // Closed and opened again: idle.
    gui::clickCentre (panel().closeButton);
    EXPECT_FALSE (panel().isVisible());
    editor->handleMainMenuResult (QuillaneAudioProcessorEditor::revealItemId);
    EXPECT_TRUE (panel().isVisible());
    EXPECT_TRUE (panel().resultText.isEmpty());
}

TEST_F (DecodePanelTest, AClickOnTheIdleRowPicksAFile)
{
    chosen = exported ("picked.wav", "Picked.aiff");
    gui::click (panel(), panel().dropZone.getCentre());
    gui::drainMessages();
    // Comparing whole arrays checks the count as well: one click asked for one dialog.
    EXPECT_EQ (chooserTitles, juce::StringArray ("Select an exported file"));
    EXPECT_EQ (chooserPatterns, juce::StringArray ("*.wav"));
    EXPECT_EQ (panel().resultText, "Picked.aiff");

    // A cancelled dialog changes nothing.
    gui::click (panel(), panel().clearArea.getCentre());
    chosen = juce::File();
    // This opens a dialog because the row was cleared above; with a result showing, a click on the
    // row does nothing.
    gui::click (panel(), panel().dropZone.getCentre());
    gui::drainMessages();
    // The count of two proves that the second dialog was asked for, so the empty result below
    // comes from the cancelling and not from a click that missed.
    EXPECT_EQ (chooserTitles.size(), 2);
    EXPECT_TRUE (panel().resultText.isEmpty());

    // Clicks outside the row open nothing.
    gui::click (panel(), { 5, 5 });
    gui::drainMessages();
    EXPECT_EQ (chooserTitles.size(), 2);
}

// The files to read back are usually the last export's: the dialog used to
// open in the working folder.
TEST_F (DecodePanelTest, TheDialogStartsInTheLastExportFolderWhileItExists)
{
    const auto folder = h.temp.file ("exports");
    ASSERT_TRUE (folder.createDirectory());
    h.processor.lastExportFolder = folder.getFullPathName();
    gui::click (panel(), panel().dropZone.getCentre());
    gui::drainMessages();
    // The folder goes between two clicks on the same panel, so its existence has to be tested at
    // the click. The chosen file stays empty throughout, which keeps the row idle and lets the
    // second click open a dialog.
    ASSERT_TRUE (folder.deleteRecursively());
    gui::click (panel(), panel().dropZone.getCentre());
    gui::drainMessages();
    // One start per click, in order: the folder while it was there, then an empty File, which
    // names no folder.
    EXPECT_EQ (chooserStarts, juce::Array<juce::File> ({ folder, juce::File() }));
}

TEST_F (DecodePanelTest, FilesWithoutAStoredNameSayNoneWasFound)
{
    const auto text = h.temp.file ("notes.txt");
    text.replaceWithText ("just some words, not audio");
    const auto empty = h.temp.file ("empty.wav");
    empty.create();
    const auto folder = h.temp.file ("folder.wav");
    folder.createDirectory();
    const auto plain = h.writeTrack ("plain.wav", 0.1);
    const auto missing = h.temp.file ("missing.wav");

    // Five ways to have no name: not audio, zero bytes, a folder whose name ends in .wav, valid
    // audio without a name, and a path where nothing exists. They all give the same message.
    for (const auto& file : { text, empty, folder, plain, missing })
    {
        drop ({ file.getFullPathName() });
        EXPECT_EQ (panel().resultText, "No stored name found") << file.getFileName();
        // Cleared after each drop, so the text checked in the next round cannot be left over from
        // this one.
        gui::click (panel(), panel().clearArea.getCentre());
        ASSERT_TRUE (panel().resultText.isEmpty());
    }
    EXPECT_EQ (empty.getSize(), 0) << "nothing is written to a decoded file";
    EXPECT_EQ (text.loadFileAsString(), "just some words, not audio");
}

TEST_F (DecodePanelTest, AWavWithOnlyARiffTitleShowsThatTitle)
{
    juce::StringPairArray metadata;
    // The RIFF title is the one piece of metadata set, and the file does not pass through
    // StoredNameWav, so the panel has to take its text from the title.
    metadata.set (juce::WavAudioFormat::riffInfoTitle, "Titled Take 2");
    const auto file = h.temp.file ("titled.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (file, fixtures::makeSine (2, 300, 44100.0, 440.0, 0.25), 44100.0, "WAV", 16,
                                           metadata));
    drop ({ file.getFullPathName() });
    EXPECT_EQ (panel().resultText, "Titled Take 2");
}

TEST_F (DecodePanelTest, IsLaidOutAsTheRowOfTheEditor)
{
    const auto w = panel().getWidth();
    const auto hgt = panel().getHeight();
    // The row's height follows the width in the ratio 58 to 1478: a panel 1478 wide has a row 58
    // high, one 739 wide a row 29 high.
    const auto r = (int) std::lround (w * 58.0 / 1478.0);
    // Centres the row in the height. With a height of 300 and r = 58 this gives 220 / 2 - 29 + 40
    // = 121, so the middle is at 150. Below a height of 80 the max holds the first term at 0.
    const auto y = std::max (0, hgt - 80) / 2 - r / 2 + 40;
    EXPECT_EQ (panel().closeButton.getBounds(), juce::Rectangle<int> (w - 38, 10, 28, 28));
    EXPECT_EQ (panel().dropZone, juce::Rectangle<int> (40, y, w - 80, r));
    // The right-hand 40 pixels of the row itself, from w - 80 to w - 40: a click at the row's
    // centre misses it.
    EXPECT_EQ (panel().clearArea, juce::Rectangle<int> (w - 80, y, 40, r));

    const auto image = gui::paintOnce (panel());
    // The frame is palette entry 1 at alpha 0x99, which is 153 of 255 or 60 percent. It has to be
    // blended over the background, entry 0, before it can be compared with a painted pixel.
    const auto frame = (*qelCurrentTheme)[1].withAlpha ((juce::uint8) 0x99);
    const auto expected = (*qelCurrentTheme)[0].overlaidWith (frame).getARGB();
    // Samples the middle of the row's top edge, where the frame is drawn.
    EXPECT_TRUE (gui::nearlySameColour (gui::argbAt (image, w / 2, y), expected));
    EXPECT_EQ (panel().closeButton.onColour, (*qelCurrentTheme)[11]);
}
