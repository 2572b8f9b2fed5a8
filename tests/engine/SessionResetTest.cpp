#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> sine (double seconds, double amplitude = 0.5)
{
    return fixtures::makeSine (2, (int) (seconds * rate), rate, 997.0, amplitude);
}
} // namespace

TEST (SessionReset, EmptiesEverySlotAndEveryPosition)
{
    ProcessorHarness h (rate);
    auto& p = h.processor;
    for (int i = 0; i < QuillaneAudioProcessor::numSlots; ++i)
        h.loadTrack (i, sine (0.5, 0.05 * (i + 1)), rate);
    p.blindMode = true;
    p.blindOrder = { 3, 1, 2, 0, 4, 5, 6, 7, 8, 9 };
    p.exportName = "Demo";
    p.playFromStart = false;
    p.zoom = 1.5f;
    p.selectSlot (4);
    p.play();
    h.render (4096);
    p.seek (1000);

    p.resetSession();

    EXPECT_EQ (p.countLoadedSlots(), 0);
    EXPECT_FALSE (p.playing.load());
    EXPECT_FALSE (p.blindMode);
    EXPECT_TRUE (p.blindOrder.empty());
    EXPECT_TRUE (p.exportName.isEmpty());
    EXPECT_EQ (p.selectedSlot.load(), -1);
    EXPECT_EQ (p.activeSlot.load(), -1);
    EXPECT_EQ (p.cuePosition.load(), 0);
    EXPECT_FALSE (p.cueSet.load());
    EXPECT_EQ (p.stopPosition.load(), 0);
    EXPECT_EQ (p.playPosition.load(), 0);
    EXPECT_FALSE (p.matchActive.load());
    for (const auto& gain : p.trackGains)
        EXPECT_EQ (gain.load(), 0.0f);
    // Kept: the playback choice and the interface preferences.
    EXPECT_FALSE (p.playFromStart);
    EXPECT_FLOAT_EQ (p.zoom, 1.5f);
}

TEST (SessionReset, ANewShortTrackStartsAtItsBeginningWithoutPlayFromStart)
{
    ProcessorHarness h (rate);
    auto& p = h.processor;
    p.playFromStart = false;
    h.loadTrack (0, sine (2.0), rate);
    p.play();
    for (int i = 0; i < 100; ++i)
        h.render (512);
    p.stop();
    ASSERT_EQ (p.stopPosition.load(), 100 * 512);

    p.resetSession();
    h.loadTrack (0, sine (0.5), rate); // 24000 samples, shorter than where playback stopped
    p.play();
    EXPECT_EQ (p.playPosition.load(), 0);

    const auto out = h.render (512);
    EXPECT_TRUE (p.playing.load()) << "the new track plays instead of ending at once";
    EXPECT_GT (out.getMagnitude (0, 0, 512), 0.1f);
}

TEST (SessionReset, StopsARunningMatchFirst)
{
    ProcessorHarness h (rate);
    auto& p = h.processor;
    for (int i = 0; i < QuillaneAudioProcessor::numSlots; ++i)
        h.loadTrack (i, sine (20.0, 0.05 * (i + 1)), rate);

    p.startAnalysis (AnalysisTask::Match);
    ASSERT_EQ (p.analysisStatus.load(), QuillaneAudioProcessor::Running);
    p.resetSession();

    EXPECT_EQ (p.analysisWorker, nullptr);
    EXPECT_EQ (p.analysisStatus.load(), QuillaneAudioProcessor::Idle);
    // Nothing published afterwards by a job that outlived its tracks.
    juce::Thread::sleep (100);
    EXPECT_FALSE (p.matchActive.load());
    for (const auto& gain : p.trackGains)
        EXPECT_EQ (gain.load(), 0.0f);
}
