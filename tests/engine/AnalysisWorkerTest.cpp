/*
 * Drives the loudness-matching job of a Session from outside: tracks are loaded through
 * SessionHarness, startAnalysis starts the job and the tests wait for its status to leave Running
 * before they read the gains. They cover the result of a match, refusals, silent tracks, and
 * edits, restarts or destruction while a job is at work. Loading, clearing and preparing must stop
 * a running job before they return, and the tests rely on that by looking at the status straight
 * after the edit.
 */
#include "SessionHarness.h"
#include "analysis/LoudnessAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

/** Waits for the job to end and tells whether it ended with a match. */
bool matchEnds (const Session& p) { return waitForAnalysisToEnd (p) && p.analysisStatus.load() == Session::Done; }

/** Waits until the job's thread is at work; true if the job is still running then. */
bool jobAtWork (const Session& p)
{
    // Both conditions are needed: a thread may exist while its job is already finishing, and the
    // status may say Running before the thread has begun.
    return fixtures::waitUntil ([] { return analysisThreads() > 0; }) && p.analysisStatus.load() == Session::Running;
}

juce::AudioBuffer<float> sine (double seconds, double amplitude, int channels = 2)
{
    // The same frequency in all tracks, so that levels differ by amplitude alone: half the
    // amplitude is 6.02 dB less in loudness and in peak.
    return fixtures::makeSine (channels, (int) (seconds * rate), rate, 997.0, amplitude);
}
} // namespace

TEST (AnalysisWorker, TwoTracksAreMatchedOnItsThread)
{
    SessionHarness h (rate);
    // Slots 0 and 3 leave a gap on purpose, so the job must go by which slots are loaded and not
    // by the first two.
    h.loadTrack (0, sine (4.0, 0.8), rate);
    h.loadTrack (3, sine (4.0, 0.2), rate);
    h.session.play();

    h.session.startAnalysis (AnalysisTask::Match);
    EXPECT_TRUE (h.session.playing.load()) << "playback goes on while the job measures";
    ASSERT_TRUE (matchEnds (h.session));

    auto& p = h.session;
    EXPECT_TRUE (p.matchValid.load());
    EXPECT_TRUE (p.matchActive.load());
    // Both reach one loudness; the louder track's peak, now the set's, sits at -0.1.
    const auto level0 = p.slots[0].lufs.load() + p.slots[0].matchGainDb.load();
    const auto level3 = p.slots[3].lufs.load() + p.slots[3].matchGainDb.load();
    EXPECT_NEAR (level0, level3, 1e-9);
    EXPECT_NEAR (level0, p.matchedLufs.load(), 1e-9);
    EXPECT_NEAR (std::max (p.slots[0].truePeakDb.load() + p.slots[0].matchGainDb.load(),
                           p.slots[3].truePeakDb.load() + p.slots[3].matchGainDb.load()),
                 -0.1, 1e-9);
    // The amplitudes are 0.8 and 0.2, so the quieter track needs 0.8 / 0.2 = 4 times the gain of
    // the other to sound equally loud.
    EXPECT_NEAR (p.trackGains[3].load() / p.trackGains[0].load(), 4.0f, 1e-3);
    // An empty slot gets no gain at all.
    EXPECT_EQ (p.trackGains[1].load(), 0.0f);
    EXPECT_NEAR (p.masterGain.load(), 1.0f, 1e-6);
    // A tolerance of 0 asks for exactly the same value.
    EXPECT_NEAR (p.storedGainCeiling.load(), p.gainCeiling.load(), 0.0f);

    // The gains are heard.
    p.selectSlot (3);
    p.play();
    // The first 2048 samples are thrown away, so the start of playback does not enter the
    // measurement.
    h.render (2048);
    // 4800 samples are 0.1 s, nearly 100 periods of 997 Hz, so the largest sample comes close to
    // the true amplitude.
    const auto out = h.render (4800);
    EXPECT_NEAR (out.getMagnitude (0, 0, 4800), 0.2f * p.trackGains[3].load(), 2e-3);
}

TEST (AnalysisWorker, FewerThanTwoTracksAreRefused)
{
    SessionHarness h (rate);
    // Tried with no track first and then with one; both fall short of a pair and give the same
    // status.
    h.session.startAnalysis (AnalysisTask::Match);
    EXPECT_EQ (h.session.analysisStatus.load(), Session::NeedTwoFiles);
    h.loadTrack (0, sine (1.0, 0.5), rate);
    h.session.play();
    h.session.startAnalysis (AnalysisTask::Match);
    EXPECT_EQ (h.session.analysisStatus.load(), Session::NeedTwoFiles);
    // The refusal comes before a worker is created, not from a job that started and gave up.
    EXPECT_EQ (h.session.analysisWorker, nullptr);
    EXPECT_TRUE (h.session.playing.load()) << "a refused start changes nothing else";
    EXPECT_FALSE (h.session.matchActive.load());
}

TEST (AnalysisWorker, ASilentTrackGetsTheCommonShiftNotZero)
{
    SessionHarness h (rate);
    h.loadTrack (0, sine (2.0, 0.5), rate);
    // One second of zeros. Silence has no loudness that could be matched, so its gain must come
    // from the rest of the set.
    h.loadTrack (1, fixtures::makeBuffer (2, (int) rate, [] (int, int) { return 0.0f; }), rate);
    h.loadTrack (2, sine (2.0, 0.25), rate);
    h.session.startAnalysis (AnalysisTask::Match);
    ASSERT_TRUE (matchEnds (h.session));
    const auto shift = h.session.slots[1].matchGainDb.load();
    // Decibels become a linear factor by 10^(dB / 20): a shift of 6 dB is a gain of about 1.995.
    EXPECT_NEAR (h.session.trackGains[1].load(), std::pow (10.0, shift / 20.0), 1e-5);
    EXPECT_NEAR (h.session.slots[2].matchGainDb.load(), shift, 1e-9) << "the quietest track: its gain is the shift";
}

TEST (AnalysisWorker, ASineAndSilenceHaveNothingToMatch)
{
    SessionHarness h (rate);
    h.loadTrack (0, sine (2.0, 0.5), rate);
    h.loadTrack (1, fixtures::makeBuffer (2, (int) rate, [] (int, int) { return 0.0f; }), rate);
    h.session.startAnalysis (AnalysisTask::Match);
    ASSERT_TRUE (waitForAnalysisToEnd (h.session));
    // Two tracks are loaded, so the job does start, but just one of them can be measured. It ends
    // with the same status as a start with too few tracks.
    EXPECT_EQ (h.session.analysisStatus.load(), (int) Session::NeedTwoFiles);
    EXPECT_FALSE (h.session.matchActive.load());
    // The sine keeps its gain of 1, as the job leaves the gains alone when it finds no match.
    EXPECT_FLOAT_EQ (h.session.trackGains[0].load(), 1.0f);
}

TEST (AnalysisWorker, LoadingOrClearingDuringAJobStopsItWithoutStaleResults)
{
    // Long tracks keep the job busy for a while; the edit must neither wait for
    // it to finish nor let it publish gains for a set that no longer exists.
    for (int edit = 0; edit < 3; ++edit)
    {
        SessionHarness h (rate);
        h.loadTrack (0, sine (120.0, 0.5), rate);
        h.loadTrack (1, sine (120.0, 0.25), rate);
        h.session.startAnalysis (AnalysisTask::Match);
        // Makes sure the edit below meets a running job; on a finished one the checks after it
        // would say nothing about stopping.
        ASSERT_TRUE (jobAtWork (h.session)) << edit;

        if (edit == 0)
            h.loadTrack (2, sine (1.0, 0.1), rate);
        else if (edit == 1)
            h.session.clearSlot (1);
        else
            h.session.prepare (44100.0);

        // Read right after the edit without waiting: the worker must be gone when the call
        // returns, even if its thread is still winding down.
        EXPECT_EQ (h.session.analysisWorker, nullptr) << edit;
        EXPECT_EQ (h.session.analysisStatus.load(), Session::Idle) << edit;
        EXPECT_FALSE (h.session.matchActive.load()) << edit;
        // Once the job's threads have returned, nothing can publish later.
        EXPECT_TRUE (fixtures::waitUntil ([] { return analysisThreads() == 0; }, 10000)) << edit;
        // Looked at a second time, now that no thread is left which could write a late result.
        EXPECT_EQ (h.session.analysisStatus.load(), Session::Idle) << "nothing published later";
        EXPECT_EQ (h.session.masterGain.load(), 1.0f);
    }
}

TEST (AnalysisWorker, ARestartedJobAndADestroyedProcessorEndTheThreadQuickly)
{
    {
        SessionHarness h (rate);
        // Two minutes of audio, so that the job is still busy when it is started again.
        h.loadTrack (0, sine (120.0, 0.5), rate);
        h.loadTrack (1, sine (120.0, 0.25), rate);
        h.session.startAnalysis (AnalysisTask::Match);
        ASSERT_TRUE (jobAtWork (h.session)) << "restarted while at work";
        // The second start has to stop the first job and begin anew; the match waited for below is
        // that of the new one.
        h.session.startAnalysis (AnalysisTask::Match);
        ASSERT_TRUE (matchEnds (h.session));
        EXPECT_TRUE (h.session.matchActive.load());
        // Destroyed with a job running: the destructor must stop and join it.
        h.session.startAnalysis (AnalysisTask::Match);
        // Confirms that a job is under way when the scope ends and the harness is destroyed; with
        // no job there would be nothing to stop.
        ASSERT_EQ (h.session.analysisStatus.load(), Session::Running);
    }
    SUCCEED() << "no crash, no leaked thread (the leak detector would assert)";
}
