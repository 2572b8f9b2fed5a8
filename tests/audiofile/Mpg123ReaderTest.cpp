#include "AudioFixtures.h"
#include "ExternalPrograms.h"

#include "audiofile/TrackDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

// MP3 files as they arrive damaged: cut short, a frame header broken, no
// gapless header. Each is checked against ffmpeg's decoder and the source.

namespace
{
constexpr int length = 441000;
constexpr int frame = 1152;

juce::String path (const juce::File& f) { return f.getFullPathName(); }

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

std::optional<DecodedAudio> decode (const juce::File& file, juce::String& whyNot)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return TrackDecoder::decodeFile (formats, file, whyNot);
}

/** Samples per channel ffmpeg decodes from the file. */
juce::int64 ffmpegLength (const juce::File& mp3, const fixtures::TempFolder& temp)
{
    const auto raw = temp.file ("ffmpeg.f32");
    EXPECT_TRUE (fixtures::runTool ({ "ffmpeg", "-v", "quiet", "-y", "-i", path (mp3), "-f", "f32le", "-ac", "1",
                                      path (raw) }));
    return raw.getSize() / 4;
}

/** Ten seconds of stereo pink noise, whose lag has one answer. */
juce::File makeSource (const fixtures::TempFolder& temp)
{
    const auto file = temp.file ("source.wav");
    EXPECT_TRUE (fixtures::runTool ({ "sox", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", path (file), "synth",
                                      juce::String (length) + "s", "pinknoise", "vol", "0.5" }));
    return file;
}

/** Where frame index's header starts (0: the first frame), walking an
    MPEG-1 layer III stream of 44.1 kHz frame by frame from its first sync. */
size_t frameHeader (const juce::MemoryBlock& bytes, int index)
{
    static constexpr int kbps[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    size_t at = 0;
    while (at + 4 <= bytes.getSize() && ! (b[at] == 0xFF && b[at + 1] == 0xFB))
        ++at;
    for (int i = 0; i < index && at + 4 <= bytes.getSize(); ++i)
        at += (size_t) (144000 * kbps[b[at + 2] >> 4] / 44100 + ((b[at + 2] >> 1) & 1));
    EXPECT_TRUE (at + 4 <= bytes.getSize() && b[at] == 0xFF && b[at + 1] == 0xFB) << "no frame " << index;
    return at;
}
} // namespace

TEST (Mpg123Reader, DamagedFilesDecodeAsFarAsFfmpegDoesAndInPlace)
{
    fixtures::TempFolder temp;
    const auto source = makeSource (temp);
    const auto tagged = temp.file ("tagged.mp3");
    ASSERT_TRUE (fixtures::runTool ({ "lame", "--quiet", "-V2", "--id3v2-only", "--tt", "Quillane test", path (source),
                                      path (tagged) }));
    const auto whole = bytesOf (tagged);
    juce::String whyNot;
    const auto original = decode (source, whyNot);
    ASSERT_TRUE (original.has_value()) << whyNot;

    const auto cut = [&] (double fraction) { return juce::MemoryBlock (whole.getData(), (size_t) (whole.getSize() * fraction)); };
    const auto flipped = [&] (int frameIndex) {
        auto bytes = whole;
        const auto header = frameHeader (whole, frameIndex);
        bytes[header + 1] = (char) ~bytes[header + 1];
        bytes[header + 2] = (char) ~bytes[header + 2];
        return bytes;
    };

    // How far from ffmpeg's length each may end: a cut may leave part of a
    // frame that one decoder plays and the other drops; a broken header loses
    // its frame, and the bit reservoir may take the next one's start with it.
    // Frame 0 holds the LAME header, which mpg123 trusts only when a good
    // frame follows it: a broken frame 1 leaves the encoder delay unknown,
    // and takes the first audio with it, so nothing is left to line up.
    const juce::String unknownDelay ("records no encoder delay (no LAME or Xing header): its audio may start late and "
                                     "end with added silence");
    struct Case { const char* label; juce::MemoryBlock bytes; int tolerance; std::optional<int> lag; juce::String warning; };
    const Case cases[] = {
        { "tagged", whole, 0, 0, {} },
        { "tagged, cut to 99 %", cut (0.99), frame, 0, {} },
        { "tagged, cut to 50 %", cut (0.5), frame, 0, {} },
        { "frame 40's header with two bytes flipped", flipped (40), 2 * frame, 0, {} },
        { "frame 1's header with two bytes flipped", flipped (1), 2 * frame, std::nullopt, unknownDelay },
    };
    for (const auto& c : cases)
    {
        const auto file = temp.file ("damaged.mp3");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto decoded = decode (file, whyNot);
        ASSERT_TRUE (decoded.has_value()) << c.label << ": " << whyNot;
        const auto expected = ffmpegLength (file, temp);
        EXPECT_LE (std::abs (decoded->buffer.getNumSamples() - expected), c.tolerance)
            << c.label << ": " << decoded->buffer.getNumSamples() << " samples, ffmpeg " << expected;
        EXPECT_LE (decoded->buffer.getNumSamples(), length + c.tolerance) << c.label;
        if (c.lag)
        {
            EXPECT_EQ (fixtures::bestLag (original->buffer, decoded->buffer, 2400, 20000), *c.lag) << c.label;
        }
        EXPECT_EQ (decoded->warning, c.warning) << c.label;
    }
}

TEST (Mpg123Reader, WithoutAGaplessHeaderTheUnknownDelayIsReported)
{
    fixtures::TempFolder temp;
    const auto source = makeSource (temp);
    const auto mp3 = temp.file ("no header.mp3");
    ASSERT_TRUE (fixtures::runTool ({ "lame", "--quiet", "-t", "-b", "192", path (source), path (mp3) }));

    juce::String whyNot;
    const auto original = decode (source, whyNot);
    const auto decoded = decode (mp3, whyNot);
    ASSERT_TRUE (original.has_value() && decoded.has_value()) << whyNot;
    // Whole frames, starting with the encoder's 576 and the decoder's 529 samples.
    EXPECT_EQ (decoded->buffer.getNumSamples() % frame, 0);
    EXPECT_EQ (fixtures::bestLag (original->buffer, decoded->buffer, 2400, 20000), 576 + 529);
    EXPECT_EQ (decoded->warning, "records no encoder delay (no LAME or Xing header): its audio may start late and "
                                 "end with added silence");
}

TEST (Mpg123Reader, AStreamWithNoFrameThatDecodesIsRefused)
{
    fixtures::TempFolder temp;
    const auto source = makeSource (temp);
    const auto mp3 = temp.file ("coded.mp3");
    ASSERT_TRUE (fixtures::runTool ({ "lame", "--quiet", "-V2", path (source), path (mp3) }));
    const auto whole = bytesOf (mp3);

    // The first frame header alone, then an ID3v2 tag's start and nothing more.
    struct Case { const char* label; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "a frame header alone", juce::MemoryBlock (whole.getData(), 4) },
        { "a tag header alone", juce::MemoryBlock ("ID3\x04\x00\x00\x00\x00\x10\x00", 10) },
        { "a frame sync, then zeros", [] {
              juce::MemoryBlock b (4096, true);
              b[0] = (char) 0xFF;
              b[1] = (char) 0xFB;
              return b;
          }() },
    };
    for (const auto& c : cases)
    {
        const auto file = temp.file ("nothing.mp3");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        juce::String whyNot;
        EXPECT_FALSE (decode (file, whyNot).has_value()) << c.label;
        EXPECT_EQ (whyNot, "cannot be decoded as audio") << c.label;
    }
}
