#include "AllocationGuard.h"
#include "SessionHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

/** Sample t of a ramp: every position its own exact float value. */
float rampAt (juce::int64 t) { return (float) t * (1.0f / 1048576.0f); }

juce::AudioBuffer<float> ramp (int length, float sign = 1.0f)
{
    return fixtures::makeBuffer (1, length, [=] (int, int i) { return sign * rampAt (i); });
}

/** Where the playhead is after `rendered` samples from 0 with the loop. */
juce::int64 expectedPosition (juce::int64 rendered, juce::int64 start, juce::int64 end)
{
    return rendered < end ? rendered : start + (rendered - end) % (end - start);
}
} // namespace

TEST (Loop, PositionAndSamplesAreExactAcrossManyWraps)
{
    SessionHarness h (rate);
    h.loadTrack (0, ramp (48000), rate);
    constexpr juce::int64 start = 10000, end = 14001;
    h.session.setLoop (start, end);
    ASSERT_TRUE (h.session.play());
    EXPECT_EQ (h.session.playPosition.load(), start);
    h.session.seek (0); // from before the region, it plays into it
    const auto fade = h.session.fadeLength;
    ASSERT_EQ (fade, 384);

    juce::int64 rendered = 0;
    // Blocks of an odd size, so wraps fall anywhere in a block: about 83 wraps.
    for (int block = 0; block < 1000; ++block)
    {
        const auto out = h.render (333, 1);
        for (int s = 0; s < 333; ++s, ++rendered)
        {
            const auto t = expectedPosition (rendered, start, end);
            const auto k = t - start;
            auto expected = rampAt (t);
            if (rendered >= end && k < fade)
            {
                const auto a = (float) k / (float) fade;
                expected = rampAt (t) * a + rampAt (end + k) * (1.0f - a);
            }
            // The start's fade in.
            if (rendered < fade)
                expected *= (float) rendered / (float) fade;
            ASSERT_NEAR (out.getSample (0, s), expected, 1e-6f) << "sample " << rendered;
        }
        ASSERT_EQ (h.session.playPosition.load(), expectedPosition (rendered, start, end)) << "block " << block;
        ASSERT_TRUE (h.session.playing.load());
    }
}

TEST (Loop, TheWrapOfAFullScaleSineMakesNoStep)
{
    SessionHarness h (rate);
    constexpr double frequency = 440.0;
    h.loadTrack (0, fixtures::makeSine (1, 96000, rate, frequency, 1.0), rate);
    constexpr juce::int64 start = 12345, end = 60000;
    const auto& source = h.session.slots[0].buffer;
    // These ends are far apart in phase: a plain jump would step by this much.
    const auto jump = std::abs (source.getSample (0, (int) start) - source.getSample (0, (int) end - 1));
    ASSERT_GT (jump, 0.5f);

    h.session.setLoop (start, end);
    h.session.play();
    float previous = 0.0f, largest = 0.0f;
    for (int block = 0; block < 400; ++block) // four wraps
    {
        const auto out = h.render (512, 1);
        for (int s = 0; s < 512; ++s)
        {
            if (block + s > 0)
                largest = std::max (largest, std::abs (out.getSample (0, s) - previous));
            previous = out.getSample (0, s);
        }
    }
    // The sine's own largest step is 2 sin(pi f / rate). Mixing two sines of
    // one frequency gives a sine no louder, plus the fade's slope times their
    // difference: at most 2 / 384 more over the 8 ms fade.
    const auto ownStep = (float) (2.0 * std::sin (juce::MathConstants<double>::pi * frequency / rate));
    EXPECT_LE (largest, ownStep + 2.0f / (float) h.session.fadeLength) << "own step " << ownStep;
}

TEST (Loop, SwitchingRowsAndSeekingInsideTheLoopKeepThePosition)
{
    SessionHarness h (rate);
    h.loadTrack (0, ramp (8000), rate);
    h.loadTrack (1, ramp (8000, -1.0f), rate);
    h.session.setLoop (1000, 3000);
    h.session.selectSlot (0);
    h.session.play();
    EXPECT_EQ (h.session.playPosition.load(), 1000); // from its start, not the track's
    h.render (1500);
    EXPECT_EQ (h.session.playPosition.load(), 2500);

    h.session.selectSlot (1);
    h.render (1000); // the switch's fade, then the wrap at 3000
    EXPECT_EQ (h.session.playPosition.load(), 1500);
    auto out = h.render (100, 1);
    EXPECT_EQ (h.session.activeSlot.load(), 1);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), -rampAt (1500));

    h.session.seek (2900);
    out = h.render (200, 1);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), -rampAt (2900));
    EXPECT_EQ (h.session.playPosition.load(), 1100);
}

TEST (Loop, WithoutARegionPlaybackEndsAsBeforeAndTheRegionFollowsTheTracks)
{
    SessionHarness h (rate);
    h.loadTrack (0, ramp (30000), rate);
    h.loadTrack (1, ramp (48000), rate);

    // Cut to the timeline; past a shorter selected track it keeps looping, silent.
    h.session.setLoop (40000, 90000);
    EXPECT_EQ (h.session.getLoop().end, 48000);
    h.session.selectSlot (0);
    h.session.play();
    for (int i = 0; i < 40; ++i)
        h.render (1000);
    EXPECT_TRUE (h.session.playing.load());
    EXPECT_EQ (h.session.playPosition.load(), 40000 + (40000 % 8000));

    // Cleared: the selected track's end stops playback, as without a loop.
    h.session.clearLoop();
    EXPECT_FALSE (h.session.getLoop().isSet());
    h.session.stop();
    h.session.seek (29000);
    h.session.play();
    h.render (1000); // from 0: "Play from Start"
    h.session.seek (29500);
    h.render (1000);
    EXPECT_FALSE (h.session.playing.load());

    // Play outside the region starts at its start; a seek behind the region
    // plays on from there, unlooped.
    h.session.playFromStart = false;
    h.session.setLoop (1000, 2000);
    h.session.selectSlot (1);
    h.session.play();
    EXPECT_EQ (h.session.playPosition.load(), 1000);
    h.session.seek (5000);
    h.render (1000);
    EXPECT_EQ (h.session.playPosition.load(), 6000);

    // A new host rate keeps the same place in the music; clearing the longer
    // track cuts the region to the timeline, and an empty session has none.
    h.session.stop();
    h.session.setLoop (20000, 40000);
    h.session.prepare (96000.0);
    EXPECT_EQ (h.session.getLoop().start, 40000);
    EXPECT_EQ (h.session.getLoop().end, 80000);
    h.session.clearSlot (1);
    EXPECT_EQ (h.session.getLoop().end, 60000);
    h.session.reset();
    EXPECT_FALSE (h.session.getLoop().isSet());
}

// After Stop the line shows where Play will start: with a loop, at its start.
TEST (Loop, StopLeavesTheLineWherePlayWillStart)
{
    SessionHarness h (rate);
    h.loadTrack (0, ramp (48000), rate);
    h.session.setLoop (10000, 20000);
    ASSERT_TRUE (h.session.playFromStart);
    ASSERT_TRUE (h.session.play());
    h.render (3000);
    h.session.stop();
    EXPECT_EQ (h.session.playPosition.load(), 10000);
    ASSERT_TRUE (h.session.play());
    EXPECT_EQ (h.session.playPosition.load(), 10000);

    // Without a loop, from the start as before.
    h.session.stop();
    h.session.clearLoop();
    ASSERT_TRUE (h.session.play());
    h.render (3000);
    h.session.stop();
    EXPECT_EQ (h.session.playPosition.load(), 0);
}

TEST (Loop, TheWrapAllocatesNothingAndTakesNoLock)
{
    SessionHarness h (rate);
    h.loadTrack (0, ramp (8000), rate);
    h.session.setLoop (100, 700);
    h.session.play();
    juce::AudioBuffer<float> out (2, 512);
    AllocationGuard guard;
    for (int i = 0; i < 20; ++i) // eighteen wraps
        h.session.render (out);
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.deallocations(), 0u);
    EXPECT_EQ (guard.blockingLocks(), 0u);
}
