/*
 * Checks that a loaded track holds the whole file as it stood when loading began, and that its
 * samples sit in memory once when file and host rates agree. The first test decodes on a second
 * thread while the main one polls the read offset through /proc and truncates the file ahead of
 * it, so it needs Linux. The second moves one session between two host rates and compares each
 * slot's buffers with the audio that was written.
 */
#include "ExternalPrograms.h"
#include "SessionHarness.h"
#include "audiofile/TrackDecoder.h"
#include "audiofile/TrackLoader.h"

#include <gtest/gtest.h>

#include <future>
#include <unistd.h>

// What a slot holds of its file: all of it as it was when loading began,
// held once when the host plays at the file's rate.

namespace
{
juce::String path (const juce::File& f) { return f.getFullPathName(); }

/** How far this process has read into file through any descriptor open on
    it (the kernel's offset), or -1 while none is. */
juce::int64 readPosition (const juce::File& file)
{
    // With several descriptors on the file the one furthest along counts, since a cut is only
    // useful if no reader has passed it.
    juce::int64 furthest = -1;
    for (const auto& fd : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
    {
        char target[4096] {};
        // readlink adds no terminator, hence the count n in the comparison. It returns -1 for a
        // descriptor closed since the folder was listed, which is skipped.
        const auto n = ::readlink (path (fd).toRawUTF8(), target, sizeof (target) - 1);
        if (n <= 0 || juce::String::fromUTF8 (target, (int) n) != path (file))
            continue;
        const auto info = juce::File ("/proc/self/fdinfo").getChildFile (fd.getFileName()).loadFileAsString();
        const auto pos = info.fromFirstOccurrenceOf ("pos:", false, false).trim().getLargeIntValue();
        furthest = std::max (furthest, pos);
    }
    return furthest;
}
} // namespace

TEST (SourceFile, AFileCutShortWhileItLoadsIsRefused)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("long.wav");
    // 48 million mono 16-bit samples: the reader is still far from the end
    // when it first passes a megabyte, past the header probes.
    constexpr juce::int64 samples = 48'000'000, size = 44 + 2 * samples, cutTo = size / 2;
    constexpr juce::int64 pastProbes = 1 << 20;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        ASSERT_TRUE (fixtures::runTool ({ "sox", "-n", "-r", "48000", "-c", "1", "-b", "16", path (file), "synth",
                                          juce::String (samples) + "s", "sine", "997", "vol", "0.5" }));
        ASSERT_EQ (file.getSize(), size);
        juce::String whyNot;
        // The worker writes whyNot, so it is read only after get(). Should an assertion return
        // early, the future's destructor waits for the worker while the objects it refers to still
        // exist.
        auto loading = std::async (std::launch::async, [&] { return TrackDecoder::decodeFile (formats, file, whyNot); });
        bool cutWhileReading = false;
        ASSERT_TRUE (fixtures::waitUntil ([&] {
            const auto position = readPosition (file);
            // The cut must land ahead of the reader: it leaves 48,000,022 of 96,000,044 bytes, so
            // the offset has to lie between 1,048,576 and that.
            if (position > pastProbes && position < cutTo)
            {
                cutWhileReading = ::truncate (path (file).toRawUTF8(), cutTo) == 0;
                return true;
            }
            // A finished decode also ends the wait; cutWhileReading is then still false and the
            // loop makes a new file.
            return loading.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
        }));
        const auto decoded = loading.get();
        if (! cutWhileReading)
            continue; // read to its end before it could be cut: try again

        EXPECT_FALSE (decoded.has_value()) << "the missing half came back as silence";
        EXPECT_EQ (whyNot, "changed while it was read: it shrank from " + juce::String (size) + " to "
                               + juce::String (cutTo) + " bytes");
        return;
    }
    // Reached when no attempt managed a cut: the test fails rather than pass without having
    // checked anything.
    FAIL() << "the file was never cut while it was read";
}

TEST (SourceFile, ATrackAtTheHostRateIsHeldOnce)
{
    SessionHarness h (48000.0);
    const auto at48 = fixtures::makeSine (2, 48000, 48000.0, 997.0, 0.5);
    const auto at44 = fixtures::makeSine (2, 44100, 44100.0, 997.0, 0.5);
    h.loadTrack (0, at48, 48000.0);
    h.loadTrack (1, at44, 44100.0);
    const auto& same = h.session.slots[0];
    const auto& other = h.session.slots[1];

    // Comparing addresses shows that fileRateAudio() hands out the playing buffer itself, not an
    // equal copy.
    const auto expectHeldOnce = [] (const FileSlot& slot, const juce::AudioBuffer<float>& audio, const char* when) {
        EXPECT_EQ (slot.sourceBuffer.getNumChannels(), 0) << when;
        EXPECT_EQ (&slot.fileRateAudio(), &slot.buffer) << when;
        EXPECT_EQ (fixtures::maxDifference (slot.buffer, audio), 0.0f) << when;
    };
    const auto expectHeldTwice = [] (const FileSlot& slot, const juce::AudioBuffer<float>& audio, double hostRate,
                                     const char* when) {
        EXPECT_EQ (fixtures::maxDifference (slot.sourceBuffer, audio), 0.0f) << when;
        EXPECT_EQ (slot.buffer.getNumSamples(), TrackDecoder::resampledLength (audio.getNumSamples(), slot.sourceSampleRate, hostRate))
            << when;
    };

    expectHeldOnce (same, at48, "loaded at 48 kHz");
    expectHeldTwice (other, at44, 48000.0, "loaded at 48 kHz");
    // The two tracks swap roles with the host rate. A difference of 0 on the way back means the 48
    // kHz samples were kept, not resampled twice.
    h.session.prepare (44100.0);
    expectHeldTwice (same, at48, 44100.0, "host at 44.1 kHz");
    expectHeldOnce (other, at44, "host at 44.1 kHz");
    h.session.prepare (48000.0);
    expectHeldOnce (same, at48, "host back at 48 kHz");
    expectHeldTwice (other, at44, 48000.0, "host back at 48 kHz");

    juce::String whyNot;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto prepared = TrackLoader::prepare (formats, h.temp.file ("track0.wav"), 48000.0, whyNot);
    ASSERT_TRUE (prepared.has_value()) << whyNot;
    EXPECT_EQ (prepared->sourceBuffer.getNumChannels(), 0);
    EXPECT_EQ (fixtures::maxDifference (prepared->buffer, at48), 0.0f);
}
