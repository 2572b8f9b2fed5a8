/*
 * Writes WAV files that carry a name in a chunk after the audio, then checks them both as raw
 * bytes and through decoders. Most tests write into a temporary folder, load the bytes again and
 * find the chunk by counting back from the end of the file. The later ones start from files that
 * must be refused, and check that a refused append leaves the old bytes and a failed write leaves
 * no file. The last part lowers the process's file size limit to make writes fail at chosen
 * offsets.
 */
#include "ExportTestSupport.h"

#include "AudioFixtures.h"
#include "engine/Session.h"
#include "export/StoredNameWav.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#if JUCE_LINUX || JUCE_MAC
 #include <csignal>
 #include <sys/resource.h>
#endif

using namespace exporttest;

namespace
{
juce::AudioBuffer<float> testSignal (int channels, int length)
{
    // Channel 1 runs at twice the frequency of channel 0, so swapped or merged channels show up as
    // a difference. The peak of 0.5 stays clear of clipping.
    return fixtures::makeBuffer (channels, length, [] (int c, int i) {
        return 0.5f * std::sin (0.01f * (float) (i + 1) * (float) (c + 1));
    });
}

/** Where the name chunk starts: the file length before it was appended. */
juce::int64 chunkStart (const juce::MemoryBlock& bytes, const juce::String& name)
{
    const auto n = (juce::int64) name.getNumBytesAsUTF8();
    // Holds only while the name chunk is the last thing in the file. "Mix 3.wav" has 9 bytes, so
    // the chunk takes 8 + 9 + 1 = 18 and starts 18 bytes before the end.
    return (juce::int64) bytes.getSize() - 8 - n - (n & 1);
}

struct NameCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    juce::String name;
};

// Test names show the label rather than the bytes of the case.
void PrintTo (const NameCase& nameCase, std::ostream* out) { *out << nameCase.label; }

class StoredNameRoundTrip : public testing::TestWithParam<NameCase>
{
};
} // namespace

TEST_P (StoredNameRoundTrip, ChunkLayoutSizesAndNameReadBack)
{
    const auto name = GetParam().name;
    fixtures::TempFolder temp;
    const auto file = temp.file ("Out.wav");
    // 1001 frames of 2 channels at 3 bytes make 6006 bytes, an even count, so the audio needs no
    // pad here.
    const auto audio = testSignal (2, 1001);

    ASSERT_TRUE (StoredNameWav::writeWav (audio, 44100.0, file, name));

    const auto bytes = readBytes (file);
    const auto n = (size_t) name.getNumBytesAsUTF8();
    const auto start = (size_t) chunkStart (bytes, name);

    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()) + start, 4), "qeln");
    // The size field counts the name's bytes without the pad: 9 for "Mix 3.wav", though 10 bytes
    // follow the field.
    EXPECT_EQ (littleEndian32 (bytes, start + 4), n);
    EXPECT_EQ (juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + start + 8, n), maskedUtf8 (name));
    if ((n & 1) != 0)
    {
        EXPECT_EQ (bytes[bytes.getSize() - 1], 0);
    }
    // The RIFF size covers everything after its own first 8 bytes, the name chunk and its pad
    // included. Decoders may ignore a chunk that this field does not cover.
    EXPECT_EQ (littleEndian32 (bytes, 4), bytes.getSize() - 8);

    // The name is not readable as plain text in the file.
    if (n > 0)
    {
        // Built from pointer and length because the bytes contain zeros. The empty name is left
        // out because a search for it matches at offset 0.
        const std::string fileBytes (static_cast<const char*> (bytes.getData()), bytes.getSize());
        EXPECT_EQ (fileBytes.find (name.toStdString()), std::string::npos);
    }

    Session session;
    EXPECT_EQ (StoredNameWav::readStoredName (file, session.formatManager), name);
    // Reading again under another file name shows that the result comes from the contents and not
    // from the path.
    const auto renamed = temp.file ("Renamed.wav");
    ASSERT_TRUE (file.moveFileTo (renamed));
    EXPECT_EQ (StoredNameWav::readStoredName (renamed, session.formatManager), name);

    const auto decoded = readWithJuce (renamed);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->bitsPerSample, 24);
    EXPECT_EQ (decoded->sampleRate, 44100.0);
    EXPECT_LE (maxDifference (decoded->audio, audio), quantum24);
}

// "Mix 3.wav" has 9 bytes and needs a pad, "Mix 12.wav" has 10 and needs none. The empty name
// still gets an 8-byte chunk header with size 0.
INSTANTIATE_TEST_SUITE_P (Names, StoredNameRoundTrip,
                          testing::Values (NameCase { "AsciiOdd", "Mix 3.wav" },
                                           NameCase { "AsciiEven", "Mix 12.wav" },
                                           NameCase { "ThreeLetters", "abc" },
                                           NameCase { "Empty", "" },
                                           NameCase { "NonAscii", juce::String::fromUTF8 ("Ünïcødé – 音楽 🎵.flac") },
                                           NameCase { "NonAsciiOddBytes", juce::String::fromUTF8 ("é.wav") }),
                          [] (const auto& nameCase) { return std::string (nameCase.param.label); });

TEST (StoredNameWriter, NonAsciiNameCountsUtf8Bytes)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("x.wav");
    const auto name = juce::String::fromUTF8 ("é音");  // 2 characters, 5 bytes
    ASSERT_TRUE (StoredNameWav::writeWav (testSignal (1, 10), 48000.0, file, name));
    const auto bytes = readBytes (file);
    // é takes 2 bytes and 音 takes 3. A size taken from the character count would be 2 and cut the
    // name short.
    EXPECT_EQ (littleEndian32 (bytes, (size_t) chunkStart (bytes, name) + 4), 5u);
    EXPECT_EQ (bytes.getSize() % 2, 0u);
}

TEST (StoredNameWriter, EmptyBufferMakesValidFileWithEmptyDataAndTheName)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("empty.wav");
    ASSERT_TRUE (StoredNameWav::writeWav (juce::AudioBuffer<float> (2, 0), 48000.0, file, "Silence.aif"));

    const auto decoded = readWithJuce (file);
    ASSERT_TRUE (decoded.has_value());
    // With no frames, the channel count can only come from the format header, so that header must
    // be complete even when no audio follows.
    EXPECT_EQ (decoded->length, 0);
    EXPECT_EQ (decoded->channels, 2);
    EXPECT_EQ (StoredNameWav::readStoredNameChunk (file), juce::String ("Silence.aif"));
    EXPECT_EQ (littleEndian32 (readBytes (file), 4), (juce::uint32) file.getSize() - 8);
}

TEST (StoredNameWriter, OddDataLengthIsPaddedBeforeTheChunk)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("odd.wav");
    const auto audio = testSignal (1, 7); // 21 data bytes
    // The name has an even number of bytes, so the one pad byte in this file belongs to the audio.
    ASSERT_TRUE (StoredNameWav::writeWav (audio, 22050.0, file, "ab"));

    const auto bytes = readBytes (file);
    const auto start = (size_t) chunkStart (bytes, "ab");
    // Chunks start at even offsets. Without the zero after the 21 data bytes, a reader that skips
    // the pad would look for the chunk one byte too late.
    EXPECT_EQ (start % 2, 0u);
    EXPECT_EQ (bytes[start - 1], 0);
    EXPECT_EQ (littleEndian32 (bytes, 4), bytes.getSize() - 8);
    const auto decoded = readWithJuce (file);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->length, 7);
    EXPECT_LE (maxDifference (decoded->audio, audio), quantum24);
}

TEST (StoredNameWriter, SamplesBeyondFullScaleAreClipped)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("loud.wav");
    const auto audio = fixtures::makeBuffer (1, 4, [] (int, int i) { return i % 2 == 0 ? 1.5f : -3.0f; });
    ASSERT_TRUE (StoredNameWav::writeWav (audio, 48000.0, file, "loud"));
    const auto decoded = readWithJuce (file);
    ASSERT_TRUE (decoded.has_value());
    // The highest 24-bit value decodes to 8388607 / 8388608, just under 1.0, so an exact
    // comparison would fail.
    EXPECT_NEAR (decoded->audio.getSample (0, 0), 1.0f, 2 * quantum24);
    EXPECT_NEAR (decoded->audio.getSample (0, 1), -1.0f, 2 * quantum24);
}

TEST (StoredNameWriter, Int24ConversionIsTheReadersScalingInverted)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    struct Case { float sample; int expected; };
    // The scale is 8388608, so 0.5 gives 4194304 and -1.0 gives -8388608; a scale of 8388607 would
    // miss the latter by one. Results are clamped to the 24-bit range, halves round away from zero
    // (2.5 steps give 3) and NaN becomes silence.
    const Case cases[] = {
        { 0.0f, 0 }, { 0.5f, 4194304 }, { -0.5f, -4194304 },
        { 8388607.0f / 8388608.0f, 8388607 }, { 4194305.0f / 8388608.0f, 4194305 }, { -1.0f, -8388608 },
        { 1.0f, 8388607 }, { 1.5f, 8388607 }, { -3.0f, -8388608 }, { inf, 8388607 }, { -inf, -8388608 },
        { 2.5f / 8388608.0f, 3 }, { -2.5f / 8388608.0f, -3 }, { 0.4f / 8388608.0f, 0 }, { nan, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StoredNameWav::toInt24 (c.sample), c.expected) << c.sample;
}

TEST (StoredNameWriter, ReplacesAnExistingFile)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("again.wav");
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old contents ", 10000)));
    ASSERT_TRUE (StoredNameWav::writeWav (testSignal (2, 100), 48000.0, file, "new"));
    EXPECT_EQ (StoredNameWav::readStoredNameChunk (file), juce::String ("new"));
    // The old contents were 130000 bytes, far longer than the new file. A leftover tail would make
    // the file longer than its RIFF size says.
    EXPECT_EQ (littleEndian32 (readBytes (file), 4), (juce::uint32) file.getSize() - 8);
}

TEST (StoredNameWriter, RefusalsLeaveNoFile)
{
    fixtures::TempFolder temp;
    const auto tooLong = juce::String::repeatedString ("x", (int) StoredNameWav::maxNameBytes + 1);
    struct Case
    {
        const char* label;
        juce::AudioBuffer<float> audio;
        double rate;
        juce::File file;
        juce::String name;
    };
    // Each case spoils one argument of an otherwise valid call, so a refusal points at that
    // argument.
    const Case cases[] = {
        { "no sample rate", testSignal (2, 10), 0.0, temp.file ("a.wav"), "a" },
        { "no channels", juce::AudioBuffer<float> (0, 10), 48000.0, temp.file ("b.wav"), "b" },
        { "missing folder", testSignal (2, 10), 48000.0, temp.file ("nowhere").getChildFile ("c.wav"), "c" },
        { "name too long for a file name", testSignal (2, 10), 48000.0, temp.file ("d.wav"), tooLong },
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE (StoredNameWav::writeWav (c.audio, c.rate, c.file, c.name)) << c.label;
        EXPECT_FALSE (c.file.exists()) << c.label;
    }
}

//==============================================================================
TEST (StoredNameWriter, RiffSizeLimitTable)
{
    struct Case
    {
        juce::int64 fileLength, chunkBytes;
        bool fits;
    };
    // The size after appending is fileLength - 8 + chunkBytes and must fit in 32 bits. A chunk is
    // at least its 8-byte header, and a file at least the 12 bytes of "RIFF", size and "WAVE".
    const Case cases[] = {
        { 100, 18, true },
        { 0xFFFFFFFFLL - 18 + 8, 18, true },   // new RIFF size exactly 0xFFFFFFFF
        { 0xFFFFFFFFLL - 18 + 9, 18, false },  // one byte more
        { 0x100000000LL, 8, false },
        { 11, 8, false },                      // shorter than a RIFF header
        { 100, 7, false },                     // not a chunk
    };
    for (const auto& c : cases)
        EXPECT_EQ (StoredNameWav::fitsRiffSize (c.fileLength, c.chunkBytes), c.fits)
            << c.fileLength << " + " << c.chunkBytes;
}

namespace
{
/** A sparse RIFF/WAVE file of the given length whose one data chunk fills it. */
bool makeLargeRiffFile (const juce::File& file, juce::int64 length)
{
    juce::FileOutputStream out (file);
    if (out.failedToOpen())
        return false;
    out.write ("RIFF", 4);
    // Going through uint32 keeps the low 32 bits, as writeInt takes a signed int and these lengths
    // exceed its range.
    out.writeInt ((int) (juce::uint32) (length - 8));
    out.write ("WAVEdata", 8);
    // 20 is the 12-byte RIFF header plus the 8-byte header of the data chunk.
    out.writeInt ((int) (juce::uint32) (length - 20));
    // Seeking past the end leaves a hole: no disk space is used.
    return out.setPosition (length - 1) && out.writeByte (0) && (out.flush(), out.getStatus().wasOk());
}

juce::MemoryBlock readHead (const juce::File& file)
{
    juce::MemoryBlock head;
    // Reads 12 bytes only, as the file is almost 4 GB long.
    juce::FileInputStream (file).readIntoMemoryBlock (head, 12);
    return head;
}
} // namespace

TEST (StoredNameWriter, FileNearFourGigabytesTakesTheChunkOnlyWhileItsSizeFits)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("large.wav");
    const juce::String name ("abcdefghi"); // a chunk of 18 bytes with its pad
    // RIFF files have even lengths: the largest that still takes the chunk
    // ends up with the RIFF size 0xFFFFFFFE.
    const juce::int64 largestFitting = 0xFFFFFFF4LL;

    // Two bytes more would need the size 0xFFFFFFF6 - 8 + 18 = 0x100000000, which no longer fits
    // in 32 bits.
    ASSERT_TRUE (makeLargeRiffFile (file, largestFitting + 2));
    EXPECT_FALSE (StoredNameWav::appendStoredName (file, name));
    EXPECT_EQ (file.getSize(), largestFitting + 2);
    EXPECT_EQ (littleEndian32 (readHead (file), 4), (juce::uint32) (largestFitting + 2 - 8));

    // FileOutputStream continues at the end of an existing file, so the first file must go before
    // the next is made.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (makeLargeRiffFile (file, largestFitting));
    EXPECT_TRUE (StoredNameWav::appendStoredName (file, name));
    EXPECT_EQ (file.getSize(), largestFitting + 18);
    EXPECT_EQ (littleEndian32 (readHead (file), 4), 0xFFFFFFFEu);
    EXPECT_EQ (StoredNameWav::readStoredNameChunk (file), name);
    file.deleteFile();
}

TEST (StoredNameWriter, SixtyFourBitRiffFileIsRefusedAndLeftIntact)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("rf64.wav");
    ASSERT_TRUE (StoredNameWav::writeWav (testSignal (2, 50), 48000.0, file, "x"));
    auto bytes = readBytes (file);
    // Changes the first 8 bytes only. RF64 puts 0xFFFFFFFF here and keeps the real size in a
    // 64-bit field elsewhere, so adding a chunk's length to this field would be meaningless.
    bytes.copyFrom ("RF64\xff\xff\xff\xff", 0, 8);
    ASSERT_TRUE (writeBytes (file, bytes));

    EXPECT_FALSE (StoredNameWav::appendStoredName (file, "name"));
    EXPECT_EQ (readBytes (file), bytes);
}

TEST (StoredNameWriter, FileWhoseRiffSizeDisagreesWithItsLengthIsRefused)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("short.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (file, testSignal (2, 100), 48000.0));
    auto bytes = readBytes (file);
    // The size field still counts the 6 lost bytes, so a chunk appended now would start inside a
    // range that the header already claims.
    bytes.setSize (bytes.getSize() - 6); // as if the last write never reached the disk
    ASSERT_TRUE (writeBytes (file, bytes));

    EXPECT_FALSE (StoredNameWav::appendStoredName (file, "name"));
    EXPECT_EQ (readBytes (file), bytes);
}

#if JUCE_LINUX || JUCE_MAC
namespace
{
/** Makes every write past limit bytes fail, as a full disk does, for the
    lifetime of the object. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t limit)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
        // writer can report.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Lowers the soft limit only; the hard limit stays, so the destructor can raise the soft
        // one again without privileges.
        limited.rlim_cur = limit;
        active = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the handler, so the signal cannot become fatal while the low
        // limit still applies.
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }
    // Stays false if the system refused the limit; a test must check it, or its writes would
    // simply succeed.
    bool active = false;

private:
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

TEST (StoredNameWriter, AFullDiskAtAnyPointGivesFalseAndNoFile)
{
    fixtures::TempFolder temp;
    const auto audio = testSignal (2, 20000);
    const juce::String name ("abc.wav"); // 7 bytes and a pad byte: a 16-byte chunk

    const auto reference = temp.file ("reference.wav");
    ASSERT_TRUE (StoredNameWav::writeWav (audio, 48000.0, reference, name));
    const auto complete = reference.getSize();
    // The audio is 20000 × 2 × 3 = 120000 bytes, an even count, so the 16-byte chunk follows it
    // directly.
    const auto audioEnd = complete - 16;

    struct Case
    {
        const char* label;
        juce::int64 limit;
    };
    const Case cases[] = {
        { "in the header", 20 },
        { "inside the audio", audioEnd / 2 },
        { "one byte before the audio ends", audioEnd - 1 },
        { "before the chunk", audioEnd },
        { "inside the chunk header", audioEnd + 5 },
        { "inside the name", audioEnd + 10 },
        { "before the pad byte", complete - 1 },
    };
    for (const auto& c : cases)
    {
        const auto file = temp.file (juce::String ("cut ") + c.label + ".wav");
        bool wrote = true;
        {
            // The limit applies to the whole process, so the scope holds little more than the
            // write and ends before the checks.
            FileSizeLimit limit ((rlim_t) c.limit);
            ASSERT_TRUE (limit.active);
            wrote = StoredNameWav::writeWav (audio, 48000.0, file, name);
        }
        EXPECT_FALSE (wrote) << c.label;
        EXPECT_FALSE (file.exists()) << c.label;
    }

    const auto exact = temp.file ("exact.wav");
    {
        // A limit equal to the final length must be enough: the writer may not need even one byte
        // beyond it at any moment.
        FileSizeLimit limit ((rlim_t) complete);
        EXPECT_TRUE (StoredNameWav::writeWav (audio, 48000.0, exact, name));
    }
    EXPECT_EQ (readBytes (exact), readBytes (reference));
}
#endif
