#include "EditorHarness.h"

namespace
{
/** Noise at 44.1 kHz, so the load resamples it to the host's 48 kHz and
    takes long enough to be watched. */
juce::File writeLongNoise (EditorHarness& h, const juce::String& name, double seconds, int seed)
{
    juce::Random random (seed);
    const auto file = h.temp.file (name);
    fixtures::writeAudioFile (file, fixtures::makeBuffer (2, (int) (seconds * 44100.0), [&] (int, int) {
                                  return (random.nextFloat() - 0.5f) * 0.4f;
                              }),
                              44100.0);
    return file;
}

float peakOf (const juce::AudioBuffer<float>& b) { return b.getMagnitude (0, b.getNumSamples()); }
} // namespace

TEST (BackgroundLoad, DroppedFilesLoadWhileThePlayingTrackPlaysOn)
{
    EditorHarness h;
    h.loadTrack (0, 30.0);
    h.openEditor();
    h.tick();
    // Looped over the whole track, so it plays however long the loads take.
    h.processor.session.setLoop (0, h.processor.session.getTimelineLengthSamples());
    ASSERT_TRUE (h.processor.session.play());
    h.render (4096);

    juce::StringArray paths;
    for (int i = 0; i < 4; ++i)
        paths.add (writeLongNoise (h, "new" + juce::String (i) + ".wav", 90.0, i).getFullPathName());
    // A real drop through the window's peer: it returns with the files loading.
    gui::dropFiles (h.lane (1), h.lane (1).getLocalBounds().getCentre(), paths);
    ASSERT_TRUE (h.processor.session.isLoadingAny());

    // Until the first new track lands, the playing one goes on being heard
    // and its playhead moves; meanwhile a lane draws its progress bar.
    auto& session = h.processor.session;
    bool barSeen = false;
    int blocksHeard = 0;
    while (session.countLoadedSlots() == 1)
    {
        const auto before = session.playPosition.load();
        const auto out = h.render (512);
        if (session.countLoadedSlots() != 1)
            break;
        ASSERT_TRUE (session.playing.load()) << blocksHeard << " blocks, at " << session.playPosition.load();
        EXPECT_NE (session.playPosition.load(), before);
        EXPECT_GT (peakOf (out), 0.2f);
        ++blocksHeard;

        h.tick();
        for (int row = 1; row <= 4 && ! barSeen; ++row)
        {
            auto& lane = h.lane (row);
            if (! lane.loading || lane.loadProgress <= 0.0f)
                continue;
            const auto bar = lane.progressBar().toNearestInt();
            if (bar.getWidth() < 4)
                continue;
            const auto picture = lane.createComponentSnapshot (lane.getLocalBounds());
            barSeen = picture.getPixelAt (bar.getCentreX(), bar.getCentreY()) == (*qelCurrentTheme)[14];
        }
        gui::drainMessages(); // the posted call that puts a finished track into its slot
    }
    EXPECT_TRUE (barSeen);
    EXPECT_GT (blocksHeard, 10);

    // Tracks landing in rows not heard leave what is heard playing.
    EXPECT_TRUE (session.playing.load());
    h.waitForLoads();
    EXPECT_EQ (session.countLoadedSlots(), 5);
    EXPECT_TRUE (session.playing.load());
    EXPECT_GT (peakOf (h.render (512)), 0.2f);
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ (h.nameInRow (row), "new" + juce::String (row - 1) + ".wav");
}

TEST (BackgroundLoad, TheXOfALoadingLaneCancelsItsLoad)
{
    EditorHarness h;
    auto& e = h.openEditor();
    h.tick();
    const auto file = writeLongNoise (h, "long.wav", 240.0, 9);
    gui::dropFiles (h.lane (1), h.lane (1).getLocalBounds().getCentre(), { file.getFullPathName() });
    h.tick();
    ASSERT_TRUE (h.lane (1).loading);
    EXPECT_EQ (h.lane (1).loadingName, "long.wav");

    gui::click (h.lane (1), h.lane (1).clearArea.getCentre());
    EXPECT_FALSE (h.processor.session.isLoading (1));
    h.tick();
    EXPECT_FALSE (h.lane (1).loading);
    h.processor.session.finishLoads();
    EXPECT_FALSE (h.processor.session.slots[1].loaded);
    EXPECT_TRUE (e.infoOverlay.text.isEmpty()) << "a cancel is no refusal";
}

TEST (BackgroundLoad, ARestoreWithNoWindowOpenLoadsItsFiles)
{
    EditorHarness saved;
    saved.loadTrack (0, 1.0);
    saved.loadTrack (3, 2.0);
    juce::MemoryBlock state;
    saved.processor.getStateInformation (state);

    EditorHarness h;
    const auto before = h.processor.restoresApplied;
    h.processor.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (gui::pumpUntil ([&] { return h.processor.restoresApplied != before; }, 60000));
    EXPECT_TRUE (h.processor.session.slots[0].loaded);
    EXPECT_TRUE (h.processor.session.slots[3].loaded);
    EXPECT_FALSE (h.processor.session.isLoadingAny());
}
