// A session restored from the host's state, as the window shows it: the rows
// it had, a lane whose file is missing or changed saying so, the line that
// says why blind mode is off, and a drop on that lane relinking a file.
#include "EditorHarness.h"
#include "MessageLoop.h"

namespace
{
juce::MemoryBlock stateOf (QuillaneAudioProcessor& p)
{
    juce::MemoryBlock data;
    p.getStateInformation (data);
    return data;
}

void restore (QuillaneAudioProcessor& p, const juce::MemoryBlock& state)
{
    const auto before = p.restoresApplied;
    p.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (gui::pumpUntil ([&] { return p.restoresApplied != before; }));
}
} // namespace

TEST (RestoredSession, MissingAndChangedLanesSayItAndADropRelinks)
{
    EditorHarness saved;
    const auto a = saved.writeTrack ("alpha.wav", 0.3);
    const auto b = saved.writeTrack ("bravo.wav", 0.3);
    const auto c = saved.writeTrack ("charlie.wav", 0.3);
    saved.processor.session.loadFilesIntoSlots ({ 0, 1, 2 }, { a, b, c });
    saved.processor.session.blindMode = true;
    saved.processor.session.drawBlindOrder (3);
    saved.openEditor();
    saved.tick();
    const auto state = stateOf (saved.processor);
    saved.closeEditor();

    ASSERT_TRUE (b.deleteFile());
    ASSERT_TRUE (c.setLastModificationTime (c.getLastModificationTime() + juce::RelativeTime::seconds (10)));

    EditorHarness h;
    auto& e = h.openEditor();
    restore (h.processor, state);
    h.tick();

    // Blind mode is off, so rows are slots again.
    EXPECT_FALSE (h.processor.session.blindMode);
    ASSERT_GE (e.lanes.size(), 3u);
    EXPECT_TRUE (e.lanes[0]->loaded);
    EXPECT_EQ (e.lanes[1]->note, "missing: bravo.wav");
    EXPECT_EQ (e.lanes[2]->note, "changed: charlie.wav");
    EXPECT_EQ (e.infoOverlay.text, "Blind mode off: 1 missing, 1 changed since the session was saved.");

    h.dropFiles (*e.lanes[2], e.lanes[2]->getLocalBounds().getCentre(), { c.getFullPathName() });
    h.tick();
    EXPECT_TRUE (e.lanes[2]->loaded);
    EXPECT_TRUE (e.lanes[2]->note.isEmpty());
    EXPECT_EQ (h.processor.session.slots[2].fileName, "charlie.wav");
}

TEST (RestoredSession, AWindowOpenedAfterTheRestoreShowsTheSavedRows)
{
    EditorHarness saved;
    saved.loadTrack (0);
    saved.loadTrack (1);
    auto& e = saved.openEditor();
    while (e.lanes.size() < 6)
        e.addLaneComponent ((int) e.lanes.size());
    saved.tick();
    const auto state = stateOf (saved.processor);

    EditorHarness h;
    restore (h.processor, state);
    auto& restored = h.openEditor();
    h.tick();
    EXPECT_EQ (restored.lanes.size(), 6u);
    EXPECT_EQ (h.processor.session.countLoadedSlots(), 2);
    EXPECT_TRUE (restored.infoOverlay.text.isEmpty());
}

TEST (RestoredSession, AStateLouderThanAnyMatchIsRefusedAndTheWindowSaysWhy)
{
    // Every gain a million: it played at +234 dBFS under a read-out of -120 LUFS.
    const juce::String loud ("<QUILLANE_SESSION version=\"2\" rows=\"2\" blind=\"0\" selected=\"0\" match=\"1\" "
                             "matchValid=\"1\" matchedLufs=\"-120\" ceiling=\"1000000\" storedCeiling=\"1000000\" "
                             "outputGain=\"1000000\" slot0Path=\"/music/a.wav\" slot0Size=\"10\" slot0Modified=\"1\" "
                             "slot0GainDb=\"120\" slot0Gain=\"1000000\"/>");
    EditorHarness h;
    auto& e = h.openEditor();
    restore (h.processor, juce::MemoryBlock (loud.toRawUTF8(), loud.getNumBytesAsUTF8()));
    h.tick();
    EXPECT_EQ (e.infoOverlay.text, "Session not restored: damaged: ceiling is 1000000, outside what Quillane sets "
                                   "(0.999 to 1.001). The project keeps it until you load a file.");
    EXPECT_FALSE (h.processor.session.matchActive.load());
    EXPECT_EQ (h.processor.session.masterGain.load(), 1.0f);
    // Kept for the host's next save, as it came.
    EXPECT_EQ (stateOf (h.processor).toString(), loud);
}
