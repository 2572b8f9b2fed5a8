/*
 * Exports a small blind set through the panel and checks file names, stored names, messages,
 * layout and the folder the dialog starts in. SetUp loads the tracks, draws the blind order from a
 * fixed seed, hooks the dialog and the system opener, and opens the panel. A test then sets chosen
 * and calls clickExport, which returns when the background run is over. A completed export closes
 * the panel, so a second one has to open it again from the menu. Blind order links the checks: it
 * maps a row, and so a letter, to an index in sources.
 */
#include "EditorHarness.h"
#include "ExportTestSupport.h"
#include "ui/panels/SystemOpener.h"
#include "blind/BlindOrder.h"
#include "ui/panels/PanelFileChooser.h"
#include "export/StoredNameWav.h"

#include <gtest/gtest.h>

namespace
{
// Used both for the order in SetUp and for the command line's --seed, so the two exports can be
// compared byte for byte.
constexpr juce::int64 seed = 20261212;

/** Three tracks of different lengths, blind with the order the seed draws,
    the export panel open; the folder dialog answered by the test. */
class ExportPanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
        {
            // The position in sources equals the slot number, which lets a value from blindOrder
            // index this list directly.
            sources.add (h.writeTrack ("track " + juce::String (i) + ".wav", 0.2 + 0.1 * i, 0.2 * (i + 1))
                             .getFullPathName());
            h.processor.session.loadFileIntoSlot (i, juce::File (sources[i]));
        }
        editor = &h.openEditor();
        h.tick();

        std::array<bool, BlindOrder::numRows> loaded {};
        // Marks the three filled rows, so the draw knows which rows hold a track.
        loaded[0] = loaded[1] = loaded[2] = true;
        ShuffleRandom random ((std::uint64_t) seed);
        const auto order = BlindOrder::makeBlindPermutation (loaded, random);
        h.processor.session.blindMode = true;
        h.processor.session.blindOrder.assign (order.begin(), order.end());

        PanelFileChooser::answerForTests = [this] (const juce::String& title, const juce::String&, int flags,
                                                   const juce::File& startIn) {
            chooserTitles.add (title);
            chooserFlags.add (flags);
            chooserStarts.add (startIn);
            return chosen;
        };
        SystemOpener::interceptForTests = [this] (const juce::String& what) { opened.add (what); };

        // Taken before the panel opens, because opening it can make the window taller.
        heightWithoutPanel = editor->getHeight();
        editor->handleMainMenuResult (QuillaneAudioProcessorEditor::exportItemId);
        ASSERT_TRUE (editor->exportPanel.isVisible());
    }

    // Clears the static hooks, which capture this fixture, then deletes the folder two levels
    // above the preferences file. The last export folder is kept in the preferences as well as the
    // theme, and a leftover one would change where the next test's first dialog starts.
    void TearDown() override
    {
        PanelFileChooser::answerForTests = nullptr;
        SystemOpener::interceptForTests = nullptr;
        // The theme switch saves the preferences.
        h.processor.globalPrefsFile().getParentDirectory().getParentDirectory().deleteRecursively();
    }

    void typeIntoNameField (const juce::String& text)
    {
        // The click gives the field the keyboard focus; the keys below are sent to the editor and
        // reach the field through it.
        gui::clickCentre (editor->exportPanel.nameField);
        for (auto c : text)
            gui::pressKey (*editor, juce::KeyPress ((int) c, {}, c));
        gui::drainMessages(); // the field reports its changes asynchronously
    }

    /** A click on "Export", then the dialog's answer arrives, and the files
        are written in the background until the panel reports. */
    void clickExport()
    {
        gui::clickCentre (editor->exportPanel.exportButton);
        // Delivers the dialog's answer, which is what starts the export. Without it the wait below
        // could find no export running yet and end too early. After a cancelled dialog nothing is
        // running, and the wait ends at once.
        gui::drainMessages();
        EXPECT_TRUE (gui::pumpUntil ([this] { return ! editor->exportPanel.isExporting(); }, 60000));
    }

    static juce::StringArray wavNames (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.wav"))
            names.add (f.getFileName());
        // A directory listing has no fixed order, so the names are sorted before they are
        // compared.
        names.sort (false);
        return names;
    }

    EditorHarness h;
    // Not to be used after h.closeEditor().
    QuillaneAudioProcessorEditor* editor = nullptr;
    int heightWithoutPanel = 0;
    juce::StringArray sources;
    // The dialog's answer; an empty File stands for cancelling.
    juce::File chosen;
    juce::StringArray chooserTitles;
    juce::Array<int> chooserFlags;
    juce::Array<juce::File> chooserStarts;
    juce::StringArray opened;
};
} // namespace

TEST_F (ExportPanelTest, WritesWhatTheCommandLineWritesForTheSameSet)
{
    EXPECT_EQ (heightWithoutPanel, 269);
    EXPECT_EQ (editor->getHeight(), 300) << "the panel needs 300 pixels";
    typeIntoNameField ("Demo");
    // The field passes its text on to the session, where the export takes the name from.
    EXPECT_EQ (h.processor.session.exportName, "Demo");

    chosen = h.temp.file ("panel");
    clickExport();

    EXPECT_EQ (chooserTitles, juce::StringArray ("Choose export folder"));
    EXPECT_EQ (chooserFlags,
               juce::Array<int> (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories));
    EXPECT_FALSE (editor->exportPanel.isVisible()) << "a completed export closes the panel";
    EXPECT_EQ (editor->getHeight(), heightWithoutPanel);
    EXPECT_EQ (opened, juce::StringArray (chosen.getFullPathName()));
    EXPECT_EQ (wavNames (chosen), juce::StringArray ("Demo_A.wav", "Demo_B.wav", "Demo_C.wav"));

    // Each letter stores the name of the track the listener heard under it.
    for (int row = 0; row < 3; ++row)
    {
        const auto file = chosen.getChildFile ("Demo_" + juce::String::charToString ('A' + row) + ".wav");
        EXPECT_EQ (StoredNameWav::readStoredName (file, h.processor.session.formatManager),
                   juce::File (sources[h.processor.session.blindOrder[(size_t) row]]).getFileName());
    }

    // And the decoding panel reads the names back from the files dropped on it.
    editor->handleMainMenuResult (QuillaneAudioProcessorEditor::revealItemId);
    auto& decode = editor->decodePanel;
    for (int row = 0; row < 3; ++row)
    {
        const auto file = chosen.getChildFile ("Demo_" + juce::String::charToString ('A' + row) + ".wav");
        gui::dropFiles (decode, decode.dropZone.getCentre(), { file.getFullPathName() });
        EXPECT_EQ (decode.resultText, juce::File (sources[h.processor.session.blindOrder[(size_t) row]]).getFileName());
        gui::click (decode, decode.clearArea.getCentre());
    }

    const auto cliOut = h.temp.file ("cli");
    // The same seed, name and source order as the panel's export; the files come last, as plain
    // arguments.
    juce::StringArray args { "export", "--seed", juce::String (seed), "--name", "Demo", "--out",
                             cliOut.getFullPathName() };
    args.addArray (sources);
    ASSERT_EQ (exporttest::runCli (args).exitCode, 0);
    // Fatal, because the loop below opens the files of both folders by these names.
    ASSERT_EQ (wavNames (cliOut), wavNames (chosen));
    for (const auto& name : wavNames (chosen))
        EXPECT_EQ (exporttest::readBytes (chosen.getChildFile (name)), exporttest::readBytes (cliOut.getChildFile (name)))
            << name;
}

TEST_F (ExportPanelTest, CancellingTheDialogWritesNothingAndStaysOpen)
{
    const auto folder = h.temp.file ("never");
    chosen = juce::File();
    clickExport();
    EXPECT_EQ (chooserTitles.size(), 1);
    // Unlike a completed export, a cancelled dialog leaves the panel open for another try.
    EXPECT_TRUE (editor->exportPanel.isVisible());
    EXPECT_TRUE (opened.isEmpty());
    EXPECT_FALSE (folder.exists());
}

TEST_F (ExportPanelTest, WithoutANameTheFilesAreTheLettersAndNothingIsOverwritten)
{
    // A name of spaces counts as no name: the files are A.wav and so on, with no prefix or
    // underscore.
    typeIntoNameField ("   ");
    chosen = h.temp.file ("twice");
    clickExport();
    ASSERT_EQ (wavNames (chosen), juce::StringArray ("A.wav", "B.wav", "C.wav"));
    const auto firstA = exporttest::readBytes (chosen.getChildFile ("A.wav"));

    // Reopened for a second export into the same folder after a reshuffle.
    h.processor.session.blindOrder = { 2, 1, 0, 3, 4, 5, 6, 7, 8, 9 };
    editor->handleMainMenuResult (QuillaneAudioProcessorEditor::exportItemId);
    EXPECT_EQ (editor->exportPanel.nameField.getText(), "   ") << "the name survives";
    clickExport();
    // Three files from each run: the second has to find free names instead of replacing A, B and
    // C.
    EXPECT_EQ (wavNames (chosen).size(), 6);
    EXPECT_EQ (exporttest::readBytes (chosen.getChildFile ("A.wav")), firstA);
    EXPECT_EQ (opened.size(), 2);
}

TEST_F (ExportPanelTest, AFolderThatCannotBeWrittenGetsNothingAndIsNotOpened)
{
    // Below a plain file no folder can be made, whoever runs the test.
    const auto plainFile = h.temp.file ("plain.txt");
    ASSERT_TRUE (plainFile.replaceWithText ("not a folder"));
    chosen = plainFile.getChildFile ("out");
    clickExport();
    EXPECT_FALSE (editor->exportPanel.isVisible()) << "the export completed, writing nothing";
    EXPECT_TRUE (opened.isEmpty());
    EXPECT_EQ (plainFile.loadFileAsString(), "not a folder");
    // The line says what could not be written, never that it was.
    EXPECT_TRUE (editor->infoOverlay.text.isNotEmpty());
    EXPECT_FALSE (editor->infoOverlay.text.startsWith ("Exported")) << editor->infoOverlay.text;

    // A read-only folder: nothing is written unless this user may write anyway.
    const auto readOnly = h.temp.file ("readonly");
    ASSERT_TRUE (readOnly.createDirectory());
    ASSERT_TRUE (readOnly.setReadOnly (true));
    // Asks the system instead of assuming: a user such as root can write to a read-only folder,
    // and the expected counts below follow from the answer.
    const auto writable = juce::File (readOnly.getChildFile ("probe")).create().wasOk();
    readOnly.getChildFile ("probe").deleteFile();
    editor->handleMainMenuResult (QuillaneAudioProcessorEditor::exportItemId);
    chosen = readOnly;
    clickExport();
    EXPECT_EQ (wavNames (readOnly).size(), writable ? 3 : 0);
    // The failed export above opened nothing, so this counts the second export alone.
    EXPECT_EQ (opened.size(), writable ? 1 : 0);
    // Makes the folder writable again so that it can be deleted with the rest of the temporary
    // files.
    readOnly.setReadOnly (false);
}

TEST_F (ExportPanelTest, NameFieldShowsItsPlaceholderOnlyWhileUnfocused)
{
    auto& field = editor->exportPanel.nameField;
    EXPECT_EQ (field.getTextToShowWhenEmpty(), "Name (optional)");
    gui::clickCentre (field);
    EXPECT_TRUE (field.hasKeyboardFocus (true));
    // With the focus in the field the placeholder is taken away, even though nothing has been
    // typed.
    EXPECT_TRUE (field.getTextToShowWhenEmpty().isEmpty());

    // Sixty characters at most.
    for (int i = 0; i < 70; ++i)
        gui::pressKey (*editor, juce::KeyPress ('x', {}, 'x'));
    gui::drainMessages();
    // Of the 70 keys pressed, the last 10 are dropped.
    EXPECT_EQ (field.getText().length(), 60);
    EXPECT_EQ (h.processor.session.exportName, field.getText());

    gui::clickCentre (editor->exportPanel.closeButton);
    EXPECT_FALSE (editor->exportPanel.isVisible());
    EXPECT_EQ (editor->getHeight(), heightWithoutPanel);
    // This is the placeholder setting, not what is on screen: it returns when the field loses the
    // focus, though the field still holds 60 characters.
    EXPECT_EQ (field.getTextToShowWhenEmpty(), "Name (optional)");

    // A new editor shows the name kept in the processor.
    h.closeEditor();
    // Both editor and field belong to the closed window here, so the new one is reached through
    // the returned reference.
    EXPECT_EQ (h.openEditor().exportPanel.nameField.getText(), juce::String::repeatedString ("x", 60));
}

TEST_F (ExportPanelTest, IsLaidOutAndColouredFromThePalette)
{
    auto& panel = editor->exportPanel;
    const auto w = panel.getWidth();
    EXPECT_EQ (panel.getBounds(), editor->getLocalBounds());
    EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (w - 38, 10, 28, 28));
    // Centred: 154 is half of 308, as 70 is half of the button's 140. The field ends at 224, which
    // leaves 12 pixels before the button at 236.
    EXPECT_EQ (panel.nameField.getBounds(), juce::Rectangle<int> (w / 2 - 154, 195, 308, 29));
    EXPECT_EQ (panel.exportButton.getBounds(), juce::Rectangle<int> (w / 2 - 70, 236, 140, 29));

    // Light has to come first: the fixture starts in the light theme, and the menu item switches
    // to dark once, in the second round.
    for (const auto dark : { false, true })
    {
        if (dark)
            editor->handleMainMenuResult (QuillaneAudioProcessorEditor::themeItemId);
        const auto& p = dark ? qelDark : qelLight;
        // The same orange in both themes, unlike the colours below, which change with the palette.
        EXPECT_EQ (panel.exportButton.onColour, qelFlashOrange);
        EXPECT_EQ (panel.exportButton.outlineColour, p[1]);
        EXPECT_EQ (panel.exportButton.textColour, p[1]);
        EXPECT_EQ (panel.closeButton.onColour, p[11]);
        EXPECT_EQ (panel.nameField.outlineColour, p[1]);
        EXPECT_EQ (panel.nameField.findColour (juce::TextEditor::textColourId), p[1]);

        const auto image = gui::paintOnce (panel);
        // A point at the left edge, clear of the controls, so it shows the panel's background.
        EXPECT_TRUE (gui::nearlySameColour (gui::argbAt (image, 5, 150), p[0].getARGB()));
        // The name field's frame.
        EXPECT_TRUE (gui::nearlySameColour (gui::argbAt (image, w / 2, 195), p[1].getARGB()));
    }
}

TEST_F (ExportPanelTest, TheWindowSaysWhereTheFilesWentAndTheNextDialogStartsThere)
{
    chosen = h.temp.file ("first");
    clickExport();
    ASSERT_EQ (wavNames (chosen).size(), 3);
    // No folder is remembered yet, so the first dialog gets an empty File.
    EXPECT_EQ (chooserStarts, juce::Array<juce::File> (juce::File()));
    EXPECT_EQ (editor->infoOverlay.text, "Exported 3 files to " + chosen.getFullPathName());

    // Kept in the preferences: a new instance's dialog starts there too.
    QuillaneAudioProcessor later;
    // Nothing is handed over from the first processor, so the value can only have come through the
    // saved preferences.
    EXPECT_EQ (later.lastExportFolder, chosen.getFullPathName());

    editor->handleMainMenuResult (QuillaneAudioProcessorEditor::exportItemId);
    ASSERT_TRUE (editor->exportPanel.isVisible());
    // The second dialog is cancelled; the hook has recorded its start folder by then.
    chosen = juce::File();
    clickExport();
    ASSERT_EQ (chooserStarts.size(), 2);
    // Spelled out again because chosen has been emptied.
    EXPECT_EQ (chooserStarts[1], h.temp.file ("first"));
}

// A load that ends while the panel is open draws a new blind order: the
// letters written are the ones the window shows when the files are written.
TEST_F (ExportPanelTest, ExportsTheOrderInForceWhenItWritesNotWhenThePanelOpened)
{
    // A copy, not a reference, or the comparison below would compare the order with itself.
    const auto openedWith = h.processor.session.blindOrder;
    const auto added = h.writeTrack ("track 3.wav", 0.4, 0.3);
    // Appended at index 3 to match slot 3, which it is loaded into next.
    sources.add (added.getFullPathName());
    h.processor.session.startLoading ({ 3 }, { added });
    // The load runs in the background, so messages are pumped until the fourth slot is filled.
    ASSERT_TRUE (gui::pumpUntil ([this] { return h.processor.session.countLoadedSlots() == 4; }, 20000));
    // Whatever the draw gave, an order other than the one the panel opened with.
    for (std::uint64_t s = 1; h.processor.session.blindOrder == openedWith; ++s)
        h.processor.session.drawBlindOrder (s);
    ASSERT_TRUE (editor->exportPanel.isVisible());

    chosen = h.temp.file ("later order");
    clickExport();
    // Four letters although the panel opened with three tracks: the set is read at the export, not
    // at the opening.
    EXPECT_EQ (wavNames (chosen), juce::StringArray ("A.wav", "B.wav", "C.wav", "D.wav"));
    for (int row = 0; row < 4; ++row)
    {
        const auto file = chosen.getChildFile (juce::String::charToString ('A' + row) + ".wav");
        EXPECT_EQ (StoredNameWav::readStoredName (file, h.processor.session.formatManager),
                   juce::File (sources[h.processor.session.blindOrder[(size_t) row]]).getFileName())
            << row;
    }
}
