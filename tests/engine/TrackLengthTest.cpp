#include "ExternalPrograms.h"
#include "SessionHarness.h"
#include "audiofile/TrackDecoder.h"
#include "export/StoredNameWav.h"

#include <gtest/gtest.h>

// A track is as long as what really decodes: headers that claim another
// length are neither trusted for the length nor for an allocation.

namespace
{
juce::String path (const juce::File& f) { return f.getFullPathName(); }

struct Decoder
{
    Decoder() { formats.registerBasicFormats(); }
    std::optional<DecodedAudio> decode (const juce::File& file) { return TrackDecoder::decodeFile (formats, file, whyNot); }
    juce::AudioFormatManager formats;
    juce::String whyNot;
};

/** Rewrites the 36-bit total sample count of a FLAC file's STREAMINFO (no tags before it). */
void setFlacTotalSamples (const juce::File& file, juce::int64 total)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_EQ (std::memcmp (bytes.getData(), "fLaC", 4), 0);
    auto* b = static_cast<juce::uint8*> (bytes.getData()) + 18;
    b[3] = (juce::uint8) ((b[3] & 0xF0) | ((total >> 32) & 0x0F));
    for (int k = 0; k < 4; ++k)
        b[4 + k] = (juce::uint8) ((total >> (8 * (3 - k))) & 0xFF);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}
} // namespace

TEST (TrackLength, FlacHeadersThatLieAboutTheLengthAreNotTrusted)
{
    fixtures::TempFolder temp;
    const auto source = temp.file ("source.flac");
    constexpr int realLength = 48000;
    ASSERT_TRUE (fixtures::runTool ({ "sox", "-R", "-r", "48000", "-c", "2", "-n", "-b", "16", path (source), "synth",
                                      juce::String (realLength) + "s", "sine", "997", "vol", "0.5" }));
    Decoder decoder;
    const auto reference = decoder.decode (source);
    ASSERT_TRUE (reference.has_value());
    EXPECT_EQ (reference->buffer.getNumSamples(), realLength);
    EXPECT_TRUE (reference->warning.isEmpty()) << reference->warning;

    struct Case { juce::int64 claimed; bool warns; };
    for (const auto c : { Case { 1'000'000'000, true }, Case { 100'000'000, true }, Case { 1000, true },
                          Case { 0, false } })
    {
        const auto file = temp.file ("claims " + juce::String (c.claimed) + ".flac");
        ASSERT_TRUE (source.copyFileTo (file));
        setFlacTotalSamples (file, c.claimed);

        const auto decoded = decoder.decode (file);
        ASSERT_TRUE (decoded.has_value()) << c.claimed << ": " << decoder.whyNot;
        EXPECT_EQ (decoded->buffer.getNumSamples(), realLength) << c.claimed;
        EXPECT_EQ (fixtures::maxDifference (decoded->buffer, reference->buffer), 0.0f) << c.claimed;
        EXPECT_EQ (decoded->warning.isNotEmpty(), c.warns) << c.claimed;
        if (c.warns)
        {
            EXPECT_EQ (decoded->warning, "is damaged: its header claims " + juce::String (c.claimed) + " samples, but "
                                             + juce::String (realLength) + " decode");
        }

        // The slot, and so the timeline and every export, is as long as the audio.
        SessionHarness h (48000.0);
        juce::String whyNot;
        EXPECT_TRUE (h.session.loadFileIntoSlot (0, file, whyNot)) << whyNot;
        EXPECT_EQ (h.session.getTimelineLengthSamples(), realLength) << c.claimed;
    }
}

TEST (TrackLength, VbrMp3WithoutAFrameCountDecodesToItsEnd)
{
    fixtures::TempFolder temp;
    const auto source = temp.file ("source.wav");
    constexpr int seconds = 20;
    constexpr int length = seconds * 44100;
    // A quiet second, then noise: the first frames' low bit rate makes any
    // estimate from the file size far too short.
    ASSERT_TRUE (fixtures::runTool ({ "sox", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", path (source), "synth",
                                      juce::String (seconds - 1), "pinknoise", "vol", "0.5", "pad", "1", "0" }));
    const auto mp3 = temp.file ("no frame count.mp3");
    ASSERT_TRUE (fixtures::runTool ({ "lame", "--quiet", "-t", "-V2", path (source), path (mp3) }));

    Decoder decoder;
    const auto decoded = decoder.decode (mp3);
    ASSERT_TRUE (decoded.has_value()) << decoder.whyNot;
    // Whole frames: the encoder's 576 and the decoder's 529 samples of delay
    // come first, then all of the audio, then the last frame's padding.
    EXPECT_EQ (decoded->buffer.getNumSamples() % 1152, 0);
    EXPECT_GE (decoded->buffer.getNumSamples(), length + 576 + 529);
    EXPECT_LT (decoded->buffer.getNumSamples(), length + 576 + 529 + 2 * 1152);
    // The last second is noise, not silence the reader made up.
    EXPECT_GT (decoded->buffer.getMagnitude (0, length - 44100, 44100), 0.1f);
}

TEST (TrackLength, FifosAndFoldersAreNotRegularFiles)
{
    fixtures::TempFolder temp;
    const auto fifo = temp.file ("pipe.wav");
    ASSERT_TRUE (fixtures::runTool ({ "mkfifo", path (fifo) }));
    const auto audio = temp.file ("tone.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (audio, fixtures::makeSine (1, 4800, 48000.0, 440.0, 0.5), 48000.0));
    const auto link = temp.file ("link.wav");
    ASSERT_TRUE (audio.createSymbolicLink (link, true));

    EXPECT_FALSE (TrackDecoder::isRegularFile (fifo));
    EXPECT_FALSE (TrackDecoder::isRegularFile (temp.folder));
    EXPECT_FALSE (TrackDecoder::isRegularFile (temp.file ("missing.wav")));
    EXPECT_TRUE (TrackDecoder::isRegularFile (audio));
    EXPECT_TRUE (TrackDecoder::isRegularFile (link));

    // Loading a FIFO returns at once (a blocked open would hang the test).
    Decoder decoder;
    EXPECT_FALSE (decoder.decode (fifo).has_value());
    EXPECT_EQ (decoder.whyNot, "is not a regular file");
    SessionHarness h (48000.0);
    h.session.loadFileIntoSlot (0, fifo);
    EXPECT_FALSE (h.session.slots[0].loaded);
    EXPECT_TRUE (StoredNameWav::readStoredName (fifo, h.session.formatManager).isEmpty());
}

TEST (TrackLength, RefusalsNameTheirReason)
{
    // 50 million samples at 1 kHz would become 2.4 billion at 48 kHz: too
    // long, and said so; a track already at the host rate is never called
    // too long to resample.
    juce::AudioBuffer<float> source (1, 50'000'000);
    source.clear();
    juce::AudioBuffer<float> dest;
    juce::String whyNot;
    EXPECT_FALSE (TrackDecoder::resample (source, 1000.0, 48000.0, dest, whyNot));
    EXPECT_EQ (whyNot, "is too long to resample to 48000 Hz: more than 2^31 samples");
    EXPECT_TRUE (TrackDecoder::resample (source, 48000.0, 48000.0, dest, whyNot));
    EXPECT_TRUE (whyNot.isEmpty());
    EXPECT_EQ (dest.getNumSamples(), 50'000'000);
}
