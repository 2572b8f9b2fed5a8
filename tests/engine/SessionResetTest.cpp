/*
 * Puts a session into use, resets it and checks what is left. Tracks, positions, blind order and a
 * running match must go, while the choice of where playback starts stays. Playback state moves on
 * only as blocks are rendered, so the tests render between play, stop and reset. Two of them then
 * load a new track, to see that nothing of the old one reaches its sound or its starting point.
 */
#include "SessionHarness.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

// The length is cut to whole samples: 0.5 s at 48 kHz gives 24000.
juce::AudioBuffer<float> sine (double seconds, double amplitude = 0.5)
{
    return fixtures::makeSine (2, (int) (seconds * rate), rate, 997.0, amplitude);
}
} // namespace

TEST (SessionReset, EmptiesEverySlotAndEveryPosition)
{
    SessionHarness h (rate);
    auto& p = h.session;
    for (int i = 0; i < Session::numSlots; ++i)
        h.loadTrack (i, sine (0.5, 0.05 * (i + 1)), rate);
    p.blindMode = true;
    p.blindOrder = { 3, 1, 2, 0, 4, 5, 6, 7, 8, 9 };
    p.exportName = "Demo";
    p.playFromStart = false;
    p.selectSlot (4);
    p.play();
    // Moves playback off the start before the seek, so the zero positions checked below come from
    // the reset.
    h.render (4096);
    p.seek (1000);

    p.reset();

    EXPECT_EQ (p.countLoadedSlots(), 0);
    EXPECT_FALSE (p.playing.load());
    EXPECT_FALSE (p.blindMode);
    EXPECT_TRUE (p.blindOrder.empty());
    EXPECT_TRUE (p.exportName.isEmpty());
    EXPECT_EQ (p.selectedSlot.load(), -1);
    EXPECT_EQ (p.cuePosition.load(), 0);
    EXPECT_FALSE (p.cueSet.load());
    EXPECT_EQ (p.stopPosition.load(), 0);
    EXPECT_EQ (p.playPosition.load(), 0);
    EXPECT_FALSE (p.matchActive.load());
    for (const auto& gain : p.trackGains)
        EXPECT_EQ (gain.load(), 0.0f);
    // Kept: the playback choice.
    EXPECT_FALSE (p.playFromStart);
}

TEST (SessionReset, TheNextTrackStartsAtOnceWithNothingToFadeFrom)
{
    SessionHarness h (rate);
    auto& p = h.session;
    h.loadConstant (4, -0.5f, 48000);
    p.play();
    h.render (512);
    // The active slot follows the selection during rendering, so this confirms that slot 4 was
    // really heard before the reset.
    ASSERT_EQ (p.activeSlot.load(), 4);

    p.reset();
    h.loadConstant (7, 0.25f, 48000);
    p.play();
    const auto fade = p.fadeLength;
    const auto out = h.render (fade + 64);
    EXPECT_EQ (p.selectedSlot.load(), 7);
    EXPECT_EQ (p.activeSlot.load(), 7);
    EXPECT_EQ (p.fadePosition, -1);
    // What was heard fades out as the new start fades in: no step...
    EXPECT_NEAR (out.getSample (0, 0), -0.5f, 0.01f);
    // From -0.5 to 0.25 is a rise of 0.75, spread evenly over the fade, so each sample goes up by
    // 0.75 / fade.
    for (int s = 1; s < fade; ++s)
        ASSERT_NEAR (out.getSample (0, s) - out.getSample (0, s - 1), 0.75f / (float) fade, 1e-5f) << s;
    // ...and nothing of the emptied slot is read after it.
    for (int s = fade; s < fade + 64; s += 7)
        EXPECT_EQ (out.getSample (0, s), 0.25f) << "no crossfade from the emptied slot at " << s;
}

TEST (SessionReset, ANewShortTrackStartsAtItsBeginningWithoutPlayFromStart)
{
    SessionHarness h (rate);
    auto& p = h.session;
    p.playFromStart = false;
    h.loadTrack (0, sine (2.0), rate);
    p.play();
    for (int i = 0; i < 100; ++i)
        h.render (512);
    p.stop();
    // 51200 samples, still inside the first track's 96000 but past the 24000 of the next one.
    ASSERT_EQ (p.stopPosition.load(), 100 * 512);

    p.reset();
    h.loadTrack (0, sine (0.5), rate); // 24000 samples, shorter than where playback stopped
    p.play();
    EXPECT_EQ (p.playPosition.load(), 0);

    const auto out = h.render (512);
    EXPECT_TRUE (p.playing.load()) << "the new track plays instead of ending at once";
    EXPECT_GT (out.getMagnitude (0, 0, 512), 0.1f);
}

TEST (SessionReset, StopsARunningMatchFirst)
{
    SessionHarness h (rate);
    auto& p = h.session;
    // Ten tracks of 20 seconds keep the match busy long enough for the reset to arrive while it
    // runs.
    for (int i = 0; i < Session::numSlots; ++i)
        h.loadTrack (i, sine (20.0, 0.05 * (i + 1)), rate);

    p.startAnalysis (AnalysisTask::Match);
    // Waits for a worker thread to exist, so the reset meets a match in progress and not one about
    // to begin.
    ASSERT_TRUE (fixtures::waitUntil ([] { return analysisThreads() > 0; }));
    ASSERT_EQ (p.analysisStatus.load(), Session::Running);
    p.reset();

    EXPECT_EQ (p.analysisWorker, nullptr);
    EXPECT_EQ (p.analysisStatus.load(), Session::Idle);
    // Nothing published afterwards by a job that outlived its tracks: its
    // threads have returned.
    EXPECT_TRUE (fixtures::waitUntil ([] { return analysisThreads() == 0; }, 10000));
    EXPECT_FALSE (p.matchActive.load());
    for (const auto& gain : p.trackGains)
        EXPECT_EQ (gain.load(), 0.0f);
}
