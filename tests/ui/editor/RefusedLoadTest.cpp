#include "EditorHarness.h"
#include "HostileFileFixtures.h"

namespace
{
/** The colour at a corner of the lane's track box, as the lane paints now. */
juce::Colour trackBoxColour (LaneComponent& lane)
{
    const auto box = lane.getTrackBox().toNearestInt();
    return lane.createComponentSnapshot (lane.getLocalBounds()).getPixelAt (box.getX() + 3, box.getBottom() - 3);
}

juce::File writeEmptyWav (EditorHarness& h, const juce::String& name)
{
    const auto file = h.temp.file (name);
    fixtures::writeAudioFile (file, juce::AudioBuffer<float> (2, 0), EditorHarness::rate);
    return file;
}
} // namespace

TEST (RefusedLoad, ADroppedFileThatFailsFlashesItsLaneAndTheLineSaysWhy)
{
    EditorHarness h;
    auto& e = h.openEditor();
    h.tick();
    const auto file = writeEmptyWav (h, "x.wav");
    auto& lane = *e.lanes[1];
    const auto before = trackBoxColour (lane);

    h.dropFiles (lane, lane.getLocalBounds().getCentre(), { file.getFullPathName() });
    EXPECT_FALSE (h.processor.session.slots[1].loaded);
    EXPECT_EQ (trackBoxColour (lane), qelFlashGrey);
    EXPECT_EQ (e.infoOverlay.text, "x.wav: holds no audio");
    // Still grey half a second of paints later, at the window's timer rate.
    for (int i = 0; i < 500 / QuillaneAudioProcessorEditor::timerPeriodMs; ++i)
        trackBoxColour (lane);
    EXPECT_EQ (trackBoxColour (lane), qelFlashGrey);

    // Held for a few seconds, and after them until the pointer moves over
    // the window again; then gone, the lane back to its colour. The window's
    // own timer may have ticked while the drop was delivered.
    h.tick (QuillaneAudioProcessorEditor::refusalHoldTicks / 2);
    EXPECT_EQ (e.infoOverlay.text, "x.wav: holds no audio");
    h.tick (QuillaneAudioProcessorEditor::refusalHoldTicks * 10);
    EXPECT_EQ (e.infoOverlay.text, "x.wav: holds no audio") << "nobody moved: it may not have been read";
    gui::mouseEvent (e, { 30, 30 }, {}, gui::nextEventTime());
    gui::mouseEvent (e, { 40, 35 }, {}, gui::nextEventTime());
    h.tick (2);
    EXPECT_TRUE (e.infoOverlay.text.isEmpty());
    for (int i = 0; i < LaneComponent::refusalFlashPaints; ++i)
        trackBoxColour (lane);
    EXPECT_EQ (trackBoxColour (lane), before);
}

TEST (RefusedLoad, OfSeveralDroppedFilesTheRefusedOneFlashesAndTheOthersLoad)
{
    EditorHarness h;
    auto& e = h.openEditor();
    h.tick();
    const auto good = h.writeTrack ("good.wav", 0.2);
    const auto bad = writeEmptyWav (h, "bad.wav");
    h.dropFiles (*e.lanes[0], e.lanes[0]->getLocalBounds().getCentre(),
                    { good.getFullPathName(), bad.getFullPathName() });
    EXPECT_TRUE (h.processor.session.slots[0].loaded);
    EXPECT_FALSE (h.processor.session.slots[1].loaded);
    EXPECT_EQ (trackBoxColour (*e.lanes[1]), qelFlashGrey);
    EXPECT_NE (trackBoxColour (*e.lanes[0]), qelFlashGrey);
    EXPECT_EQ (e.infoOverlay.text, "bad.wav: holds no audio");
}

TEST (RefusedLoad, AFileWiderThanAnyMasterIsRefusedWithTheReasonAndTheWindowGoesOn)
{
    // 1,441 channels of 32 bits: JUCE's reader read nothing of it, for ever,
    // and the load never ended.
    EditorHarness h;
    auto& e = h.openEditor();
    h.tick();
    const auto wide = h.temp.file ("wide.wav");
    const auto bytes = hostile::wideWav (1441, 32, 8);
    ASSERT_TRUE (wide.replaceWithData (bytes.getData(), bytes.getSize()));
    auto& lane = *e.lanes[0];
    h.dropFiles (lane, lane.getLocalBounds().getCentre(), { wide.getFullPathName() });
    EXPECT_FALSE (h.processor.session.slots[0].loaded);
    EXPECT_EQ (e.infoOverlay.text, "wide.wav: has 1441 channels; at most 64 load (the first two are heard)");

    const auto good = h.writeTrack ("good.wav", 0.2);
    h.dropFiles (lane, lane.getLocalBounds().getCentre(), { good.getFullPathName() });
    EXPECT_TRUE (h.processor.session.slots[0].loaded);
    EXPECT_EQ (h.processor.session.slots[0].fileName, "good.wav");
}

TEST (RefusedLoad, FilesBeyondTheTenthAreNamedNotDroppedUnseen)
{
    EditorHarness h;
    auto& e = h.openEditor();
    h.tick();
    juce::StringArray paths;
    for (int i = 0; i < 12; ++i)
        paths.add (h.writeTrack ("take " + juce::String (i + 1) + ".wav", 0.2).getFullPathName());
    h.dropFiles (*e.lanes[0], e.lanes[0]->getLocalBounds().getCentre(), paths);
    EXPECT_EQ (h.processor.session.countLoadedSlots(), 10);
    EXPECT_EQ (e.infoOverlay.text, "take 11.wav and 1 more: not loaded, every row is taken (ten at most)");

    // One more on a full window: that one, by name.
    h.tick (QuillaneAudioProcessorEditor::refusalHoldTicks + 1);
    const auto late = h.writeTrack ("late.wav", 0.2);
    h.dropFiles (e, { 5, 5 }, { late.getFullPathName() });
    EXPECT_EQ (e.infoOverlay.text, "late.wav: not loaded, every row is taken (ten at most)");
}

TEST (RefusedLoad, NeedTwoFilesSaysWhichTracksCannotBeMeasuredAndWhy)
{
    // Three loaded, one silent and one 0.3 s long: only one can be measured.
    EditorHarness h;
    h.processor.session.loadFileIntoSlot (0, h.writeTrack ("music.wav", 2.0));
    const auto silent = h.temp.file ("silent.wav");
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    ASSERT_TRUE (fixtures::writeAudioFile (silent, silence, EditorHarness::rate));
    h.processor.session.loadFileIntoSlot (1, silent);
    h.processor.session.loadFileIntoSlot (2, h.writeTrack ("short.wav", 0.3));
    auto& e = h.openEditor();
    h.tick();

    ASSERT_FALSE (h.runMatchFromButton());
    ASSERT_EQ (h.processor.session.analysisStatus.load(), Session::NeedTwoFiles);
    h.tick();
    EXPECT_EQ (e.infoOverlay.text,
               "Cannot be measured: B is silent; C is too short (0.30 s, a measurement needs 0.40 s)");
}
