/*
 * Assembles WAV files chunk by chunk in memory, writes them to a temporary folder and runs the
 * command line on them. Files that should decode are compared with a plain reference file, in what
 * info and measure print and in the exported audio, while files that should be refused are checked
 * for exit code and exact message. The memory tests run the command under an address-space limit
 * set by ulimit and expect a clear refusal. The helpers at the top build on one another: sample
 * blocks go into data chunks, and riffFile joins chunks and fills in the size.
 */
#include "ExportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace exporttest;

// WAV files as other programs write them, and as an attacker would, through
// the real command line: each either decodes as ffmpeg and sox decode it or
// is refused with the reason; none turns silently into silence.

namespace
{
// Trailing line breaks and empty lines are dropped, so the size of the result is the number of
// messages printed and can be checked against one.
juce::StringArray linesOf (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text.trimEnd());
    lines.removeEmptyStrings();
    return lines;
}

juce::MemoryBlock concatenated (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryOutputStream out;
    for (const auto& part : parts)
        out.write (part.getData(), part.getSize());
    return out.getMemoryBlock();
}

/** "RIFF", its size and "WAVE" before the chunks. */
juce::MemoryBlock riffFile (std::initializer_list<juce::MemoryBlock> chunks)
{
    // The length 12 is given explicitly because the literal holds zero bytes, at which a C string
    // would end. The four zeros keep the place of the size, which is known once the chunks are
    // joined.
    auto bytes = concatenated ({ juce::MemoryBlock ("RIFF\0\0\0\0WAVE", 12), concatenated (chunks) });
    // RIFF counts the bytes after its own first 8, in little-endian order. One second of mono
    // 16-bit audio at 44100 Hz makes a file of 44 + 88200 = 88244 bytes, so 88236 is stored.
    const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) bytes.getSize() - 8);
    bytes.copyFrom (&riffSize, 4, 4);
    return bytes;
}

/** A plain "fmt " chunk: tag 1 is integer PCM, 3 float. */
juce::MemoryBlock formatChunk (int tag, int channels, int rate, int bits, int containerBytes)
{
    // The fields add up to 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, the chunk size passed below. Byte
    // rate and frame size follow from containerBytes and not from bits: 12-bit mono in 2-byte
    // containers at 44100 Hz has 88200 bytes a second and frames of 2 bytes.
    juce::MemoryOutputStream fmt;
    fmt.writeShort ((short) tag);
    fmt.writeShort ((short) channels);
    fmt.writeInt (rate);
    fmt.writeInt (rate * channels * containerBytes);
    fmt.writeShort ((short) (channels * containerBytes));
    fmt.writeShort ((short) bits);
    return chunk ("fmt ", 16, fmt.getMemoryBlock());
}

juce::MemoryBlock dataChunk (const juce::MemoryBlock& samples)
{
    return chunk ("data", (juce::uint32) samples.getSize(), samples);
}

/** A mono 997 Hz tone as 16-bit samples, the lowest clearedLowBits of each
    zero (4 for 12-bit audio in 16-bit containers). */
juce::MemoryBlock tone16 (int length, int clearedLowBits = 0)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < length; ++i)
    {
        // The peak of 16000 stays well inside the 16-bit range, so the cast to short below loses
        // nothing.
        auto value = (int) std::lround (16000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * i / 44100.0));
        // With 4 bits to clear, the mask is ~15 and values go down to a multiple of 16: 1000
        // becomes 992 and -1000 becomes -1008. With 0 the mask keeps every bit.
        value &= ~((1 << clearedLowBits) - 1);
        out.writeShort ((short) value);
    }
    return out.getMemoryBlock();
}

// Writes the doubles as they come, without clamping, so a test can store values that no float can
// hold.
juce::MemoryBlock float64Samples (int length, const std::function<double (int)>& value)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < length; ++i)
        out.writeDouble (value (i));
    return out.getMemoryBlock();
}

juce::MemoryBlock float32Samples (int length, const std::function<float (int)>& value)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < length; ++i)
        out.writeFloat (value (i));
    return out.getMemoryBlock();
}

juce::String pathOf (const juce::File& file) { return file.getFullPathName(); }
} // namespace

// The decoding is checked in four ways: by another program, by info, by measure and by the
// exported file. The first check guards the test itself, since it proves that the reference really
// is what such a file means to an established decoder.
TEST (WavInput, HeadersFfmpegAndSoxReadDecodeAsTheyDo)
{
    // One second at 44100 Hz, which is why rate and length read the same in the info line.
    constexpr int length = 44100;
    const auto samples = tone16 (length);
    const auto samples12 = tone16 (length, 4);
    const auto plain = formatChunk (1, 1, 44100, 16, 2);
    // reference: the same samples in a plain 16-bit file; reader: the other
    // program that decodes the case as we must (sox counts 12-bit samples as
    // 1.5 bytes; ffmpeg takes the last data chunk).
    struct Case { const char* name; juce::MemoryBlock bytes; juce::MemoryBlock reference; const char* reader; };
    // Of two format or data chunks the first has to win. The extra format claims stereo, 22050 Hz
    // and 8 bits, and the extra data is a tone half as long, so obeying either would change the
    // printed length, the measurement or the audio. The 12-bit case holds the same sample bytes as
    // its reference; the two headers differ just in the bit depth.
    const Case cases[] = {
        { "12-bit in 16-bit containers", riffFile ({ formatChunk (1, 1, 44100, 12, 2), dataChunk (samples12) }),
          riffFile ({ plain, dataChunk (samples12) }), "ffmpeg" },
        { "empty chunk before the audio", riffFile ({ plain, chunk ("JUNK", 0), dataChunk (samples) }),
          riffFile ({ plain, dataChunk (samples) }), "sox" },
        { "empty chunks before the format", riffFile ({ chunk ("abcd", 0), chunk ("PAD ", 0), plain, dataChunk (samples) }),
          riffFile ({ plain, dataChunk (samples) }), "ffmpeg" },
        { "second format chunk", riffFile ({ plain, formatChunk (1, 2, 22050, 8, 1), dataChunk (samples) }),
          riffFile ({ plain, dataChunk (samples) }), "ffmpeg" },
        { "second data chunk", riffFile ({ plain, dataChunk (samples), dataChunk (tone16 (length / 2, 8)) }),
          riffFile ({ plain, dataChunk (samples) }), "sox" },
    };

    fixtures::TempFolder temp;
    for (const auto& c : cases)
    {
        const auto file = temp.file (juce::String (c.name) + ".wav");
        const auto reference = temp.file (juce::String (c.name) + " reference.wav");
        ASSERT_TRUE (writeBytes (file, c.bytes));
        ASSERT_TRUE (writeBytes (reference, c.reference));

        // The other program decodes the file to the reference's samples.
        const auto decodedBy = temp.file (juce::String (c.name) + " by " + c.reader + ".raw");
        // Both tools write bare 16-bit samples without a header, so the result can be compared
        // byte for byte with the reference's data.
        ASSERT_TRUE (fixtures::runTool (juce::String (c.reader) == "sox"
                                            ? juce::StringArray { "sox", pathOf (file), "-t", "s16", pathOf (decodedBy) }
                                            : juce::StringArray { "ffmpeg", "-v", "error", "-i", pathOf (file), "-f", "s16le",
                                                                  pathOf (decodedBy) }));
        // A reference file has the plain layout: 12 bytes of RIFF header, 24 of format chunk and 8
        // of data header, so its samples start at byte 44.
        const auto referenceBytes = readBytes (reference);
        EXPECT_EQ (readBytes (decodedBy), juce::MemoryBlock (static_cast<const char*> (referenceBytes.getData()) + 44,
                                                             referenceBytes.getSize() - 44))
            << c.name;

        const auto info = runCli ({ "info", pathOf (file) });
        EXPECT_EQ (info.exitCode, 0) << c.name << ": " << info.err;
        // The columns are path, format, rate, channels and length in samples, separated by tabs.
        EXPECT_EQ (info.out.trim(), pathOf (file) + "\tWAV file\t44100\t1\t" + juce::String (length)) << c.name;

        const auto measured = runCli ({ "measure", pathOf (file) });
        const auto expected = runCli ({ "measure", pathOf (reference) });
        ASSERT_EQ (expected.exitCode, 0) << expected.err;
        EXPECT_EQ (measured.exitCode, 0) << c.name << ": " << measured.err;
        // The first column is the path, which differs between the two files, so the comparison
        // starts after the first tab.
        EXPECT_EQ (measured.out.fromFirstOccurrenceOf ("\t", false, false),
                   expected.out.fromFirstOccurrenceOf ("\t", false, false))
            << c.name;
        // Equal results alone would not prove enough: if both files were decoded as silence, they
        // would agree as well.
        EXPECT_FALSE (measured.out.contains ("-inf")) << c.name << " decoded as silence";

        // The export holds the same audio as the reference's export.
        const auto out = temp.file (juce::String (c.name) + " out"), referenceOut = temp.file (juce::String (c.name) + " ref out");
        // The export rate is the rate of the files, so a difference found below comes from
        // decoding and not from a rate conversion.
        ASSERT_EQ (runCli ({ "export", "--rate", "44100", "--out", pathOf (out), pathOf (file) }).exitCode, 0) << c.name;
        ASSERT_EQ (runCli ({ "export", "--rate", "44100", "--out", pathOf (referenceOut), pathOf (reference) }).exitCode, 0);
        const auto exported = readWithJuce (out.getChildFile ("A.wav"));
        const auto referenceExported = readWithJuce (referenceOut.getChildFile ("A.wav"));
        ASSERT_TRUE (exported.has_value() && referenceExported.has_value()) << c.name;
        // The tolerance is zero: the same samples in another wrapping must give the very same
        // export.
        EXPECT_EQ (maxDifference (exported->audio, referenceExported->audio), 0.0f) << c.name;
    }
}

TEST (WavInput, NonFiniteSamplesAreRefusedByEveryCommand)
{
    constexpr int length = 48000;
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // nonFinite is the number of samples the message must report, which makes the test check the
    // counting too.
    struct Case { const char* name; juce::MemoryBlock bytes; int nonFinite; };
    // 1e300 and 1e39 are finite as doubles but exceed the largest 32-bit float, about 3.4e38, so
    // they count as out of range. In the last case the peaks sit at 0, 1000, ... 47000, which is
    // 48000 / 1000 = 48 samples among ordinary ones.
    const Case cases[] = {
        { "all infinite", riffFile ({ formatChunk (3, 1, 48000, 32, 4), dataChunk (float32Samples (length, [=] (int) { return inf; })) }),
          length },
        { "one NaN", riffFile ({ formatChunk (3, 1, 48000, 32, 4),
                                 dataChunk (float32Samples (length, [=] (int i) { return i == 100 ? nan : 0.25f; })) }),
          1 },
        { "float64 at 1e300", riffFile ({ formatChunk (3, 1, 48000, 64, 8), dataChunk (float64Samples (length, [] (int) { return 1e300; })) }),
          length },
        { "float64 peaks at 1e39",
          riffFile ({ formatChunk (3, 1, 48000, 64, 8),
                      dataChunk (float64Samples (length, [] (int i) { return i % 1000 == 0 ? 1e39 : 0.1; })) }),
          length / 1000 },
    };

    fixtures::TempFolder temp;
    for (const auto& c : cases)
    {
        const auto file = temp.file (juce::String (c.name) + ".wav");
        ASSERT_TRUE (writeBytes (file, c.bytes));
        // The verb follows the number: "1 sample is" for the single NaN, "48000 samples are" for a
        // file with nothing else in it.
        const auto refusal = "quillane-cli: " + pathOf (file) + ": is damaged: " + juce::String (c.nonFinite)
                             + (c.nonFinite == 1 ? " sample is" : " samples are")
                             + " NaN, infinite or beyond the range of 32-bit float";

        // 44100 differs from the files' 48000 Hz. The message must still give the count of the
        // file's own samples, not one taken after a rate conversion, where a single NaN would have
        // spread to its neighbours.
        for (const auto& args : { juce::StringArray { "info" }, juce::StringArray { "measure" },
                                  juce::StringArray { "measure", "--rate", "44100" } })
        {
            auto withFile = args;
            withFile.add (pathOf (file));
            const auto run = runCli (withFile);
            EXPECT_EQ (run.exitCode, 1) << c.name << ", " << args.joinIntoString (" ") << ": " << run.out;
            // Nothing may reach the standard output, where a script would take it for a result.
            EXPECT_TRUE (run.out.isEmpty()) << c.name << ", " << args.joinIntoString (" ") << ": " << run.out;
            EXPECT_EQ (run.err.trim(), refusal) << c.name << ", " << args.joinIntoString (" ");
        }
        const auto out = temp.file (juce::String (c.name) + " out");
        const auto exported = runCli ({ "export", "--out", pathOf (out), pathOf (file) });
        EXPECT_EQ (exported.exitCode, 1) << c.name;
        EXPECT_EQ (exported.err.trim(), refusal) << c.name;
        // A refused export must not leave a file behind that could be mistaken for a finished one.
        EXPECT_FALSE (out.getChildFile ("A.wav").exists()) << c.name;
    }
}

// Sparse files: they claim hours of audio and take no disk. Under an address
// space limit the decoded track cannot fit: it is refused before anything is
// allocated, with what it needs and what there is.
TEST (WavInput, TracksTooLargeForMemoryAreRefusedBeforeDecoding)
{
    if (fixtures::builtWithShadowMemorySanitizer)
        GTEST_SKIP() << "the sanitizer's shadow memory alone is larger than any address-space limit";

    // Writes the real header, then lets truncate extend the file to totalBytes. The added part
    // reads as zeros and takes no blocks on file systems that support holes.
    const auto sparse = [] (const juce::File& file, const juce::MemoryBlock& header, juce::int64 totalBytes) {
        if (! writeBytes (file, header))
            return false;
        return fixtures::runTool ({ "truncate", "-s", juce::String (totalBytes), pathOf (file) });
    };
    // JUCE's writeInt is little-endian on every platform, as RIFF needs. The cast keeps the bits,
    // so 0xFFFFFFFF goes out as four FF bytes.
    const auto le32 = [] (juce::uint32 v) { juce::MemoryOutputStream o; o.writeInt ((int) v); return o.getMemoryBlock(); };
    const auto le64 = [] (juce::int64 v) { juce::MemoryOutputStream o; o.writeInt64 (v); return o.getMemoryBlock(); };
    const auto stereo16 = formatChunk (1, 2, 48000, 16, 2);

    // Sizes in bytes: the factor 4 is two channels of 2 bytes. That gives 1382400000, 4147200000
    // and 6912000000; the first two fit a 32-bit size field, the last does not and needs RF64.
    constexpr juce::int64 twoHours = 2LL * 3600 * 48000 * 4, sixHours = 6LL * 3600 * 48000 * 4,
                          tenHours = 10LL * 3600 * 48000 * 4;
    constexpr juce::int64 fiveGb = 5'000'000'000LL;
    // The 36 added bytes are "WAVE" (4), the format chunk (24) and the data header (8). Six hours
    // give 4147200036, still below 2^32, so neither cast cuts anything off.
    const auto wavHeaderOf = [&] (juce::int64 dataBytes) {
        return concatenated ({ juce::MemoryBlock ("RIFF", 4), le32 ((juce::uint32) (dataBytes + 36)),
                               juce::MemoryBlock ("WAVE", 4), stereo16, juce::MemoryBlock ("data", 4),
                               le32 ((juce::uint32) dataBytes) });
    };
    // In RF64 the 32-bit sizes are set to 0xFFFFFFFF and the real ones stand in ds64: RIFF size,
    // data size, sample frames and an empty table, 8 + 8 + 8 + 4 = 28 bytes. This header is 80
    // bytes long, so the RIFF size is the data plus 80 - 8 = 72.
    const auto rf64Header = concatenated ({ juce::MemoryBlock ("RF64", 4), le32 (0xFFFFFFFF), juce::MemoryBlock ("WAVE", 4),
                                            juce::MemoryBlock ("ds64", 4), le32 (28), le64 (tenHours + 72),
                                            le64 (tenHours), le64 (tenHours / 4), le32 (0), stereo16,
                                            juce::MemoryBlock ("data", 4), le32 (0xFFFFFFFF) });
    // The same markers without a ds64 chunk, as left by a program that writes to a pipe and cannot
    // go back to fill in the sizes. The header therefore does not tell how long the audio is.
    const auto streamHeader = concatenated ({ juce::MemoryBlock ("RIFF", 4), le32 (0xFFFFFFFF), juce::MemoryBlock ("WAVE", 4),
                                              stereo16, juce::MemoryBlock ("data", 4), le32 (0xFFFFFFFF) });
    // An export whose files would pass WAV's 4 GB is refused for that first,
    // before the memory is even asked for: two hours of stereo (2.8 GB as
    // floats, 2.1 GB as the 24-bit export) reach the memory check.
    struct Case { const char* name; juce::MemoryBlock header; juce::int64 size; bool exportFitsWav; };
    // The sizes include the headers, 44 bytes for plain WAV and 80 for RF64. Six hours of stereo
    // are 1036800000 frames, or 6.2 GB at 6 bytes a frame, so that export passes the limit
    // although its source does not.
    const Case cases[] = { { "two hours.wav", wavHeaderOf (twoHours), twoHours + 44, true },
                           { "six hours.wav", wavHeaderOf (sixHours), sixHours + 44, false },
                           { "ten hours rf64.wav", rf64Header, tenHours + 80, false },
                           { "five GB stream.wav", streamHeader, fiveGb, false } };

    fixtures::TempFolder temp;
    for (const auto& c : cases)
    {
        const auto file = temp.file (c.name);
        ASSERT_TRUE (sparse (file, c.header, c.size)) << c.name;
        for (const auto& command : { "info", "export" })
        {
            juce::StringArray args { command };
            if (juce::String (command) == "export")
                args.addArray ({ "--rate", "48000", "--out", pathOf (temp.file ("out")) });
            args.add (pathOf (file));
            // ulimit -v counts in KiB, so this allows 2 GiB of address space, less than the 2.8 GB
            // that even the shortest track needs as floats.
            const auto run = runCli (args, "ulimit -v " + juce::String (2 * 1024 * 1024));
            EXPECT_EQ (run.exitCode, 1) << c.name << ", " << command;
            const auto err = linesOf (run.err);
            // One line and no more: a refusal must not be followed by further errors. It is an
            // ASSERT because err[0] is read next.
            ASSERT_EQ (err.size(), 1) << c.name << ", " << command << ": " << run.err;
            if (juce::String (command) == "export" && ! c.exportFitsWav)
            {
                // This refusal names the output folder, not the source, since it is the result
                // that would not fit.
                EXPECT_TRUE (err[0].startsWith ("quillane-cli: " + pathOf (temp.file ("out")) + ": cannot be written: too large for a WAV file"))
                    << err[0];
                continue;
            }
            EXPECT_TRUE (err[0].startsWith ("quillane-cli: " + pathOf (file) + ": cannot be loaded: not enough memory ("))
                << err[0];
            EXPECT_TRUE (err[0].contains (" GB needed, ") && err[0].endsWith (" available)")) << err[0];
        }
        file.deleteFile();
    }
}

// A track at the rate it plays at is never copied, so running out of memory
// is never blamed on a resampling that did not happen.
TEST (WavInput, TracksAtTheExportRateAreNotBlamedOnResampling)
{
    if (fixtures::builtWithShadowMemorySanitizer)
        GTEST_SKIP() << "the sanitizer's shadow memory alone is larger than any address-space limit";
    fixtures::TempFolder temp;
    const auto source = temp.file ("two minutes.wav");
    // 5760000 frames of two floats take 46080000 bytes, about 44 MiB. One copy can fit under
    // limits where a second one, made for resampling, would not.
    ASSERT_TRUE (fixtures::writeAudioFile (source, fixtures::makeSine (2, 120 * 48000, 48000.0, 997.0, 0.3), 48000.0, "WAV", 32));

    int refused = 0;
    // The limits run from just above the size of the track to more than three times that. Where
    // the refusals stop depends on how much address space the program itself takes, so no
    // particular limit is expected to fail.
    for (const auto limitMb : { 50, 60, 80, 100, 120, 160 })
    {
        const auto run = runCli ({ "export", "--rate", "48000", "--out", pathOf (temp.file ("out " + juce::String (limitMb))),
                                   pathOf (source) },
                                 "ulimit -v " + juce::String (limitMb * 1024));
        // A limit that leaves enough room proves nothing about the message and is passed over.
        if (run.exitCode == 0)
            continue;
        ++refused;
        EXPECT_TRUE (run.err.contains ("not enough memory")) << limitMb << " MB: " << run.err;
        EXPECT_FALSE (run.err.contains ("resampl")) << limitMb << " MB: " << run.err;
    }
    // Without this the test would pass when every export succeeded and no message had been looked
    // at.
    EXPECT_GT (refused, 0) << "no limit was low enough to refuse";
}
