// The host's transport driving the playhead: its play, stop, locates and
// loops, heard to the sample in the file's own time, through the same fades
// as Quillane's own transport.
#include "AllocationGuard.h"
#include "SessionHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int trackLength = 96000;

/** Every sample unlike its neighbours, so an offset of one shows. */
juce::AudioBuffer<float> distinctTrack()
{
    juce::Random random (31);
    return fixtures::makeBuffer (2, trackLength, [&random] (int, int) { return random.nextFloat() - 0.5f; });
}

struct Following
{
    Following()
    {
        h.loadTrack (0, track, rate);
        h.session.setFollowHost (true);
    }

    /** One host block: its transport, then the render. */
    juce::AudioBuffer<float> block (bool rolling, juce::int64 at, int n = 512)
    {
        h.session.hostTransport (rolling, at);
        return h.render (n);
    }

    /** The samples of out from `from` on that differ from the track at host
        time at (negative times and times past the end are silence). */
    int mismatches (const juce::AudioBuffer<float>& out, juce::int64 at, int from = 0) const
    {
        int wrong = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = from; i < out.getNumSamples(); ++i)
            {
                const auto t = at + i;
                const auto expected = t >= 0 && t < trackLength ? track.getSample (c, (int) t) : 0.0f;
                wrong += out.getSample (c, i) != expected ? 1 : 0;
            }
        return wrong;
    }

    const juce::AudioBuffer<float> track = distinctTrack();
    SessionHarness h { rate };
};
} // namespace

TEST (FollowHost, TheHostsPlayLocatesAndLoopsAreHeardToTheSample)
{
    Following f;
    const auto fade = f.h.session.fadeLength;
    ASSERT_LT (fade, 512);

    // Stopped: silence, and the line at the host's place.
    EXPECT_EQ (f.block (false, 5000).getMagnitude (0, 512), 0.0f);
    EXPECT_FALSE (f.h.session.playing.load());
    EXPECT_EQ (f.h.session.playPosition.load(), 5000);

    // The host rolls from 1000: a start's fade in, then the file at the host's time.
    auto out = f.block (true, 1000);
    EXPECT_TRUE (f.h.session.playing.load());
    EXPECT_EQ (f.mismatches (out, 1000, fade), 0);
    EXPECT_LT (std::abs (out.getSample (0, 0)), 0.01f) << "fades in";
    for (juce::int64 at = 1512; at < 4000; at += 512)
    {
        EXPECT_EQ (f.mismatches (f.block (true, at), at), 0) << at;
        EXPECT_EQ (f.h.session.playPosition.load(), at + 512);
    }

    // A locate, and the host's loop from 40000 back to 20000: each crossfades
    // over one fade from where it was, then plays the new place exactly.
    for (const auto& [from, to] : { std::pair<juce::int64, juce::int64> { 4000, 30000 }, { 40448, 20000 } })
    {
        if (from != 4000)
            for (juce::int64 at = 39936; at <= from - 512; at += 512)
                f.block (true, at);
        out = f.block (true, to);
        EXPECT_NE (f.mismatches (out, to), 0) << "a cut, not a fade, at " << to;
        EXPECT_EQ (f.mismatches (out, to, fade), 0) << to;
        EXPECT_EQ (f.mismatches (f.block (true, to + 512), to + 512), 0) << to;
    }

    // The host stops: the sound fades out within one fade, the line stays where the host is.
    out = f.block (false, 20000 + 1024);
    EXPECT_FALSE (f.h.session.playing.load());
    EXPECT_EQ (out.getMagnitude (fade, 512 - fade), 0.0f);
    EXPECT_GT (out.getMagnitude (0, 16), 0.0f) << "fades, not cuts";
    EXPECT_EQ (f.h.session.playPosition.load(), 20000 + 1024);
}

TEST (FollowHost, BeforeTheFilesStartAndPastTheirEndTheHostRollsOnInSilence)
{
    Following f;
    // A pre-roll: the file's first sample comes at the host's time zero.
    auto out = f.block (true, -700, 1024);
    EXPECT_EQ (out.getMagnitude (0, 700), 0.0f);
    EXPECT_EQ (f.mismatches (out, -700), 0);

    // Past the end the transport goes on: no stop, no jump back to the start.
    f.block (true, trackLength - 3000, 1024);
    out = f.block (true, trackLength - 1976, 4096);
    EXPECT_EQ (f.mismatches (out, trackLength - 1976), 0);
    EXPECT_TRUE (f.h.session.playing.load());
    EXPECT_EQ (f.h.session.playPosition.load(), trackLength - 1976 + 4096);
    EXPECT_EQ (f.block (true, trackLength + 2120).getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (f.h.session.playing.load());
}

TEST (FollowHost, PreparedAgainAtItsRateFromTheHostsThreadItPlaysOn)
{
    // A host going offline to bounce prepares the plug-in again, at the same
    // rate, from its own thread, and at once renders: nothing needs
    // resampling, so nothing may wait for the control thread.
    Following f;
    f.block (true, 10000);
    EXPECT_EQ (f.mismatches (f.block (true, 10512), 10512), 0);
    std::thread host ([&f] { f.h.session.prepare (rate); });
    host.join();
    EXPECT_TRUE (f.h.session.isAtPreparedRate());
    const auto out = f.block (true, 30000);
    EXPECT_EQ (f.mismatches (out, 30000, f.h.session.fadeLength), 0);
    EXPECT_EQ (f.mismatches (f.block (true, 30512), 30512), 0);
}

TEST (FollowHost, WhileFollowingTheWindowsTransportAndOwnLoopGiveWay)
{
    Following f;
    f.h.session.setLoop (10000, 12000);
    EXPECT_FALSE (f.h.session.play());
    f.h.session.seek (30000);
    EXPECT_FALSE (f.h.session.cueSet.load());
    EXPECT_FALSE (f.h.session.playing.load());

    // Through Quillane's loop end without a wrap: the host's time rules.
    for (juce::int64 at = 9000; at < 14000; at += 512)
    {
        const auto out = f.block (true, at);
        if (at > 9000)
        {
            EXPECT_EQ (f.mismatches (out, at), 0) << at;
        }
    }
    f.h.session.stop();
    EXPECT_TRUE (f.h.session.playing.load()) << "only the host stops it";

    // Off again: the host's transport is ignored and the window's works as before.
    f.h.session.setFollowHost (false);
    f.block (false, 0);
    EXPECT_TRUE (f.h.session.playing.load());
    f.h.session.stop();
    f.h.session.clearLoop();
    f.h.session.returnToStart();
    EXPECT_TRUE (f.h.session.play());
    f.h.session.hostTransport (true, 50000);
    f.h.render (f.h.session.fadeLength);
    const auto out = f.block (true, 50000);
    EXPECT_EQ (f.mismatches (out, f.h.session.fadeLength), 0) << "plays on from its own start";
}

TEST (FollowHost, FollowingAllocatesAndBlocksNothingOnTheAudioThread)
{
    Following f;
    juce::AudioBuffer<float> out;
    out.setSize (2, 512);
    const AllocationGuard guard;
    for (const auto& [rolling, at] : { std::pair<bool, juce::int64> { true, 100 }, { true, 612 }, { true, 30000 },
                                       { true, -512 }, { false, 4000 }, { true, 4000 }, { true, 200000 } })
    {
        f.h.session.hostTransport (rolling, at);
        f.h.session.render (out);
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.blockingLocks(), 0u);
}

TEST (FollowHost, EachRowsFileStartsAtItsOwnOffsetOnTheHostsTimeline)
{
    Following f;
    const auto other = distinctTrack();
    f.h.loadTrack (1, other, rate);
    ASSERT_TRUE (f.h.session.setHostOffset (0, 2000));
    ASSERT_TRUE (f.h.session.setHostOffset (1, -300));
    // Refused: an empty row, more than an hour either way.
    EXPECT_FALSE (f.h.session.setHostOffset (2, 10));
    EXPECT_FALSE (f.h.session.setHostOffset (1, (juce::int64) (3600.0 * rate) + 1));
    EXPECT_EQ (f.h.session.hostOffsets[1].load(), -300);

    // Row A's file begins at the host's 2000: before it, silence.
    auto out = f.block (true, 1000, 1024);
    EXPECT_EQ (f.mismatches (out, 1000 - 2000), 0);
    EXPECT_EQ (f.mismatches (f.block (true, 2024), 24), 0);

    // Row B at the same host time plays its own file 300 samples on.
    f.h.session.selectSlot (1);
    f.block (true, 2536);
    out = f.block (true, 3048);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out.getSample (c, i), other.getSample (c, 3048 + 300 + i)) << i;

    // Quillane's own transport knows no offsets.
    f.h.session.setFollowHost (false);
    f.h.session.returnToStart();
    f.h.session.selectSlot (0);
    ASSERT_TRUE (f.h.session.play());
    f.h.render (f.h.session.fadeLength);
    EXPECT_EQ (f.mismatches (f.h.render (512), f.h.session.fadeLength), 0);

    // A new file in the row starts at the host's 0 again.
    f.h.loadTrack (0, f.track, rate);
    EXPECT_EQ (f.h.session.hostOffsets[0].load(), 0);
}
