#include "AllocationGuard.h"
#include "SessionHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
} // namespace

TEST (Playback, SilentWithNothingLoadedOrStopped)
{
    SessionHarness h (rate);
    h.session.play();
    EXPECT_FALSE (h.session.playing.load());
    EXPECT_EQ (h.render (256).getMagnitude (0, 256), 0.0f);

    h.loadConstant (0, 0.5f, 4800);
    EXPECT_EQ (h.render (256).getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (h.session.playPosition.load(), 0);
}

TEST (Playback, MonoTrackIsHeardOnBothChannelsAndExtraChannelsAreDropped)
{
    SessionHarness h (rate);
    h.loadConstant (0, 0.25f, 4800, 1);
    h.playPastTheStartFade();
    auto out = h.render (64);
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (1, 10), 0.25f);

    SessionHarness six (rate);
    six.loadTrack (0, fixtures::makeBuffer (6, 4800, [] (int c, int) { return 0.1f * (float) (c + 1); }), rate);
    ASSERT_EQ (six.session.slots[0].buffer.getNumChannels(), 2);
    six.playPastTheStartFade();
    out = six.render (64);
    EXPECT_NEAR (out.getSample (0, 5), 0.1f, 1e-6);
    EXPECT_NEAR (out.getSample (1, 5), 0.2f, 1e-6);
}

TEST (Playback, NoGainMakesATrackLouderThanItsTruePeakAtTheCeilingOrItsOwnLevel)
{
    // Gains no match or control sets, as a damaged saved state once gave:
    // heard at +234 dBFS. The last line holds the output to the track's true
    // peak at -0.1 dBTP (with 0.5 dB to spare), or to the file as it is.
    const auto ceiling = std::pow (10.0f, 0.4f / 20.0f);
    const struct
    {
        float level;     // the file's own peak
        float trackGain, outputGain;
        float expectedPeak;
    } cases[] = {
        { 0.5f, 1.0e6f, 1.0e6f, ceiling },
        { 0.5f, 1.0e6f, 1.0f, ceiling },
        { 0.5f, 1.0f, 1.0e6f, ceiling },
        { 0.5f, 1.0f, 1.0f, 0.5f },     // unity: untouched
        { 0.5f, 1.9f, 1.0f, 0.95f },    // a match's gain below the ceiling: untouched
        { 2.0f, 1.0f, 1.0f, 2.0f },     // a float file beyond full scale plays as it is
        { 2.0f, 1.0e6f, 1.0e6f, 2.0f }, // and never louder
        { 0.5f, 0.0f, 1.0e6f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SessionHarness h (rate);
        h.loadTrack (0, fixtures::makeSine (2, 9600, rate, 1000.0, (double) c.level), rate);
        ASSERT_GT (h.session.slots[0].truePeakDb.load(), -100.0);
        h.session.trackGains[0] = c.trackGain;
        h.session.masterGain = c.outputGain;
        h.session.play();
        const auto out = h.render (4800);
        const auto peak = out.getMagnitude (0, 4800);
        EXPECT_LE (peak, std::max (c.expectedPeak, c.level) * 1.0001f) << c.level << " " << c.trackGain << " " << c.outputGain;
        EXPECT_GE (peak, c.expectedPeak * 0.97f) << c.level << " " << c.trackGain << " " << c.outputGain;
    }
}

TEST (Playback, SwitchingTracksCrossfadesLinearlyOverEightMilliseconds)
{
    for (auto hostRate : { 48000.0, 44100.0 })
    {
        SessionHarness h (hostRate);
        h.loadConstant (0, 0.5f, 48000);
        h.loadConstant (1, -0.5f, 48000);
        const auto started = h.playPastTheStartFade();
        h.render (100);
        ASSERT_EQ (h.session.activeSlot.load(), 0);

        h.session.selectSlot (1);
        const auto fade = h.session.fadeLength;
        auto out = h.render (fade + 50);
        for (int s = 0; s < fade; s += 37)
        {
            const auto a = (float) s / (float) fade;
            EXPECT_NEAR (out.getSample (0, s), -0.5f * a + 0.5f * (1.0f - a), 1e-6) << s;
        }
        EXPECT_FLOAT_EQ (out.getSample (1, fade), -0.5f);
        EXPECT_EQ (h.session.activeSlot.load(), 1);
        EXPECT_EQ (h.session.fadePosition, -1);
        EXPECT_EQ (h.session.playPosition.load(), started + 100 + fade + 50) << "the switch keeps the position";
    }
}

TEST (Playback, CrossfadeSpanningBlocksAndSelectingTheHeardTrack)
{
    SessionHarness h (rate);
    h.loadConstant (0, 0.5f, 48000);
    h.loadConstant (1, -0.5f, 48000);
    h.playPastTheStartFade();
    h.session.selectSlot (0);
    h.render (64);
    EXPECT_EQ (h.session.fadePosition, -1) << "selecting the slot heard starts no fade";

    h.session.selectSlot (1);
    auto first = h.render (200);
    auto second = h.render (200);
    EXPECT_NEAR (second.getSample (0, 0), -0.5f * (200.0f / 384.0f) + 0.5f * (184.0f / 384.0f), 1e-6);
    EXPECT_FLOAT_EQ (second.getSample (0, 199), -0.5f);
    EXPECT_NEAR (first.getSample (0, 0), 0.5f, 1e-6);
}

TEST (Playback, ASelectionMidFadeTakesOverTheFadeWhereItIs)
{
    // Playing A, B is selected, and part of the way into the 8 ms fade C is.
    // Rendered once for each track with that track at 1 and the others
    // silent, the output is the track's weight, sample by sample from the
    // moment B was selected.
    constexpr int untilRetarget = 150, afterRetarget = 450;
    const auto fade = (int) std::lround (0.008 * rate);
    ASSERT_GT (fade, untilRetarget + 2) << "C comes mid-fade";
    struct Run
    {
        std::vector<float> weight;
        int activeSlot, fadePosition;
    };
    const auto runWithOnlyAudible = [&] (int audible) {
        SessionHarness h (rate);
        for (int slot = 0; slot < 3; ++slot)
            h.loadConstant (slot, slot == audible ? 1.0f : 0.0f, 48000);
        h.playPastTheStartFade();
        h.session.selectSlot (1);
        const auto first = h.render (untilRetarget);
        h.session.selectSlot (2);
        const auto second = h.render (afterRetarget);
        Run run { {}, h.session.activeSlot.load(), h.session.fadePosition };
        for (const auto* part : { &first, &second })
            run.weight.insert (run.weight.end(), part->getReadPointer (0), part->getReadPointer (0) + part->getNumSamples());
        return run;
    };
    const auto a = runWithOnlyAudible (0), b = runWithOnlyAudible (1), c = runWithOnlyAudible (2);

    for (int i = 0; i < fade; ++i)
    {
        ASSERT_NEAR (a.weight[(size_t) i] + b.weight[(size_t) i] + c.weight[(size_t) i], 1.0f, 1e-6) << i;
        if (i == 0)
            continue;
        ASSERT_LT (a.weight[(size_t) i], a.weight[(size_t) i - 1]) << "A keeps falling, at " << i;
        const auto& rising = i < untilRetarget ? b : c;
        ASSERT_TRUE (i == untilRetarget || rising.weight[(size_t) i] > rising.weight[(size_t) i - 1]) << i;
        ASSERT_EQ ((i < untilRetarget ? c : b).weight[(size_t) i], 0.0f) << i;
    }

    // C takes over the rising part at B's level: one more step, as B's next
    // sample would have been. B's part is gone at once.
    const auto r = (size_t) untilRetarget;
    EXPECT_NEAR (c.weight[r] - b.weight[r - 1], b.weight[r - 1] - b.weight[r - 2], 1e-6);
    EXPECT_NEAR (a.weight[r - 1] - a.weight[r], a.weight[r - 2] - a.weight[r - 1], 1e-6);

    // The fade ends 8 ms after B was selected, not after C was: it was not restarted.
    for (auto i = (size_t) fade; i < c.weight.size(); ++i)
    {
        ASSERT_EQ (c.weight[i], 1.0f) << i;
        ASSERT_EQ (a.weight[i] + b.weight[i], 0.0f) << i;
    }
    EXPECT_EQ (c.activeSlot, 2);
    EXPECT_EQ (c.fadePosition, -1);
}

TEST (Playback, SelectingAnEmptyOrInvalidSlotIsIgnored)
{
    SessionHarness h (rate);
    h.loadConstant (0, 0.5f, 4800);
    for (auto index : { -1, 3, 10, 99 })
    {
        h.session.selectSlot (index);
        EXPECT_EQ (h.session.selectedSlot.load(), -1) << index;
    }
    h.session.selectSlot (0);
    EXPECT_EQ (h.session.selectedSlot.load(), 0);
}

TEST (Playback, StopsAtTheEndOfTheHeardTrackAndReturnsToTheMarker)
{
    SessionHarness h (rate);
    h.loadConstant (0, 0.5f, 1000);
    h.loadConstant (1, 0.25f, 5000);
    h.session.play();
    h.render (512);
    EXPECT_TRUE (h.session.playing.load());
    auto out = h.render (512);
    EXPECT_FALSE (h.session.playing.load()) << "the heard track ends, not the longest one";
    EXPECT_FLOAT_EQ (out.getSample (0, 1000 - 512 - 1), 0.5f);
    EXPECT_EQ (out.getSample (0, 1000 - 512), 0.0f);
    EXPECT_EQ (h.session.playPosition.load(), 0);

    h.session.seek (300);
    h.session.play();
    EXPECT_EQ (h.session.playPosition.load(), 300);
    h.render (512);
    h.render (512);
    EXPECT_FALSE (h.session.playing.load());
    EXPECT_EQ (h.session.playPosition.load(), 300);
}

TEST (Playback, WithPlayFromStartOffPlayResumesAndAnEndedTrackPlaysAgain)
{
    SessionHarness h (rate);
    h.loadConstant (0, 0.5f, 2000);
    h.session.playFromStart = false;
    h.session.play();
    h.render (700);
    h.session.stop();
    EXPECT_EQ (h.session.stopPosition.load(), 700);
    h.session.play();
    EXPECT_EQ (h.session.playPosition.load(), 700);

    h.session.returnToStart();
    h.session.play();
    h.render (1024);
    h.render (1024);
    ASSERT_FALSE (h.session.playing.load());
    EXPECT_EQ (h.session.stopPosition.load(), 0);

    // Playing again after the end must be heard, not stop at once past the end.
    h.session.play();
    EXPECT_EQ (h.session.playPosition.load(), 0);
    auto out = h.render (h.session.fadeLength + 256);
    EXPECT_TRUE (h.session.playing.load());
    EXPECT_FLOAT_EQ (out.getSample (0, h.session.fadeLength + 100), 0.5f);
}

TEST (Playback, PlayFromStartBeginsAtZeroOrAtTheMarker)
{
    SessionHarness h (rate);
    h.loadConstant (0, 0.5f, 48000);
    h.session.play();
    h.render (1000);
    h.session.stop();
    h.session.play();
    EXPECT_EQ (h.session.playPosition.load(), 0);
    h.session.seek (2500);
    EXPECT_EQ (h.session.playPosition.load(), 2500) << "seeking while playing moves the playhead";
    h.session.stop();
    h.session.play();
    EXPECT_EQ (h.session.playPosition.load(), 2500);
    h.session.returnToStart();
    EXPECT_FALSE (h.session.cueSet.load());
    h.session.play();
    EXPECT_EQ (h.session.playPosition.load(), 0);
}

TEST (Playback, SeekIsLimitedToTheTimeline)
{
    SessionHarness empty (rate);
    empty.session.seek (100);
    EXPECT_FALSE (empty.session.cueSet.load());

    SessionHarness h (rate);
    h.loadConstant (0, 0.5f, 1000);
    h.loadConstant (3, 0.5f, 3000);
    EXPECT_EQ (h.session.getTimelineLengthSamples(), 3000);
    struct Case { juce::int64 asked, expected; };
    for (auto c : { Case { -5, 0 }, Case { 0, 0 }, Case { 1234, 1234 }, Case { 3000, 3000 }, Case { 1 << 30, 3000 } })
    {
        h.session.seek (c.asked);
        EXPECT_TRUE (h.session.cueSet.load());
        EXPECT_EQ (h.session.cuePosition.load(), c.expected) << c.asked;
    }
}

TEST (Playback, SelectingAShorterTrackPastItsEndStopsAfterOneBlock)
{
    SessionHarness h (rate);
    h.loadConstant (0, 0.5f, 10000);
    h.loadConstant (1, 0.5f, 1000);
    h.session.play();
    h.render (4096);
    h.session.selectSlot (1);
    h.render (512);
    EXPECT_FALSE (h.session.playing.load());
    EXPECT_EQ (h.session.playPosition.load(), 0);
}

TEST (Playback, ARateChangeDuringACrossfadeStillFinishesIt)
{
    SessionHarness h (rate);
    h.loadConstant (0, 0.5f, 48000);
    h.loadConstant (1, -0.5f, 48000);
    h.session.play();
    h.render (64);
    h.session.selectSlot (1);
    h.render (300);
    ASSERT_EQ (h.session.fadePosition, 300);

    h.session.prepare (8000.0);
    EXPECT_EQ (h.session.fadePosition, -1);
    EXPECT_FALSE (h.session.playing.load()) << "a rate change stops the transport";
    h.session.play();
    h.render (h.session.fadeLength + 1);
    EXPECT_EQ (h.session.activeSlot.load(), 1);
    EXPECT_EQ (h.session.fadePosition, -1);
}

// Hosts that render offline send blocks larger than they prepared; the
// track must play on without a gap or a repeat.
TEST (Playback, BlocksLargerThanPreparedPlayTheTrackContinuously)
{
    SessionHarness h (rate); // prepared for 512
    const auto ramp = fixtures::makeBuffer (1, 20000, [] (int, int i) { return (float) (i % 1000) / 1000.0f; });
    h.loadTrack (0, ramp, rate);
    int start = h.playPastTheStartFade();
    for (auto n : { 4096, 1, 8192, 333 })
    {
        const auto out = h.render (n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (out.getSample (1, i), ramp.getSample (0, start + i)) << "block of " << n << ", sample " << i;
        start += n;
    }
    EXPECT_EQ (h.session.playPosition.load(), start);
}

TEST (Playback, GainsOfTheMatchAndTheOutputApply)
{
    SessionHarness h (rate);
    h.loadConstant (0, 0.5f, 48000);
    h.session.trackGains[0] = 0.5f;
    h.session.masterGain = 0.5f;
    h.playPastTheStartFade();
    EXPECT_FLOAT_EQ (h.render (16).getSample (0, 3), 0.125f);
}

TEST (Playback, ProcessBlockNeitherAllocatesNorWaits)
{
    SessionHarness h (rate);
    h.loadConstant (0, 0.5f, 48000, 2);
    h.loadConstant (1, -0.5f, 48000, 1);
    h.session.play();

    juce::AudioBuffer<float> out (2, 512);
    // The selection changes on the control thread, between guarded blocks: the
    // first block plays one track, the rest cross-fade to the other and play it.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 1)
            h.session.selectSlot (1);
        AllocationGuard guard;
        for (int i = 0; i < (pass == 0 ? 1 : 200); ++i)
            h.session.render (out);
        EXPECT_EQ (guard.allocations(), 0u) << pass;
        EXPECT_EQ (guard.deallocations(), 0u) << pass;
        EXPECT_EQ (guard.blockingLocks(), 0u) << pass;
    }
    ASSERT_EQ (h.session.activeSlot.load(), 1);

    // With the lock held elsewhere the callback returns silence at once and the
    // playhead stays put.
    const auto before = h.session.playPosition.load();
    const juce::ScopedLock held (h.session.audioLock);
    std::atomic<bool> finished { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 512);
        block.applyGain (0.0f);
        block.setSample (0, 0, 1.0f);
        h.session.render (block);
        EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
        finished = true;
    });
    audio.join();
    EXPECT_TRUE (finished.load());
    EXPECT_EQ (h.session.playPosition.load(), before);
}

TEST (Playback, SeeksFromAnotherThreadAreNeverLostToTheBlockStore)
{
    SessionHarness h (rate);
    h.loadConstant (0, 0.5f, 48000 * 20);
    h.session.play();

    std::atomic<bool> running { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 64);
        while (running.load())
            h.session.render (block);
    });

    // After each seek the playhead must be at the target or past it by whole
    // blocks rendered from it — never back on the old path. While this thread
    // is kept from running (a busy machine), the audio thread may play to the
    // end of the track: the transport stops there, a seek then moves only the
    // marker, and this thread starts playing again.
    int lost = 0, judged = 0;
    for (int i = 0; i < 2000; ++i)
    {
        if (! h.session.playing.load())
            h.session.play();
        const juce::int64 target = (i % 2 == 0) ? 48000 * 15 : 100;
        h.session.seek (target);
        const auto now = h.session.playPosition.load();
        if (! h.session.playing.load())
            continue; // the end came before the seek: nothing to judge
        ++judged;
        if (now < target || (now - target) % 64 != 0)
            ++lost;
    }
    running = false;
    audio.join();
    EXPECT_EQ (lost, 0);
    EXPECT_GT (judged, 1000) << "most seeks are made while playing";
}

TEST (Playback, AnEmptySelectionStopsAtTheEndOfTheTimeline)
{
    SessionHarness h (rate);
    h.loadConstant (1, 0.5f, 4800);
    h.loadConstant (2, 0.5f, 9600);
    h.session.play();
    ASSERT_TRUE (h.session.playing.load());
    // A slot with no track selected, as a host restoring old state could leave it.
    h.session.selectedSlot = 0;
    int blocks = 0;
    while (h.session.playing.load() && blocks < 100)
    {
        EXPECT_EQ (h.render (512).getMagnitude (0, 512), 0.0f);
        ++blocks;
    }
    EXPECT_FALSE (h.session.playing.load()) << "still playing after " << blocks << " blocks";
    EXPECT_EQ (blocks, (9600 + 511) / 512) << "stops at the longest track's end";
}
