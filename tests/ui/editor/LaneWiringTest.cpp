/*
 * Drops files and clicks on the editor's rows and checks which session slot each action reaches.
 * Each test builds its own EditorHarness, which holds the processor, the editor and the temporary
 * audio files, then reads the result back from the session's slots, the lanes and the info line. A
 * row and its slot share an index until a blind order comes between them, so the blind test goes
 * through that order. Tracks loaded before openEditor are there when the editor builds its rows;
 * later ones arrive through drops.
 */
#include "EditorHarness.h"
#include "ExternalPrograms.h"
#include "blind/RowMapping.h"
#include "ui/editor/EditorLayout.h"

namespace
{
// The middle of the lane lies clear of both special areas the tests click: the selector around x
// 10 and the clear area around 20 pixels from the right edge. The point is in the lane's own
// coordinates, so it goes with that lane as the target.
juce::Point<int> trackBoxPoint (const LaneComponent& lane) { return { lane.getWidth() / 2, lane.getHeight() / 2 }; }

juce::StringArray pathsOf (const juce::Array<juce::File>& files)
{
    // A file drag in JUCE hands over path strings, not File objects, so drops are given in that
    // form.
    juce::StringArray paths;
    for (const auto& f : files)
        paths.add (f.getFullPathName());
    return paths;
}

// Writes count tracks of 0.1 s, numbered from 0 after the prefix. The distinct names matter: tests
// compare files[i] with a slot's fileName to see that files are placed in the order they were
// dropped.
juce::Array<juce::File> writeTracks (EditorHarness& h, int count, const juce::String& prefix = "file")
{
    juce::Array<juce::File> files;
    for (int i = 0; i < count; ++i)
        files.add (h.writeTrack (prefix + juce::String (i) + ".wav", 0.1));
    return files;
}
} // namespace

TEST (LaneWiring, OneDroppedFileLoadsIntoTheSlotBehindTheRow)
{
    EditorHarness h;
    auto& e = h.openEditor();
    const auto file = h.writeTrack ("dropped.wav", 0.2);
    // A single file goes to the very row it lands on. Row 1 is used while row 0 is empty, so a
    // drop that looked for the first free row would fill slot 0 and fail here.
    h.dropFiles (*e.lanes[1], trackBoxPoint (*e.lanes[1]), { file.getFullPathName() });
    EXPECT_TRUE (h.processor.session.slots[1].loaded);
    EXPECT_EQ (h.processor.session.slots[1].fileName, "dropped.wav");
    EXPECT_FALSE (h.processor.session.slots[0].loaded);
    EXPECT_EQ (h.nameInRow (1), "dropped.wav");

    // Dropped on a loaded row, it replaces the track.
    h.dropFiles (*e.lanes[1], trackBoxPoint (*e.lanes[1]), { h.writeTrack ("other.wav", 0.2).getFullPathName() });
    EXPECT_EQ (h.processor.session.slots[1].fileName, "other.wav");
}

TEST (LaneWiring, FiveFilesOnTwoEmptyRowsAddThreeRowsAndGrowTheWindow)
{
    EditorHarness h;
    auto& e = h.openEditor();
    const auto files = writeTracks (h, 5);
    // Files 0 and 1 take the two empty rows; files 2, 3 and 4 each need a new one.
    h.dropFiles (*e.lanes[0], trackBoxPoint (*e.lanes[0]), pathsOf (files));

    ASSERT_EQ (e.lanes.size(), 5u);
    EXPECT_EQ (e.getHeight(), EditorLayout::heightFor (5, 1.0f));
    EXPECT_EQ (e.getHeight(), 349);
    for (int r = 0; r < 5; ++r)
    {
        EXPECT_EQ (e.lanes[(size_t) r]->row, r);
        EXPECT_EQ (h.processor.session.slots[(size_t) r].fileName, files[r].getFileName());
        // Rows start at y 99 and are 40 pixels high at zoom 1. Row 4 sits at 99 + 160 = 259 and
        // ends at 299, which leaves 50 pixels of the 349 below the rows.
        EXPECT_EQ (e.lanes[(size_t) r]->getBounds().getY(), 99 + r * 40);
    }
}

TEST (LaneWiring, FilesFillFreeRowsFirstAndNeverMakeMoreThanTenRows)
{
    struct Case
    {
        int files;
        size_t lanesAfter;
        std::vector<int> slotsFilled;
    };
    // Slots 0 and 5 are taken and eight rows exist. Four files fit in slots 1 to 4, so no row is
    // added, although the drop lands on row 6. Twelve files fill 1 to 4, 6 and 7, then two added
    // rows reach the limit of ten; the last four files find no place.
    const Case cases[] = { { 4, 8, { 1, 2, 3, 4 } }, { 12, 10, { 1, 2, 3, 4, 6, 7, 8, 9 } } };
    for (const auto& c : cases)
    {
        EditorHarness h;
        h.processor.session.loadFileIntoSlot (0, h.writeTrack ("keep0.wav", 0.1));
        h.processor.session.loadFileIntoSlot (5, h.writeTrack ("keep5.wav", 0.1));
        auto& e = h.openEditor();
        // Adds only the rows still lacking, whatever number the editor opened with for the two
        // loaded slots.
        while (e.lanes.size() < 8)
            e.addLaneComponent ((int) e.lanes.size());
        // The added lanes need their layout before the drop, because the drop point is taken from
        // lane 6's size.
        e.resized();

        const auto files = writeTracks (h, c.files);
        h.dropFiles (*e.lanes[6], trackBoxPoint (*e.lanes[6]), pathsOf (files));
        EXPECT_EQ (e.lanes.size(), c.lanesAfter) << c.files << " files";
        EXPECT_EQ (h.processor.session.slots[0].fileName, "keep0.wav");
        EXPECT_EQ (h.processor.session.slots[5].fileName, "keep5.wav");
        for (size_t i = 0; i < c.slotsFilled.size(); ++i)
            EXPECT_EQ (h.processor.session.slots[(size_t) c.slotsFilled[i]].fileName, files[(int) i].getFileName());
        // Gives 2 + 4 = 6 and 2 + 8 = 10. With the names checked above, the total shows that the
        // surplus files replaced nothing.
        EXPECT_EQ (h.processor.session.countLoadedSlots(), 2 + (int) c.slotsFilled.size());
    }
}

TEST (LaneWiring, DroppingFilesNeverShrinksATallerWindow)
{
    EditorHarness h;
    auto& e = h.openEditor();
    // Three rows end at 99 + 3 * 40 = 219, so a window 500 high already has room and must keep its
    // height.
    e.setSize (e.getWidth(), 500);
    const auto files = writeTracks (h, 3);
    h.dropFiles (*e.lanes[0], trackBoxPoint (*e.lanes[0]), pathsOf (files));
    EXPECT_EQ (e.lanes.size(), 3u);
    EXPECT_EQ (e.getHeight(), 500);
    // The button follows the last row, at 219 + 7 = 226, and does not stick to the bottom of the
    // taller window.
    EXPECT_EQ (e.addTrackButton.getY(), 99 + 3 * 40 + 7);
}

TEST (LaneWiring, DropsOfNoFileLoadNothingAndKeepEverything)
{
    EditorHarness h;
    h.processor.session.loadFileIntoSlot (0, h.writeTrack ("kept.wav", 0.1));
    auto& e = h.openEditor();
    // A folder with an audio extension: judged by its name alone it would pass for a track.
    const auto folder = h.temp.file ("folder.wav");
    folder.createDirectory();

    const juce::StringArray drops[] = {
        { folder.getFullPathName() },
        { h.temp.file ("missing.wav").getFullPathName() },
        { folder.getFullPathName(), h.temp.file ("gone.flac").getFullPathName() },
    };
    // Each list is dropped on a loaded row and on an empty one, since a drop could do harm by
    // replacing a track or by filling a slot. Nothing is reported either, so the info line stays
    // empty.
    for (const auto& paths : drops)
    {
        h.dropFiles (*e.lanes[0], trackBoxPoint (*e.lanes[0]), paths);
        h.dropFiles (*e.lanes[1], trackBoxPoint (*e.lanes[1]), paths);
        EXPECT_EQ (h.processor.session.slots[0].fileName, "kept.wav") << paths.joinIntoString (", ");
        EXPECT_FALSE (h.processor.session.slots[1].loaded) << paths.joinIntoString (", ");
        EXPECT_EQ (e.lanes.size(), 2u);
        EXPECT_TRUE (e.infoOverlay.text.isEmpty());
    }
}

TEST (LaneWiring, DroppedFilesLoadByTheirContentWhateverTheirName)
{
    EditorHarness h;
    auto& e = h.openEditor();
    h.tick();
    const auto path = [] (const juce::File& f) { return f.getFullPathName(); };
    const auto ogg = h.temp.file ("take.ogg");
    ASSERT_TRUE (fixtures::runTool ({ "sox", "-n", "-r", "48000", "-c", "2", path (ogg), "synth", "0.3", "sine", "440" }));
    // sox names the format by the extension; then the extension goes.
    const auto named = h.temp.file ("bare.wav");
    ASSERT_TRUE (fixtures::runTool ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", path (named), "synth", "0.3",
                                      "sine", "440" }));
    const auto bare = h.temp.file ("bare");
    ASSERT_TRUE (named.moveFileTo (bare));

    h.dropFiles (*e.lanes[0], trackBoxPoint (*e.lanes[0]), { path (ogg) });
    h.dropFiles (*e.lanes[1], trackBoxPoint (*e.lanes[1]), { path (bare) });
    EXPECT_EQ (h.processor.session.slots[0].fileName, "take.ogg");
    EXPECT_EQ (h.processor.session.slots[1].fileName, "bare");
    // 0.3 s at 48000 Hz is 14400 samples. The exact count shows that both files were decoded in
    // full, the one without an extension included.
    EXPECT_EQ (h.processor.session.slots[0].buffer.getNumSamples(), 14400);
    EXPECT_EQ (h.processor.session.slots[1].buffer.getNumSamples(), 14400);
    EXPECT_TRUE (e.infoOverlay.text.isEmpty());

    // A file that is no audio is taken too, and the loader refuses it aloud.
    const auto notes = h.temp.file ("notes.txt");
    notes.replaceWithText ("not audio at all");
    h.dropFiles (*e.lanes[1], trackBoxPoint (*e.lanes[1]), { path (notes) });
    // A refused load leaves the row's earlier track in its slot.
    EXPECT_EQ (h.processor.session.slots[1].fileName, "bare");
    EXPECT_TRUE (e.infoOverlay.text.startsWith ("notes.txt: ")) << e.infoOverlay.text;
    EXPECT_GT (e.lanes[1]->refusalFlashTicks, 0);
}

TEST (LaneWiring, WithNoAudioDeviceDroppedFilesLoadAndTheDeviceRateResamplesThem)
{
    // A Standalone with no device open never gets a host rate; the files load
    // at the session's own rate, and a device opened later resamples them.
    EditorHarness h (1.0f, true, EditorHarness::Device::none);
    auto& e = h.openEditor();
    h.tick();
    const auto first = h.writeTrack ("first.wav", 0.2, 0.5, 44100.0);
    const auto second = h.writeTrack ("second.wav", 0.5, 0.25, 44100.0);
    // Two files on row 0: the first takes that row, the second the free row 1.
    h.dropFiles (*e.lanes[0], trackBoxPoint (*e.lanes[0]), { first.getFullPathName(), second.getFullPathName() });
    auto& session = h.processor.session;
    EXPECT_TRUE (e.infoOverlay.text.isEmpty()) << e.infoOverlay.text;
    ASSERT_EQ (session.countLoadedSlots(), 2);
    EXPECT_EQ (session.hostSampleRate, Session::rateWithoutHost);
    // The files hold 0.2 s and 0.5 s at 44100 Hz, that is 8820 and 22050 samples. The 9600 and
    // 24000 expected here are the same durations at 48000 Hz, so the load itself already resampled
    // them.
    EXPECT_EQ (session.slots[0].buffer.getNumSamples(), 9600);
    EXPECT_EQ (session.slots[1].buffer.getNumSamples(), 24000);
    EXPECT_EQ (h.nameInRow (1), "second.wav");

    // Stands in for a device opened later: no inputs, two outputs, blocks of 512. Both loaded
    // tracks must survive the change of rate, and their sample counts double from 48000 to 96000
    // Hz.
    h.processor.setPlayConfigDetails (0, 2, 96000.0, 512);
    h.processor.prepareToPlay (96000.0, 512);
    EXPECT_EQ (session.countLoadedSlots(), 2);
    EXPECT_EQ (session.slots[0].buffer.getNumSamples(), 19200);
    EXPECT_EQ (session.slots[1].buffer.getNumSamples(), 48000);
}

TEST (LaneWiring, ClickingClearsInTheClearAreaAndSelectsElsewhere)
{
    EditorHarness h;
    auto& e = h.openWithTracks (2);
    h.processor.session.selectSlot (0);

    auto& laneB = *e.lanes[1];
    // The selector at the left and the middle of the track box both select. The second click also
    // shows that a press there does not clear the track.
    gui::click (laneB, { 10, laneB.getHeight() / 2 });
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 1);
    gui::click (laneB, trackBoxPoint (laneB));
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 1);
    EXPECT_TRUE (h.processor.session.slots[1].loaded);

    // A right click does nothing at all.
    gui::click (*e.lanes[0], { 10, 10 }, {}, true);
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 1);

    h.processor.session.play();
    // 20 pixels from the right edge falls in the clear area. Row 1 is the selected and playing
    // one, so clearing it also has to move the selection.
    gui::click (laneB, { laneB.getWidth() - 20, laneB.getHeight() / 2 });
    EXPECT_FALSE (h.processor.session.slots[1].loaded);
    // The heard row went: the other one is heard, from the same moment.
    EXPECT_TRUE (h.processor.session.playing.load());
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 0);
    EXPECT_EQ (e.lanes.size(), 2u); // the row stays

    // An empty row's selector flashes and selects nothing.
    h.tick();
    h.processor.session.selectSlot (0);
    gui::click (laneB, { 10, laneB.getHeight() / 2 });
    // Read straight after the click, before a tick can count the flash down.
    EXPECT_EQ (laneB.flashTicks, 8);
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 0);
}

TEST (LaneWiring, WhileBlindRowsActOnTheSlotBehindThem)
{
    EditorHarness h;
    auto& e = h.openWithTracks (3);
    // The order maps rows to slots: row 0 shows slot 1, row 1 slot 2 and row 2 slot 0. Rows 3 and
    // up keep their own index.
    h.processor.session.blindOrder = { 1, 2, 0, 3, 4, 5, 6, 7, 8, 9 };
    h.processor.session.blindMode = true;
    // Order and mode were written straight into the session; the tick lets the editor take them up
    // before the clicks.
    h.tick();

    // Blind: a click in the clear area selects the track instead.
    h.processor.session.selectSlot (1);
    auto& laneC = *e.lanes[2];
    gui::click (laneC, { laneC.getWidth() - 20, laneC.getHeight() / 2 });
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 0);
    EXPECT_TRUE (h.processor.session.slots[0].loaded);

    h.dropFiles (laneC, trackBoxPoint (laneC), { h.writeTrack ("new.wav", 0.1).getFullPathName() });
    EXPECT_EQ (h.processor.session.slots[0].fileName, "new.wav");

    // The load dealt the tracks to the rows again. Names shown again, the rows
    // keep their tracks: clearing the row that shows the new one empties slot 0.
    gui::clickCentre (e.blindButton);
    EXPECT_FALSE (h.processor.session.blindMode);
    h.tick();
    // The new deal cannot be foretold, so the row is looked up from slot 0 through the order in
    // force now.
    auto& newRow = *e.lanes[(size_t) RowMapping::rowOfSlot (h.processor.session.blindOrder, 0)];
    EXPECT_EQ (newRow.fileName, "new.wav");
    gui::click (newRow, { newRow.getWidth() - 20, newRow.getHeight() / 2 });
    EXPECT_FALSE (h.processor.session.slots[0].loaded);
    EXPECT_TRUE (h.processor.session.slots[1].loaded);
    EXPECT_TRUE (h.processor.session.slots[2].loaded);
}

// Files dropped beside the rows (above them, on the info line) go into the
// free rows, as several dropped on a row do, where a drop used to be taken
// and nothing said; not while a panel covers the window.
TEST (LaneWiring, FilesDroppedBesideTheRowsFillTheFreeRowsButNotUnderAPanel)
{
    EditorHarness h;
    h.processor.session.loadFileIntoSlot (0, h.writeTrack ("kept.wav", 0.1));
    auto& e = h.openEditor();
    const auto files = writeTracks (h, 2);
    const juce::Point<int> besideTheRows { 4, 4 };
    ASSERT_EQ (e.getComponentAt (besideTheRows), &e) << "the point is the editor's own";

    // Slot 0 is taken, so the first file goes into the free row 1 and the second adds row 2.
    h.dropFiles (e, besideTheRows, pathsOf (files));
    ASSERT_EQ (e.lanes.size(), 3u);
    EXPECT_EQ (h.processor.session.slots[0].fileName, "kept.wav");
    EXPECT_EQ (h.processor.session.slots[1].fileName, files[0].getFileName());
    EXPECT_EQ (h.processor.session.slots[2].fileName, files[1].getFileName());

    // One file: the first free row, a new one here.
    const auto one = h.writeTrack ("one.wav", 0.1);
    h.dropFiles (e, { 4, e.getHeight() - 4 }, { one.getFullPathName() });
    EXPECT_EQ (h.processor.session.slots[3].fileName, "one.wav");

    // A panel over the window takes no files, and nothing behind it does.
    e.handleMainMenuResult (QuillaneAudioProcessorEditor::abxItemId);
    ASSERT_TRUE (e.abxPanel.isVisible());
    const auto under = h.writeTrack ("under a panel.wav", 0.1);
    h.dropFiles (e, besideTheRows, { under.getFullPathName() });
    h.dropFiles (e, e.abxPanel.getBounds().getCentre(), { under.getFullPathName() });
    // The four are the kept track, the two files and the single one; neither drop with the panel
    // open has added a fifth.
    EXPECT_EQ (h.processor.session.countLoadedSlots(), 4);
    EXPECT_EQ (e.lanes.size(), 4u);
}
