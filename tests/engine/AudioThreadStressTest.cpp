#include "AllocationGuard.h"
#include "SessionHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// One audio thread renders block after block while this test's thread, in the
// message thread's place, loads, clears, selects, seeks, matches and changes
// the output level as fast as it can, and the audio thread chooses rows as a
// host's MIDI notes and automation do. Now and then it holds still, and the
// audio thread checks every sample of the settled output against the slot
// buffers and gains.
namespace
{
constexpr double hostRate = 48000.0;
constexpr int minimumBlocks = 100000;
constexpr int minimumChanges = 400;
constexpr int minimumSettledChecks = 12;
constexpr int blockSizes[] = { 64, 1, 512, 128, 64, 333 };
const float ceilingLevel = (float) std::pow (10.0, -0.1 / 20.0);

struct Shared
{
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> stop { false };
    std::atomic<int> verifyRequest { 0 };
    std::atomic<int> verifyDone { 0 };
    std::atomic<int> verifiedBlocks { 0 };
    std::atomic<int> verifyMismatches { 0 };
    /** Whether the audio thread may choose rows as a host's notes and
        automation do: not while a check is set up and made. */
    std::atomic<bool> hostChoosesRows { true };
};

struct AudioThreadReport
{
    std::size_t allocations = 0;
    std::size_t deallocations = 0;
    std::size_t blockingLocks = 0;
    int nonFinite = 0;
    int overCeilingWhileMatched = 0;
    int matchedBlocks = 0;
    double worstBlockMicroseconds = 0.0;
};

/** The settled output: the selected slot's sample times its gain and the
    output gain, on both channels (a mono track on each). */
int countMismatches (const Session& p, const juce::AudioBuffer<float>& out, juce::int64 start)
{
    const auto slot = p.selectedSlot.load();
    const auto& track = p.slots[(size_t) slot].buffer;
    const auto gain = p.trackGains[(size_t) slot].load();
    const auto master = p.masterGain.load();
    int mismatches = 0;
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int s = 0; s < out.getNumSamples(); ++s)
        {
            const auto t = start + s;
            const auto source = t < track.getNumSamples()
                                    ? track.getSample (std::min (c, track.getNumChannels() - 1), (int) t)
                                    : 0.0f;
            const auto expected = source * gain * master;
            if (std::abs (out.getSample (c, s) - expected) > 4.0e-7f * std::abs (expected) + 1.0e-9f)
                ++mismatches;
        }
    return mismatches;
}

AudioThreadReport runAudioThread (Session& p, Shared& shared)
{
    AudioThreadReport report;
    // Sized by setSize, as every block after it is: JUCE's constructor sizes
    // the block a few bytes smaller than setSize does for the same size, and
    // the first block of 512 would reallocate in the guard.
    juce::AudioBuffer<float> out;
    out.setSize (2, 512);
    juce::MidiBuffer midi;
    // A host's notes for each row, made before the guard (adding allocates).
    std::array<juce::MidiBuffer, Session::numSlots> rowNotes;
    for (int row = 0; row < Session::numSlots; ++row)
        rowNotes[(size_t) row].addEvent (juce::MidiMessage::noteOn (1, 60 + row, (juce::uint8) 100), row * 7);
    int seenRequest = 0;
    int blocksSinceRequest = 0;
    // A match applied while playing glides from the level heard to its own
    // over one fade: the ceiling holds once that glide is over.
    juce::int64 samplesMatched = 0;
    juce::int64 hostTime = 0;

    AllocationGuard guard;
    for (int b = 0; ! shared.stop.load(); ++b)
    {
        const auto n = blockSizes[(size_t) b % std::size (blockSizes)];
        out.setSize (2, n, false, false, true);

        const auto matchedBefore = p.matchActive.load();
        const auto request = shared.verifyRequest.load();
        const auto start = p.playPosition.load();
        const auto playingBefore = p.playing.load();

        const auto hostChooses = shared.hostChoosesRows.load();
        if (hostChooses && b % 11 == 0)
            p.selectRowFromHost ((b / 11) % Session::numSlots);
        const auto& notes = hostChooses && b % 7 == 0 ? rowNotes[(size_t) (b / 7) % rowNotes.size()] : midi;
        // A host's transport with every block: rolling on, now and then
        // stopped or moved, heard only while the session follows it.
        hostTime = b % 97 == 0 ? (hostTime * 7 + 12345) % 200000 : hostTime + n;
        p.hostTransport (b % 211 < 200, hostTime);

        const auto began = std::chrono::steady_clock::now();
        p.renderWithNotes (out, notes, 60);
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - began;
        report.worstBlockMicroseconds = std::max (report.worstBlockMicroseconds, took.count());

        const auto matchedAfter = p.matchActive.load();
        float peak = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < n; ++s)
            {
                const auto x = out.getSample (c, s);
                if (! std::isfinite (x))
                    ++report.nonFinite;
                else
                    peak = std::max (peak, std::abs (x));
            }
        const auto glideOver = samplesMatched >= p.fadeLength;
        samplesMatched = matchedBefore && matchedAfter ? samplesMatched + n : 0;
        if (matchedBefore && matchedAfter && glideOver)
        {
            ++report.matchedBlocks;
            if (peak > ceilingLevel * 1.0001f)
                ++report.overCeilingWhileMatched;
        }

        // While the other thread holds still: let the 8 ms fade finish, then
        // check twenty blocks sample by sample.
        if (request != seenRequest)
        {
            seenRequest = request;
            blocksSinceRequest = 0;
        }
        else if (request != shared.verifyDone.load() && ++blocksSinceRequest > 12)
        {
            if (playingBefore && p.playing.load() && p.selectedSlot.load() == p.activeSlot.load())
            {
                shared.verifyMismatches += countMismatches (p, out, start);
                ++shared.verifiedBlocks;
            }
            if (blocksSinceRequest > 32)
                shared.verifyDone = request;
        }
        shared.blocksDone = b + 1;
    }
    report.allocations = guard.allocations();
    report.deallocations = guard.deallocations();
    report.blockingLocks = guard.blockingLocks();
    return report;
}

/** Files of different rates, widths and levels, the loudest near full scale
    so that unmatched playback would pass the ceiling. */
juce::Array<juce::File> writeTrackFiles (const fixtures::TempFolder& temp)
{
    struct Tone
    {
        const char* name;
        int channels;
        double rate;
        double frequency;
        double amplitude;
        double seconds;
    };
    const Tone tones[] = {
        { "loud-stereo-48k.wav", 2, 48000.0, 440.0, 0.999, 1.5 },
        { "quiet-mono-44k1.wav", 1, 44100.0, 1000.0, 0.25, 2.0 },
        { "mid-stereo-96k.wav", 2, 96000.0, 220.0, 0.7, 1.2 },
        { "short-mono-48k.wav", 1, 48000.0, 3000.0, 0.9, 0.6 },
    };
    juce::Array<juce::File> files;
    for (const auto& tone : tones)
    {
        const auto file = temp.file (tone.name);
        const auto length = (int) (tone.seconds * tone.rate);
        EXPECT_TRUE (fixtures::writeAudioFile (
            file, fixtures::makeSine (tone.channels, length, tone.rate, tone.frequency, tone.amplitude), tone.rate,
            "WAV", 32));
        files.add (file);
    }
    return files;
}

/** One random change, as a user (or several) might make it. */
void makeRandomChange (Session& p, const juce::Array<juce::File>& files, juce::Random& random)
{
    const auto slot = random.nextInt (Session::numSlots);
    switch (random.nextInt (15))
    {
        case 0: p.loadFileIntoSlot (slot % 5, files[random.nextInt (files.size())]); break;
        case 1: if (random.nextInt (3) == 0) p.clearSlot (slot % 5); break;
        case 2: p.selectSlot (slot); break;
        case 3: p.seek (random.nextInt64() % juce::jmax ((juce::int64) 1, p.getTimelineLengthSamples() + 1)); break;
        case 4: p.startAnalysis (AnalysisTask::Match); break;
        case 5: p.masterGain = p.gainCeiling.load() * random.nextFloat(); break;
        case 6: p.stop(); break;
        case 7: p.returnToStart(); break;
        case 8: p.returnToUnityGain(); break;
        case 9:
        {
            const auto length = juce::jmax ((juce::int64) 1, p.getTimelineLengthSamples());
            const auto start = random.nextInt64() % length;
            p.setLoop (start, start + 64 + random.nextInt (48000)); // may be cut at the timeline's end, or cleared
            break;
        }
        // The fold-downs never pass the loudest channel, so the ceiling
        // still holds; a band's filters may ring past it after a seek.
        case 10: p.setMonitorMode ((MonitorMode::Mode) random.nextInt ((int) MonitorMode::Mode::right + 1)); break;
        case 11: p.setMonitorSplits ((float) (40 + random.nextInt (900)), (float) (2000 + random.nextInt (14000))); break;
        case 12: p.setFollowHost (random.nextInt (4) == 0); break;
        default: p.play(); break;
    }
}

/** Plays a loaded slot from the start (after a match, every other time) and
    holds still until the audio thread has checked the settled output. */
void holdStillForVerification (Session& p, Shared& shared, int round)
{
    // The host's choices stop before the check's selection is made: a block
    // that read the flag before it fell renders before the wait ends.
    shared.hostChoosesRows = false;
    const auto blocks = shared.blocksDone.load();
    EXPECT_TRUE (fixtures::waitUntil ([&shared, blocks] { return shared.blocksDone.load() >= blocks + 3; })) << round;
    // The check hears the track from its start, unlooped, as it is, on Quillane's own transport.
    p.setFollowHost (false);
    p.clearLoop();
    p.setMonitorMode (MonitorMode::Mode::stereo);
    // Every other check is made on matched gains.
    if (round % 2 == 1)
        p.startAnalysis (AnalysisTask::Match);
    // Pumping nothing: the worker publishes through atomics.
    EXPECT_TRUE (waitForAnalysisToEnd (p)) << round;
    const auto slot = p.lowestLoadedSlot();
    if (slot < 0)
        return;
    p.selectSlot (slot);
    p.returnToStart();
    p.play();
    shared.verifyRequest = round;
    EXPECT_TRUE (fixtures::waitUntil ([&shared, round] { return shared.verifyDone.load() == round; })) << round;
    shared.hostChoosesRows = true;
}
} // namespace

TEST (AudioThreadStress, RendersThroughConcurrentChangesWithoutAllocatingBlockingOrPassingTheCeiling)
{
    SessionHarness h (hostRate);
    auto& p = h.session;
    const auto files = writeTrackFiles (h.temp);
    for (int i = 0; i < files.size(); ++i)
        p.loadFileIntoSlot (i, files[i]);
    ASSERT_EQ (p.countLoadedSlots(), 4);
    p.play();

    Shared shared;
    AudioThreadReport report;
    std::thread audio ([&] { report = runAudioThread (p, shared); });

    juce::Random random (20261212);
    int changes = 0, rounds = 0;
    while (shared.blocksDone.load() < minimumBlocks || changes < minimumChanges || rounds < minimumSettledChecks)
    {
        makeRandomChange (p, files, random);
        if (++changes % 30 == 0)
            holdStillForVerification (p, shared, ++rounds);
    }
    shared.stop = true;
    audio.join();
    p.stopAnalysisJob();

    std::cout << "[ stress   ] " << shared.blocksDone.load() << " blocks, " << changes << " changes, " << rounds
              << " settled checks of " << shared.verifiedBlocks.load() << " blocks, " << report.matchedBlocks
              << " blocks while matched, worst block " << report.worstBlockMicroseconds << " us\n";

    EXPECT_EQ (report.allocations, 0u);
    EXPECT_EQ (report.deallocations, 0u);
    EXPECT_EQ (report.blockingLocks, 0u);
    EXPECT_EQ (report.nonFinite, 0);
    EXPECT_EQ (report.overCeilingWhileMatched, 0);
    EXPECT_EQ (shared.verifyMismatches.load(), 0);
    // The run must really have exercised what it claims to check.
    EXPECT_GE (shared.verifiedBlocks.load(), minimumSettledChecks * 15);
    EXPECT_GT (report.matchedBlocks, 100);
}
