/*
 * Drives a Session through startLoading and checks what lands in its slots when loads finish,
 * fail, are replaced, are cancelled or outlive the session. Noise files go into a temporary
 * folder, a SessionHarness supplies the session, and finished tracks enter their slots only when
 * the test's thread takes them, by polling takeFinishedLoads or by calling finishLoads. Tests that
 * interfere with a running load first wait for loadProgress to pass a small threshold, so the load
 * is known to have begun. The last two tests reach the same loader through
 * SessionRecall::startRestore.
 */
#include "SessionHarness.h"

#include "audiofile/TrackDecoder.h"
#include "engine/SessionRecall.h"

#include <gtest/gtest.h>

#include <memory>

// Loads in the background through the real loader: files written here, the
// tracks made on the loader's workers and taken on this (the control)
// thread, as the plug-in's posted call takes them.

namespace
{
/** Noise, so no two files measure alike. */
juce::File writeNoise (fixtures::TempFolder& temp, const juce::String& name, double seconds, double rate, int seed)
{
    // A fixed seed gives the same samples on every run; tests pass different seeds so that files
    // in one test differ in content as well as in name.
    juce::Random random (seed);
    const auto audio = fixtures::makeBuffer (2, (int) (seconds * rate), [&] (int, int) {
        // Channel and index are ignored: each call draws the next value, so the channels differ
        // too. nextFloat lies in 0 to below 1, which puts samples between -0.25 and 0.25, far from
        // clipping.
        return (random.nextFloat() - 0.5f) * 0.5f;
    });
    const auto file = temp.file (name);
    EXPECT_TRUE (fixtures::writeAudioFile (file, audio, rate, "WAV", 24));
    return file;
}

/** Takes finished loads as the posted call would, until the condition holds. */
bool takeLoadsUntil (Session& session, const std::function<bool()>& condition)
{
    // Taking comes before the test of the condition in every poll, so a load that has just
    // finished counts at once. Conditions read plain bools set by callbacks, which relies on those
    // callbacks running on this thread.
    return fixtures::waitUntil ([&] {
        session.takeFinishedLoads();
        return condition();
    });
}

/** Long enough at 44.1 kHz loaded at 48 kHz that a load is still running
    when the test acts on it. */
constexpr double longSeconds = 240.0;
} // namespace

// Runs one batch through both paths and compares the sessions slot by slot, with the blocking path
// as the reference.
TEST (BackgroundLoading, LandsTheSameSlotsAsTheBlockingPath)
{
    // Declared ahead of the sessions here and in the other tests: locals are destroyed in reverse,
    // so the sessions that read these files go first.
    fixtures::TempFolder temp;
    std::vector<juce::File> files;
    for (int i = 0; i < 4; ++i)
        files.push_back (writeNoise (temp, "f" + juce::String (i) + ".wav", 2.0 + i, i % 2 == 0 ? 44100.0 : 48000.0, i));
    // Slot 5 twice: the later file wins, as one load after another.
    const std::vector<int> slots { 2, 5, 0, 5 };

    // Two separate sessions, so neither path can find tracks or results left by the other.
    SessionHarness background, blocking;
    std::vector<juce::String> reasons;
    bool done = false;
    background.session.startLoading (slots, files, [&] (const std::vector<juce::String>& r) {
        reasons = r;
        done = true;
    });
    ASSERT_TRUE (takeLoadsUntil (background.session, [&] { return done; }));
    const auto blockingReasons = blocking.session.loadFilesIntoSlots (slots, files);

    EXPECT_EQ (reasons, blockingReasons);
    // Four files fill three slots: f0 goes to 2, f1 to 5, f2 to 0, and f3 takes slot 5 over from
    // f1.
    EXPECT_EQ (background.session.countLoadedSlots(), 3);
    EXPECT_EQ (background.session.slots[5].fileName, "f3.wav");
    // Goes over every slot, the untouched ones included, so a track landing in a wrong slot shows
    // up as well.
    for (size_t i = 0; i < background.session.slots.size(); ++i)
    {
        const auto &x = background.session.slots[i], &y = blocking.session.slots[i];
        EXPECT_EQ (x.loaded, y.loaded) << i;
        EXPECT_EQ (x.fileName, y.fileName) << i;
        EXPECT_TRUE (fixtures::sameSamples (x.buffer, y.buffer)) << i;
        EXPECT_EQ (x.peaks, y.peaks) << i;
        // Compared exactly, without a tolerance: both paths have to measure identical samples in
        // the same way.
        EXPECT_EQ (x.lufs.load(), y.lufs.load()) << i;
        EXPECT_EQ (x.truePeakDb.load(), y.truePeakDb.load()) << i;
    }
    EXPECT_FALSE (background.session.isLoadingAny());
}

TEST (BackgroundLoading, StartReturnsWhileTheTrackIsMadeAndShowsProgress)
{
    fixtures::TempFolder temp;
    const auto file = writeNoise (temp, "long.wav", longSeconds, 44100.0, 1);
    SessionHarness h;
    h.session.startLoading ({ 4 }, { file });

    // Back at once: the slot is empty, the load runs and says how far it is.
    EXPECT_FALSE (h.session.slots[4].loaded);
    EXPECT_TRUE (h.session.isLoading (4));
    EXPECT_EQ (h.session.loadingFileName (4), "long.wav");
    EXPECT_TRUE (h.session.loadedOrLoadingFlags()[4]);
    // Waits without taking anything, so progress has to move while the control thread leaves the
    // loader alone. The slot can fill only in the next wait, which does take.
    ASSERT_TRUE (fixtures::waitUntil ([&] { return h.session.loadProgress (4) > 0.1f; }));
    ASSERT_TRUE (takeLoadsUntil (h.session, [&] { return h.session.slots[4].loaded; }));
    EXPECT_FALSE (h.session.isLoading (4));
    EXPECT_EQ (h.session.loadProgress (4), 0.0f);
}

// A new host rate mid-load makes the file again at that rate, in its place
// in its batch: a drop or a restore under way is not lost to the host's
// set-up (it was, cancelled, before).
TEST (BackgroundLoading, ANewHostRateMidLoadLoadsTheFileAtThatRate)
{
    fixtures::TempFolder temp;
    const auto longFile = writeNoise (temp, "long.wav", longSeconds, 44100.0, 2);
    SessionHarness h;
    // Starts with a text no load would give, so a callback that never ran cannot pass the final
    // comparison.
    std::vector<juce::String> reasons { "not called" };
    h.session.startLoading ({ 1 }, { longFile }, [&reasons] (const std::vector<juce::String>& r) { reasons = r; });
    ASSERT_TRUE (fixtures::waitUntil ([&] { return h.session.loadProgress (1) > 0.05f; }));

    // The load is past 5 % at the old rate here; isLoading must still hold right after the change.
    h.session.prepare (96000.0);
    EXPECT_TRUE (h.session.isLoading (1));
    h.session.finishLoads();
    ASSERT_TRUE (h.session.slots[1].loaded);
    // 240 s at 96 kHz is 23,040,000 samples; a track made at 48 kHz would have half as many. One
    // sample either way is left for rounding.
    EXPECT_NEAR ((double) h.session.slots[1].buffer.getNumSamples(), longSeconds * 96000.0, 1.0);
    EXPECT_EQ (reasons, std::vector<juce::String> { "" }) << "the batch ends once, with the file loaded";
    EXPECT_TRUE (h.session.loadRefusals.empty());
}

TEST (BackgroundLoading, CancelledLoadsLeaveNoSlotFilled)
{
    struct Case
    {
        const char* what;
        std::function<void (Session&)> cancel;
        bool keepsOtherTrack; // the track loaded before is still there
    };
    // The undo case empties slot 0 and brings it back, so its earlier track is expected at the
    // end, while the load into slot 1 must still be dropped.
    const Case cases[] = {
        { "row cleared", [] (Session& s) { s.clearSlot (1); }, true },
        { "x on the lane", [] (Session& s) { s.cancelLoad (1); }, true },
        { "Reset", [] (Session& s) { s.reset(); }, false },
        { "Reset, undoably", [] (Session& s) { s.resetUndoably (3); }, false },
        { "undo", [] (Session& s) { s.clearSlotsUndoably ({ 0 }, 3); s.undo(); }, true },
    };
    fixtures::TempFolder temp;
    const auto longFile = writeNoise (temp, "long.wav", longSeconds, 44100.0, 2);
    const auto shortFile = writeNoise (temp, "short.wav", 1.0, 48000.0, 3);
    for (const auto& c : cases)
    {
        SessionHarness h;
        // Fills slot 0 before the long load begins, so each case shows whether its cancel also
        // touches a track already in place.
        ASSERT_TRUE (h.session.loadFilesIntoSlots ({ 0 }, { shortFile }).front().isEmpty());
        h.session.startLoading ({ 1 }, { longFile });
        // Past 5 % the load is really running, so the cancel has to stop work under way and not
        // just an entry still waiting.
        ASSERT_TRUE (fixtures::waitUntil ([&] { return h.session.loadProgress (1) > 0.05f; })) << c.what;

        c.cancel (h.session);
        EXPECT_FALSE (h.session.isLoading (1)) << c.what;
        // Whatever the workers still hand back is dropped.
        h.session.finishLoads();
        EXPECT_FALSE (h.session.slots[1].loaded) << c.what;
        EXPECT_EQ (h.session.slots[0].loaded, c.keepsOtherTrack) << c.what;
        EXPECT_TRUE (h.session.loadRefusals.empty()) << c.what << ": a cancel is no refusal";
    }
}

// The second load must take over the slot's name at once, and the first must not land later over
// the short file.
TEST (BackgroundLoading, NewLoadIntoTheSameSlotReplacesTheRunningOne)
{
    fixtures::TempFolder temp;
    const auto longFile = writeNoise (temp, "long.wav", longSeconds, 44100.0, 4);
    const auto shortFile = writeNoise (temp, "short.wav", 1.0, 44100.0, 5);
    SessionHarness h;
    h.session.startLoading ({ 2 }, { longFile });
    ASSERT_TRUE (fixtures::waitUntil ([&] { return h.session.loadProgress (2) > 0.05f; }));
    h.session.startLoading ({ 2 }, { shortFile });
    EXPECT_EQ (h.session.loadingFileName (2), "short.wav");
    h.session.finishLoads();
    EXPECT_EQ (h.session.slots[2].fileName, "short.wav");
    EXPECT_EQ (h.session.countLoadedSlots(), 1);
}

TEST (BackgroundLoading, DestroyingTheSessionMidLoadEndsItsWorkers)
{
    fixtures::TempFolder temp;
    const auto longFile = writeNoise (temp, "long.wav", longSeconds, 44100.0, 6);
    // Held by pointer so the test can destroy the session in mid-load, while the temporary folder
    // still exists.
    auto h = std::make_unique<SessionHarness>();
    // Two loads are asked for but only slot 0 is waited on; slot 1 may be running or still queued
    // when the session goes.
    h->session.startLoading ({ 0, 1 }, { longFile, longFile });
    ASSERT_TRUE (fixtures::waitUntil ([&] { return h->session.loadProgress (0) > 0.05f; }));
    // The leak detector and the sanitizers catch a track or a thread left behind.
    h.reset();
    SUCCEED();
}

TEST (BackgroundLoading, FailingFileAmongGoodOnesIsRefusedAlone)
{
    fixtures::TempFolder temp;
    const auto good1 = writeNoise (temp, "good1.wav", 1.0, 44100.0, 7);
    const auto bad = temp.file ("bad.wav");
    ASSERT_TRUE (bad.replaceWithText ("not audio at all"));
    const auto good2 = writeNoise (temp, "good2.wav", 1.5, 44100.0, 8);

    SessionHarness h;
    h.session.startLoading ({ 0, 1, 2 }, { good1, bad, good2 });
    // Waits for loading to end and not for three filled slots, since slot 1 never fills and such a
    // wait would time out.
    ASSERT_TRUE (takeLoadsUntil (h.session, [&] { return ! h.session.isLoadingAny(); }));
    EXPECT_TRUE (h.session.slots[0].loaded);
    EXPECT_FALSE (h.session.slots[1].loaded);
    EXPECT_TRUE (h.session.slots[2].loaded);
    // Nothing waited for the batch: its refusal waits for the window.
    ASSERT_EQ (h.session.loadRefusals.size(), 1u);
    EXPECT_EQ (h.session.loadRefusals[0].slot, 1);
    EXPECT_EQ (h.session.loadRefusals[0].fileName, "bad.wav");
    EXPECT_EQ (h.session.loadRefusals[0].whyNot, "cannot be decoded as audio");
}

TEST (BackgroundLoading, BlindBatchDrawsOneNewOrderWhenItsLastTrackIsIn)
{
    fixtures::TempFolder temp;
    SessionHarness h;
    h.session.loadFilesIntoSlots ({ 0, 1 }, { writeNoise (temp, "a.wav", 0.5, 48000.0, 9),
                                              writeNoise (temp, "b.wav", 0.5, 48000.0, 10) });
    h.session.blindMode = true;
    h.session.drawBlindOrder (1);
    // Read after the explicit draw, so only draws made by the coming batch count.
    const auto draws = h.session.blindOrderDraws;
    h.session.startLoading ({ 2, 3 }, { writeNoise (temp, "c.wav", 0.5, 48000.0, 11),
                                        writeNoise (temp, "d.wav", 0.5, 48000.0, 12) });
    ASSERT_TRUE (takeLoadsUntil (h.session, [&] { return ! h.session.isLoadingAny(); }));
    EXPECT_EQ (h.session.countLoadedSlots(), 4);
    // Two tracks arrive but the count rises by one; a draw for each track would give draws + 2.
    EXPECT_EQ (h.session.blindOrderDraws, draws + 1);
    // An absolute count: neither the loads made before blind mode was on nor the explicit draw may
    // be included.
    EXPECT_EQ (h.session.blindOrderDrawsByLoads, 1u);
}

TEST (BackgroundLoading, RestoreLoadsInTheBackgroundAndFinishesWithTheSet)
{
    fixtures::TempFolder temp;
    SessionHarness saved;
    std::vector<juce::File> files;
    for (int i = 0; i < 3; ++i)
        files.push_back (writeNoise (temp, "r" + juce::String (i) + ".wav", 1.0 + i, 44100.0, 20 + i));
    saved.session.loadFilesIntoSlots ({ 0, 1, 2 }, files);
    saved.session.blindMode = true;
    saved.session.drawBlindOrder (5);
    const auto state = SessionRecall::capture (saved.session);

    SessionHarness fresh;
    bool finished = false;
    // Preset to a non-empty text, so the later isEmpty check proves the callback delivered an
    // empty line.
    juce::String notice = "unset";
    SessionRecall::startRestore (fresh.session, state, [&] (const juce::String& line) {
        notice = line;
        finished = true;
    });
    // Back at once, the files still loading; the blind order comes with the last.
    EXPECT_FALSE (finished);
    EXPECT_TRUE (fresh.session.isLoadingAny());
    EXPECT_FALSE (fresh.session.blindMode);
    ASSERT_TRUE (takeLoadsUntil (fresh.session, [&] { return finished; }));
    EXPECT_TRUE (notice.isEmpty()) << notice;
    EXPECT_TRUE (fresh.session.blindMode);
    // The restored order must equal the saved one, so a fresh draw at the end of the restore would
    // not do.
    EXPECT_EQ (fresh.session.blindOrder, saved.session.blindOrder);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (fresh.session.slots[i].lufs.load(), saved.session.slots[i].lufs.load()) << i;
}

TEST (BackgroundLoading, RestoreCancelledByResetComesBackEmpty)
{
    fixtures::TempFolder temp;
    SessionHarness saved;
    const auto longFile = writeNoise (temp, "long.wav", longSeconds, 44100.0, 30);
    saved.session.loadFilesIntoSlots ({ 0 }, { longFile });
    const auto state = SessionRecall::capture (saved.session);

    SessionHarness fresh;
    bool finished = false;
    // Starts empty, the reverse of the test above: here the callback has to bring a non-empty
    // line.
    juce::String notice;
    SessionRecall::startRestore (fresh.session, state, [&] (const juce::String& line) {
        notice = line;
        finished = true;
    });
    ASSERT_TRUE (fixtures::waitUntil ([&] { return fresh.session.loadProgress (0) > 0.05f; }));
    fresh.session.reset();
    // The restore must still report its end after reset has cancelled its only load, or whoever
    // waits for the callback would wait forever.
    ASSERT_TRUE (takeLoadsUntil (fresh.session, [&] { return finished; }));
    EXPECT_EQ (fresh.session.countLoadedSlots(), 0);
    EXPECT_TRUE (fresh.session.slotNotes[0].isEmpty()) << "a cancel leaves no note";
    EXPECT_EQ (fresh.session.shownRows, 0);
    EXPECT_FALSE (notice.isEmpty());
}
