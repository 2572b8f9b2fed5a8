/*
 * Runs the decoder, and in places a session slot, on files that sox, lame and ffmpeg write, then
 * on copies with single header fields changed. A test makes a source of known length, encodes or
 * patches it, decodes the result, and compares length, samples, loudness or the refusal text with
 * what is expected. Patches find their field by searching for a four-letter id, so they rely on
 * the layout around it. The external programs must be installed, as a failed run fails the test.
 */
#include "ExternalPrograms.h"
#include "SessionHarness.h"
#include "audiofile/TrackDecoder.h"
#include "export/StoredNameWav.h"
#include "analysis/LoudnessAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>

// Files as other tools write them: recognised by their content, streamed
// with unknown sizes, 64-bit float, low rates, and MP3 with encoder gaps.

namespace
{
constexpr double rate = 44100.0;
constexpr int length = 44100;

juce::String path (const juce::File& f) { return f.getFullPathName(); }

/** A 24-bit stereo WAV made by sox: a 1 kHz tone on the left, 300 Hz on the right. */
juce::File makeSource (const fixtures::TempFolder& temp, double sourceRate = rate, int samples = length)
{
    const auto file = temp.file ("source.wav");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a file. The two tones differ, so swapped channels would show up when
    // buffers are compared.
    EXPECT_TRUE (fixtures::runTool ({ "sox", "-R", "-r", juce::String ((int) sourceRate), "-c", "2", "-n", "-b", "24",
                                      path (file), "synth", juce::String (samples) + "s", "sine", "1000", "sine", "300",
                                      "vol", "0.5" }));
    return file;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock m;
    file.loadFileAsData (m);
    return m;
}

// Returns where the id itself begins, or -1. It is a plain byte search, not a walk from chunk to
// chunk, and starts at 12 to step over a WAV's RIFF id, size and WAVE id.
juce::int64 offsetOf (const juce::MemoryBlock& bytes, const char* id)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    for (size_t i = 12; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, id, 4) == 0)
            return (juce::int64) i;
    return -1;
}

// Writes the lowest byte first, as RIFF wants: 264600 (0x00040998) becomes 98 09 04 00. A negative
// offset fails the assertion, which returns from this helper alone; the calling test goes on.
void setUint32 (juce::MemoryBlock& bytes, juce::int64 offset, juce::uint32 value)
{
    ASSERT_GE (offset, 0);
    for (int k = 0; k < 4; ++k)
        bytes[(size_t) offset + (size_t) k] = (char) ((value >> (8 * k)) & 0xFF);
}

// whyNot outlives each call, so a test can read the reason after a refusal; check it before the
// next decode, which is handed the same string.
struct Decoder
{
    Decoder() { formats.registerBasicFormats(); }
    std::optional<DecodedAudio> decode (const juce::File& file) { return TrackDecoder::decodeFile (formats, file, whyNot); }
    juce::AudioFormatManager formats;
    juce::String whyNot;
};
} // namespace

TEST (TrackFiles, ReadableAudioIsRecognisedByItsContent)
{
    fixtures::TempFolder temp;
    const auto source = makeSource (temp);
    Decoder decoder;
    const auto reference = decoder.decode (source);
    ASSERT_TRUE (reference.has_value());

    struct Case { const char* name; juce::StringArray make; const char* format; float tolerance; };
    const auto src = path (source);
    const auto out = [&] (const char* name) { return path (temp.file (name)); };
    // Tolerances follow the coding: 0 where 24-bit samples survive exactly, 1e-6 for rounding,
    // 0.05 for lossy Vorbis and MP3. The sh commands receive the two paths as $0 and $1. Piping
    // through cat gives ffmpeg an output it cannot seek in, so it cannot go back to fill in the
    // sizes.
    const Case cases[] = {
        { "sox default.aifc", { "sox", src, out ("sox default.aifc") }, "AIFF file", 1e-6f },
        { "vorbis.oga", { "sox", "-R", src, "-t", "ogg", out ("vorbis.oga") }, "Ogg-Vorbis file", 0.05f },
        { "wav.wave", { "cp", src, out ("wav.wave") }, "WAV file", 0.0f },
        { "no extension", { "cp", src, out ("no extension") }, "WAV file", 0.0f },
        { "mp3 named.wav", { "lame", "--quiet", "-V2", src, out ("mp3 named.wav") }, "MP3 file", 0.05f },
        { "flac named.wav", { "sh", "-c", "sox \"$0\" -t flac \"$1\"", src, out ("flac named.wav") }, "FLAC file", 1e-6f },
        { "piped.wav", { "sh", "-c", "ffmpeg -v error -i \"$0\" -c:a pcm_s24le -f wav - | cat > \"$1\"", src, out ("piped.wav") },
          "WAV file", 0.0f },
        { "float64.wav", { "sox", src, "-e", "floating-point", "-b", "64", out ("float64.wav") }, "WAV file", 0.0f },
        { "float64 piped.wav", { "sh", "-c", "ffmpeg -v error -i \"$0\" -c:a pcm_f64le -f wav - | cat > \"$1\"", src,
                                 out ("float64 piped.wav") }, "WAV file", 0.0f },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (fixtures::runTool (c.make)) << c.name;
        SessionHarness h (rate);
        h.session.loadFileIntoSlot (0, temp.file (c.name));
        const auto& slot = h.session.slots[0];
        ASSERT_TRUE (slot.loaded) << c.name;
        EXPECT_EQ (slot.fileRateAudio().getNumSamples(), length) << c.name;
        EXPECT_LE (fixtures::maxDifference (slot.fileRateAudio(), reference->buffer), c.tolerance) << c.name;
        EXPECT_NEAR (slot.lufs.load(), LoudnessAnalyzer::measureIntegratedLUFS (reference->buffer, rate), 0.05) << c.name;
        // Decoded a second time outside the session to get at the format name: for the MP3 called
        // .wav it must say MP3, which shows the extension did not decide.
        const auto decoded = decoder.decode (temp.file (c.name));
        ASSERT_TRUE (decoded.has_value()) << c.name;
        EXPECT_EQ (decoded->formatName, c.format) << c.name;
    }
}

TEST (TrackFiles, UnknownRiffSizesReachTheEndOfTheFile)
{
    fixtures::TempFolder temp;
    const auto source = makeSource (temp);
    const auto original = bytesOf (source);
    const auto dataSize = offsetOf (original, "data") + 4;

    struct Case { const char* label; juce::uint32 riffSize, dataSizeValue; int expectedLength; };
    // A zero data size is ambiguous: together with a zero RIFF size it means unknown and the audio
    // is read to the end, but beside a true RIFF size it means there is no audio. The true size is
    // 6 * length = 264600 bytes, two channels of three bytes each.
    const Case cases[] = {
        { "both unknown (ffmpeg to a pipe)", 0xFFFFFFFF, 0xFFFFFFFF, length },
        { "both zero", 0, 0, length },
        { "RIFF size unknown only", 0xFFFFFFFF, 6 * length, length },
        { "data size unknown only", (juce::uint32) original.getSize() - 8, 0xFFFFFFFF, length },
        { "a real empty data chunk", (juce::uint32) original.getSize() - 8, 0, 0 },
    };
    Decoder decoder;
    for (const auto& c : cases)
    {
        auto bytes = original;
        setUint32 (bytes, 4, c.riffSize);
        setUint32 (bytes, dataSize, c.dataSizeValue);
        const auto file = temp.file (juce::String (c.label) + ".wav");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto decoded = decoder.decode (file);
        // A refusal and an empty buffer both count as 0 here, so the last case accepts either.
        EXPECT_EQ (decoded.has_value() ? decoded->buffer.getNumSamples() : 0, c.expectedLength) << c.label;
    }

    // The unknown size runs to the end: bytes after the audio that are not a
    // whole frame are dropped, whole ones are audio.
    auto bytes = original;
    setUint32 (bytes, dataSize, 0xFFFFFFFF);
    // Seven bytes are one six-byte frame and one byte over, so 44101 samples are expected.
    bytes.append ("\x01\x02\x03\x04\x05\x06\x07", 7);
    const auto longer = temp.file ("trailing bytes.wav");
    ASSERT_TRUE (longer.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto decoded = decoder.decode (longer);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->buffer.getNumSamples(), length + 1);
}

TEST (TrackFiles, RatesFrom8000HzLoadAndLowerOnesAreRefusedWithAReason)
{
    fixtures::TempFolder temp;
    struct Case { int fileRate; bool loads; };
    for (auto c : { Case { 8000, true }, Case { 11025, true }, Case { 7999, false }, Case { 4000, false }, Case { 1000, false } })
    {
        const auto file = temp.file ("rate " + juce::String (c.fileRate) + ".wav");
        ASSERT_TRUE (fixtures::writeAudioFile (file, fixtures::makeSine (1, 3 * c.fileRate, c.fileRate, 440.0, 0.5), c.fileRate));
        SessionHarness h (48000.0);
        h.session.loadFileIntoSlot (0, file);
        EXPECT_EQ (h.session.slots[0].loaded, c.loads) << c.fileRate;
        if (c.loads)
        {
            // A sine of amplitude 0.5 has a mean square of 0.125, or -9.03 dB. Counting it on both
            // channels adds 3.01 and the loudness formula subtracts 0.69, about -6.7 LUFS; the
            // tolerance leaves room for the frequency weighting.
            EXPECT_NEAR (h.session.slots[0].lufs.load(), -6.75, 0.3) << c.fileRate << ": a measurable loudness (mono counts on both channels)";
        }

        Decoder decoder;
        EXPECT_EQ (decoder.decode (file).has_value(), c.loads);
        if (! c.loads)
        {
            EXPECT_EQ (decoder.whyNot, "has a sample rate of " + juce::String (c.fileRate)
                                           + " Hz; the lowest that loads is 8000 Hz");
        }
    }
}

TEST (TrackFiles, SampleFormatsJuceCannotReadAreRefusedByName)
{
    fixtures::TempFolder temp;
    const auto source = makeSource (temp);
    const auto float64 = temp.file ("float64.wav");
    ASSERT_TRUE (fixtures::runTool ({ "sox", path (source), "-e", "floating-point", "-b", "64", path (float64) }));
    auto bytes = bytesOf (float64);
    const auto fmt = offsetOf (bytes, "fmt ");
    // The chunk's id and size take eight bytes, so this is the low byte of the little-endian tag.
    // The sample width stays as it was, which makes the file claim 64-bit integers.
    bytes[(size_t) fmt + 8] = 1; // format tag 1: integer PCM, here 64 bits wide
    const auto int64 = temp.file ("int64.wav");
    ASSERT_TRUE (int64.replaceWithData (bytes.getData(), bytes.getSize()));

    Decoder decoder;
    EXPECT_FALSE (decoder.decode (int64).has_value());
    EXPECT_EQ (decoder.whyNot, "holds 64-bit integer samples, which cannot be decoded");
    EXPECT_FALSE (decoder.decode (temp.file ("missing.wav")).has_value());
    EXPECT_EQ (decoder.whyNot, "no such file");
    const auto empty = temp.file ("empty.wav");
    ASSERT_TRUE (empty.replaceWithText (""));
    EXPECT_FALSE (decoder.decode (empty).has_value());
    EXPECT_EQ (decoder.whyNot, "is empty (0 bytes)");
}

TEST (TrackFiles, LameMp3DecodesToItsSourcesLengthAndAlignment)
{
    struct Case { const char* label; double sourceRate; int samples; juce::StringArray encoder; };
    // No length here is a whole number of MP3 frames: 100001 is 86 frames of 1152 and 929 over.
    // Matching it takes both the encoder's delay at the start and the padding at the end being cut
    // away.
    const Case cases[] = {
        { "lame -V2, 44.1 kHz", 44100.0, 100001, { "lame", "--quiet", "-V2" } },
        { "lame CBR 320, 48 kHz", 48000.0, 96000, { "lame", "--quiet", "-b", "320" } },
        { "lame, 22.05 kHz (MPEG-2)", 22050.0, 50000, { "lame", "--quiet", "-V2" } },
        { "ffmpeg's libmp3lame", 44100.0, 70000, { "ffmpeg", "-v", "error", "-c:a", "libmp3lame", "-q:a", "2" } },
    };
    for (const auto& c : cases)
    {
        fixtures::TempFolder temp;
        const auto source = makeSource (temp, c.sourceRate, c.samples);
        const auto mp3 = temp.file ("coded.mp3");
        auto command = c.encoder;
        // ffmpeg applies options to the next file named, so the input goes in after "-v error" and
        // before the codec, which then belongs to the output: ffmpeg -v error -i source -c:a
        // libmp3lame -q:a 2 coded.mp3.
        if (command[0] == "ffmpeg")
        {
            command.insert (3, "-i");
            command.insert (4, path (source));
            command.add (path (mp3));
        }
        else
            command.addArray ({ path (source), path (mp3) });
        ASSERT_TRUE (fixtures::runTool (command)) << c.label;

        Decoder decoder;
        const auto original = decoder.decode (source);
        const auto decoded = decoder.decode (mp3);
        ASSERT_TRUE (original.has_value() && decoded.has_value()) << c.label;
        EXPECT_EQ (decoded->buffer.getNumSamples(), c.samples) << c.label;
        // The right length could still hold shifted audio, with too much cut at one end and too
        // little at the other; a lag of 0 rules that out.
        EXPECT_EQ (fixtures::bestLag (original->buffer, decoded->buffer, 2400), 0) << c.label;
        EXPECT_NEAR (LoudnessAnalyzer::measureIntegratedLUFS (decoded->buffer, c.sourceRate),
                     LoudnessAnalyzer::measureIntegratedLUFS (original->buffer, c.sourceRate), 0.03) << c.label;
    }
}

TEST (TrackFiles, DamagedGaplessHeadersFallBackToTheWholeStream)
{
    fixtures::TempFolder temp;
    const auto source = makeSource (temp, 44100.0, 100001);
    const auto mp3 = temp.file ("coded.mp3");
    ASSERT_TRUE (fixtures::runTool ({ "lame", "--quiet", "-V2", path (source), path (mp3) }));
    const auto original = bytesOf (mp3);
    // LAME writes Xing for variable and Info for constant bit rates; either marks the start of the
    // same header.
    auto tag = offsetOf (original, "Xing");
    if (tag < 0)
        tag = offsetOf (original, "Info");
    ASSERT_GT (tag, 0);

    Decoder decoder;
    struct Result { int length = -1; juce::String warning; };
    const auto decode = [&] (const juce::MemoryBlock& bytes, const char* name) {
        const auto file = temp.file (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto decoded = decoder.decode (file);
        return decoded.has_value() ? Result { decoded->buffer.getNumSamples(), decoded->warning } : Result {};
    };

    auto noFrameCount = original;
    // Four bytes of id and four of big-endian flags put the lowest flags byte at tag + 7.
    noFrameCount[(size_t) tag + 7] = (char) (noFrameCount[(size_t) tag + 7] & ~1); // clear the frame-count flag
    const auto whole = decode (noFrameCount, "no frame count.mp3");
    EXPECT_EQ (whole.length % 1152, 0) << "decoded whole, as without the header";
    EXPECT_TRUE (whole.warning.startsWith ("records no encoder delay")) << whole.warning;

    // mpg123 reads the delay and padding by their place, whatever the
    // encoder's name says.
    auto notLame = original;
    const auto lame = offsetOf (original, "LAME");
    ASSERT_GT (lame, tag);
    // One byte is replaced in place, so the delay and padding after the name keep their offsets.
    notLame[(size_t) lame] = '\x01';
    const auto trimmed = decode (notLame, "not lame.mp3");
    EXPECT_EQ (trimmed.length, 100001);
    EXPECT_EQ (trimmed.warning, "");

    // Cut inside the header: refused, never a crash or a hang.
    juce::MemoryBlock cut (original.getData(), (size_t) tag + 20);
    // -1 is the default length in Result, which decode returns for a refused file, so a decode of
    // 0 samples would not pass here.
    EXPECT_EQ (decode (cut, "cut.mp3").length, -1);
    EXPECT_EQ (decoder.whyNot, "cannot be decoded as audio");
}

// The fuzzer's find: a metadata chunk claiming far more than the file holds
// made JUCE's WAV reader allocate what it claimed (1.26 GB for 199 bytes).
TEST (TrackFiles, AMetadataChunkClaimingMoreThanTheFileHoldsIsRefusedBeforeJuceReadsIt)
{
    fixtures::TempFolder temp;
    const auto source = makeSource (temp);
    const auto original = bytesOf (source);

    // Appends a chunk whose claimed and actual sizes are set apart. The RIFF size is brought up to
    // date, so the chunk's own size is the one thing that can be false. The claimed size in the
    // file name keeps the lying and honest files apart.
    const auto withChunk = [&] (const char* name, juce::uint32 claimedSize, int actualBytes) {
        juce::MemoryBlock bytes (original);
        bytes.append (name, 4);
        const auto size = juce::ByteOrder::swapIfBigEndian (claimedSize);
        bytes.append (&size, 4);
        const juce::MemoryBlock payload ((size_t) actualBytes, true);
        bytes.append (payload.getData(), payload.getSize());
        const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) bytes.getSize() - 8);
        bytes.copyFrom (&riffSize, 4, 4);
        const auto file = temp.file (juce::String (name).trim() + juce::String (claimedSize) + ".wav");
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    };

    Decoder decoder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto* name : { "cue ", "smpl", "bext" })
    {
        const auto lying = withChunk (name, 1000000000u, 4);
        EXPECT_FALSE (decoder.decode (lying).has_value()) << name;
        // Reading the stored name is a separate way into the file, so it must cope with the claim
        // as well and give an empty name.
        EXPECT_EQ (StoredNameWav::readStoredName (lying, formats), "") << name;

        // The same chunk with a true size must load in full, which shows that the size caused the
        // refusal and not the kind of chunk.
        const auto honest = withChunk (name, 4, 4);
        const auto decoded = decoder.decode (honest);
        ASSERT_TRUE (decoded.has_value()) << name;
        EXPECT_EQ (decoded->buffer.getNumSamples(), length) << name;
    }
}
