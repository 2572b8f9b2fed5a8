/*
 * Hands the track decoder audio files whose headers claim more than the files hold, or whose
 * content is broken, and checks the words of the refusal or warning that comes back. Fixtures
 * build or alter the bytes in memory, a helper puts them in a temporary folder, and the decoder
 * leaves its reason in a string that the assertions compare. Well-formed files go through the same
 * path in several tests, so that refusing everything would not pass. The Ogg tests need sox on the
 * machine.
 */
#include "AudioFixtures.h"
#include "ExternalPrograms.h"
#include "HostileFileFixtures.h"
#include "SessionHarness.h"
#include "audiofile/CheckedInputStream.h"
#include "audiofile/TrackDecoder.h"

#include <gtest/gtest.h>

// Files made to hang a decode or take gigabytes, each the smallest that
// shows its fault; every one is refused or loaded with a warning that names
// what is wrong, before JUCE's readers see what they cannot survive.

namespace
{
// Keeps one format manager and one reason string for a whole test. Each decode is handed the same
// whyNot, so check it before decoding the next file.
struct Decoder
{
    // A new AudioFormatManager knows no formats; without this nothing could be opened and refusals
    // would be for the wrong reason.
    Decoder() { formats.registerBasicFormats(); }
    std::optional<DecodedAudio> decode (const juce::File& file) { return TrackDecoder::decodeFile (formats, file, whyNot); }
    juce::AudioFormatManager formats;
    juce::String whyNot;
};

// Replaces a file of the same name. The check is an EXPECT because a gtest ASSERT returns without
// a value, which a function returning a File cannot do; after a failed write the test goes on and
// the failure is recorded.
juce::File write (const fixtures::TempFolder& temp, const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = temp.file (name);
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    return file;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock m;
    file.loadFileAsData (m);
    return m;
}

// padTo is the least total size in bytes, not the number of zeros to add: one word with padTo 600
// gives 4 bytes and 596 zeros. Words that already take more than padTo are not cut.
juce::MemoryBlock littleEndianWords (std::initializer_list<juce::uint32> words, size_t padTo = 0)
{
    juce::MemoryOutputStream out;
    for (const auto w : words)
        out.writeInt ((int) w);
    while (out.getDataSize() < padTo)
        out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

TEST (HostileFiles, FilesWiderThanAnyMasterAreRefusedBeforeASampleIsRead)
{
    // JUCE's readers read 0 frames per pass of a frame wider than 5,760
    // bytes, and asked again for ever.
    fixtures::TempFolder temp;
    // Three cases pass the 5,760-byte frame: 1441 channels of 4 bytes make 5,764, and 2000 of 3
    // bytes make 6,000. The 65-channel file has frames of only 130 bytes, so it tests the limit on
    // channels by itself, one above the widest that loads.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* reason;
    } cases[] = {
        { "1441ch-32bit.wav", hostile::wideWav (1441, 32, 4), "has 1441 channels; at most 64 load (the first two are heard)" },
        { "2000ch-24bit.wav", hostile::wideWav (2000, 24, 4), "has 2000 channels; at most 64 load (the first two are heard)" },
        { "2000ch.aiff", hostile::aiff (2000, 4), "has 2000 channels; at most 64 load (the first two are heard)" },
        { "65ch.wav", hostile::wideWav (65, 16, 100), "has 65 channels; at most 64 load (the first two are heard)" },
    };
    Decoder decoder;
    SessionHarness h (48000.0);
    for (const auto& c : cases)
    {
        const auto file = write (temp, c.name, c.bytes);
        EXPECT_FALSE (decoder.decode (file).has_value()) << c.name;
        EXPECT_EQ (decoder.whyNot, c.reason) << c.name;

        // The window's load says the same and leaves the row empty.
        juce::String whyNot;
        // This whyNot is a new, empty string, so the reason must come from the session and cannot
        // be left over from the decode above.
        EXPECT_FALSE (h.session.loadFileIntoSlot (0, file, whyNot)) << c.name;
        EXPECT_EQ (whyNot, c.reason) << c.name;
        EXPECT_FALSE (h.session.slots[0].loaded) << c.name;
    }

    // As wide as loads: its first two channels are the track.
    const auto widest = decoder.decode (write (temp, "64ch.wav", hostile::wideWav (64, 16, 100)));
    ASSERT_TRUE (widest.has_value()) << decoder.whyNot;
    EXPECT_EQ (widest->buffer.getNumChannels(), 2);
    EXPECT_EQ (widest->buffer.getNumSamples(), 100);
}

TEST (HostileFiles, MetadataChunksClaimingMoreThanTheFileAreRefusedInRf64AndAiff)
{
    fixtures::TempFolder temp;
    constexpr int frames = 4410;
    // A cue chunk opens with its number of entries, here 2147483647, though 600 bytes have room
    // for 24 of 24 bytes each. In the smpl chunk below, the loop count is the eighth word.
    const auto cueOfAllEntries = littleEndianWords ({ 0x7FFFFFFFu }, 600);
    const auto smplOfAllLoops = littleEndianWords ({ 0, 0, 0, 0, 0, 0, 0, 0x7FFFFFFFu, 0 }, 600);
    // The claimed sizes are unsigned: 0xFFFFFFF0 must be reported as 4294967280, not as -16. The
    // last two files have no false chunk size but an SSND offset of a million bytes either way,
    // while 4,410 stereo frames take 35,280 bytes even at four bytes a sample.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* reason;
    } cases[] = {
        { "bext.rf64.wav", hostile::rf64 (frames, hostile::chunk ("bext", 0x80000000u, juce::MemoryBlock (600, true), false)),
          "is damaged: its bext chunk claims 2147483648 bytes, more than the file holds" },
        { "cue.rf64.wav", hostile::rf64 (frames, hostile::chunk ("cue ", 0xFFFFFFF0u, cueOfAllEntries, false)),
          "is damaged: its cue chunk claims 4294967280 bytes, more than the file holds" },
        { "smpl.rf64.wav", hostile::rf64 (frames, hostile::chunk ("smpl", 0xFFFFFFF0u, smplOfAllLoops, false)),
          "is damaged: its smpl chunk claims 4294967280 bytes, more than the file holds" },
        { "inst.aiff", hostile::aiff (2, frames, hostile::chunk ("INST", 0xFFFFFFF0u, juce::MemoryBlock (20, true), true)),
          "is damaged: its INST chunk claims 4294967280 bytes, more than the file holds" },
        { "before-ssnd.aiff", hostile::aiff (2, frames, {}, -1000000),
          "is damaged: its SSND chunk puts the audio -1000000 bytes past its start, outside the chunk" },
        { "past-ssnd.aiff", hostile::aiff (2, frames, {}, 1000000),
          "is damaged: its SSND chunk puts the audio 1000000 bytes past its start, outside the chunk" },
    };
    Decoder decoder;
    for (const auto& c : cases)
    {
        EXPECT_FALSE (decoder.decode (write (temp, c.name, c.bytes)).has_value()) << c.name;
        EXPECT_EQ (decoder.whyNot, c.reason) << c.name;
    }

    // The same chunks, honest, are read past: the audio is the file's.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } honest[] = {
        { "honest-bext.rf64.wav", hostile::rf64 (frames, hostile::chunk ("bext", 600, juce::MemoryBlock (600, true), false)) },
        { "honest-cue.rf64.wav", hostile::rf64 (frames, hostile::chunk ("cue ", 4, littleEndianWords ({ 0 }), false)) },
        { "honest-inst.aiff", hostile::aiff (2, frames, hostile::chunk ("INST", 20, juce::MemoryBlock (20, true), true)) },
    };
    // Here the claim equals the payload: 600 bytes of bext, 4 of cue holding a count of zero, and
    // 20 of INST.
    for (const auto& c : honest)
    {
        const auto decoded = decoder.decode (write (temp, c.name, c.bytes));
        ASSERT_TRUE (decoded.has_value()) << c.name << ": " << decoder.whyNot;
        EXPECT_EQ (decoded->buffer.getNumSamples(), frames) << c.name;
        // The right length alone would also pass for silence; the level shows that the audio
        // itself was reached.
        EXPECT_GT (decoded->buffer.getMagnitude (0, frames), 0.05f) << c.name;
        EXPECT_TRUE (decoded->warning.isEmpty()) << c.name << ": " << decoded->warning;
    }
}

TEST (HostileFiles, AReadThatComesUpShortEndsTheDecodeWithTheReason)
{
    // A stream that promises more than it gives, as a failing network mount
    // or a /sys file does: JUCE's FLAC reader took "nothing yet" for "more
    // to come" and asked for ever.
    struct Lying : juce::MemoryInputStream
    {
        using juce::MemoryInputStream::MemoryInputStream;
        // The text below holds 23 bytes, so a reader that trusts this length waits for 4,073 that
        // never come.
        juce::int64 getTotalLength() override { return 4096; }
        bool isExhausted() override { return false; }
    };
    const char text[] = "always [madvise] never\n";
    // The last argument keeps the stream from copying the text, so the array must outlive it. The
    // size less one leaves out the closing zero.
    auto checked = std::make_unique<CheckedInputStream> (std::make_unique<Lying> (text, sizeof (text) - 1, false));
    juce::FlacAudioFormat flac;
    // createReaderFor takes over the released stream, and true has it deleted when no reader can
    // be made, as is expected here.
    const std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (checked.release(), true));
    EXPECT_EQ (reader, nullptr);

#if JUCE_LINUX
    // Every file in /sys says it is 4,096 bytes and holds a few.
    const juce::File sysFile ("/sys/kernel/mm/transparent_hugepage/enabled");
    // A kernel built without transparent huge pages lacks the first file, so the list of online
    // processors takes its place.
    const auto shortFile = sysFile.existsAsFile() ? sysFile : juce::File ("/sys/devices/system/cpu/online");
    ASSERT_TRUE (shortFile.existsAsFile());
    // The case only means something if the reported size is larger than the content, so this is
    // settled before decoding.
    ASSERT_EQ (shortFile.getSize(), 4096);
    Decoder decoder;
    EXPECT_FALSE (decoder.decode (shortFile).has_value());
    // Only the start is compared, since how many bytes the system gives depends on the machine.
    EXPECT_TRUE (decoder.whyNot.startsWith ("could not be read to its end: the system gave ")) << decoder.whyNot;
#endif
}

TEST (HostileFiles, AnOggWhoseLastPageClaimsMinutesIsAsLongAsItsAudioAndSaysSo)
{
    fixtures::TempFolder temp;
    const auto made = temp.file ("made.ogg");
    ASSERT_TRUE (fixtures::runTool ({ "sox", "-R", "-n", "-r", "44100", "-c", "2", made.getFullPathName(), "synth", "2",
                                      "sine", "440", "vol", "0.5" }));
    Decoder decoder;
    const auto honest = decoder.decode (made);
    ASSERT_TRUE (honest.has_value()) << decoder.whyNot;
    EXPECT_TRUE (honest->warning.isEmpty()) << honest->warning;
    const auto length = honest->buffer.getNumSamples();
    EXPECT_NEAR (length, 88200, 1);

    auto bytes = bytesOf (made);
    const auto pages = hostile::oggPages (bytes);
    // Vorbis headers fill the first pages, so at least three are needed for the last one to carry
    // audio.
    ASSERT_GE (pages.size(), 3u);
    // 833 seconds at 44,100 is the 36,735,300 samples in the expected warning, against about two
    // seconds of real audio.
    hostile::setOggGranule (bytes, pages.back(), (juce::int64) 833 * 44100);
    const auto lying = decoder.decode (write (temp, "lying.ogg", bytes));
    ASSERT_TRUE (lying.has_value()) << decoder.whyNot;
    // What decodes, not what the page claims; without the last page's true
    // position its last block is not trimmed, so up to one block more.
    const auto decoded = lying->buffer.getNumSamples();
    EXPECT_GE (decoded, length);
    EXPECT_LE (decoded, length + 2048);
    EXPECT_EQ (lying->warning, "is damaged: its last page claims 36735300 samples, but " + juce::String (decoded) + " decode");
    // The samples must match exactly, as the page's position affects where the audio ends and not
    // how it is coded. ASSERT stops at the first mismatch instead of reporting up to 176,400.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (lying->buffer.getSample (c, i), honest->buffer.getSample (c, i)) << c << " " << i;
}

TEST (HostileFiles, AnOggPageOfNoiseWithARightChecksumIsNamedDamaged)
{
    fixtures::TempFolder temp;
    const auto made = temp.file ("made.ogg");
    ASSERT_TRUE (fixtures::runTool ({ "sox", "-R", "-n", "-r", "44100", "-c", "2", made.getFullPathName(), "synth", "5",
                                      "sine", "440", "vol", "0.5" }));
    auto bytes = bytesOf (made);
    const auto pages = hostile::oggPages (bytes);
    // With six pages or more the middle one has index 3 or higher, clear of the header pages and
    // before the last.
    ASSERT_GE (pages.size(), 6u);
    hostile::scrambleOggBody (bytes, pages[pages.size() / 2]);
    Decoder decoder;
    const auto damaged = decoder.decode (write (temp, "damaged.ogg", bytes));
    // Either outcome passes, a load with a warning or a refusal, as long as the text says the file
    // is damaged.
    if (damaged.has_value())
        EXPECT_TRUE (damaged->warning.startsWith ("is damaged: ")) << damaged->warning;
    else
        EXPECT_TRUE (decoder.whyNot.startsWith ("is damaged")) << decoder.whyNot;
}
