/*
 * Gives whole, damaged and foreign files to the code that recovers a stored track name and checks
 * the text that comes back. Small builders make a real WAV file, append chunks to it or turn it
 * into its 64-bit form, and the bytes go through a temporary file to the reader. The rule behind
 * the expected values is that a qeln chunk, once found, decides the answer even if it is empty or
 * broken, and the INFO title counts only when the walk finds no such chunk. Further tests decode
 * payload bytes alone and read a stored file that has to stay readable.
 */
#include "ExportTestSupport.h"

#include "AudioFixtures.h"
#include "engine/Session.h"
#include "export/StoredNameWav.h"

#include <gtest/gtest.h>

using namespace exporttest;

namespace
{
const juce::String infoTitle ("Title From Info");

juce::AudioBuffer<float> shortSignal()
{
    return fixtures::makeSine (2, 300, 44100.0, 440.0, 0.25);
}

/** A WAV file written by JUCE, with a RIFF INFO title when asked. */
juce::MemoryBlock plainWav (const fixtures::TempFolder& temp, bool withTitle)
{
    juce::StringPairArray metadata;
    if (withTitle)
        metadata.set (juce::WavAudioFormat::riffInfoTitle, infoTitle);
    const auto file = temp.file ("plain.wav");
    EXPECT_TRUE (fixtures::writeAudioFile (file, shortSignal(), 44100.0, "WAV", 16, metadata));
    auto bytes = readBytes (file);
    // Removed once its bytes are in memory, so the next call with the same folder starts from a
    // clean name.
    file.deleteFile();
    return bytes;
}

juce::MemoryBlock operator+ (juce::MemoryBlock a, const juce::MemoryBlock& b)
{
    // The left side is passed by value, so appending changes a copy and the caller's block stays
    // as it was.
    a.append (b.getData(), b.getSize());
    return a;
}

/** The bytes of a literal, embedded zeros included. */
template <size_t N>
juce::MemoryBlock text (const char (&s)[N])
{
    // N counts the terminating zero the compiler adds, and N - 1 drops it. "RIFF\0\0\0\0WA" gives
    // 10 bytes, where a length found by strlen would stop at 4.
    return juce::MemoryBlock (s, N - 1);
}

/** The JUNK chunk JUCE reserves after "WAVE" turned into the ds64 chunk of a
    64-bit RIFF file: what a file of 4 GiB or more looks like, at small size. */
juce::MemoryBlock asRf64 (juce::MemoryBlock wav)
{
    auto* bytes = static_cast<char*> (wav.getData());
    // The RIFF header takes 12 bytes, so the first chunk has its id at 12, its size at 16 and its
    // content from 20. Without a reserved chunk there, the writes below would overwrite something
    // else.
    EXPECT_EQ (juce::String (bytes + 12, 4), "JUNK");
    const auto riffSize = (juce::int64) wav.getSize() - 8;
    // A 32-bit size of all ones says that the real size is in the ds64 chunk.
    std::memcpy (bytes, "RF64\xff\xff\xff\xff", 8);
    std::memcpy (bytes + 12, "ds64", 4);
    // The stream writes straight into the block, limited to 24 bytes: the RIFF size lands at
    // offset 20 and the data size at 28. The order of the two writes is therefore fixed.
    juce::MemoryOutputStream ds64 (bytes + 20, 24);
    ds64.writeInt64 (riffSize);

    // The data size lives in ds64 too: find the data chunk for it.
    for (size_t pos = 12; pos + 8 <= wav.getSize();)
    {
        const auto size = littleEndian32 (wav, pos + 4);
        if (juce::String (bytes + pos, 4) == "data")
        {
            ds64.writeInt64 ((juce::int64) size);
            break;
        }
        // A chunk of odd size is followed by a pad byte that its size leaves out: for size 3 the
        // step is 8 + 3 + 1 = 12.
        pos += 8 + size + (size & 1);
    }
    return wav;
}

struct ReaderCase
{
    const char* label;
    // Takes the folder because plainWav has to write a real file before it can return its bytes.
    std::function<juce::MemoryBlock (const fixtures::TempFolder&)> makeFile;
    juce::String expected;
};
} // namespace

TEST (StoredNameReader, HostileAndForeignFiles)
{
    const auto named = [] (const juce::String& name) {
        const auto payload = maskedUtf8 (name);
        // The size field gets the length without the pad byte, which is added afterwards for an
        // odd payload so that the next chunk starts at an even offset.
        auto c = chunk ("qeln", (juce::uint32) payload.getSize(), payload);
        if ((payload.getSize() & 1) != 0)
            c.append ("", 1);
        return c;
    };

    // The title in a file shows which path was taken. A qeln header with an impossible size gives
    // an empty name, not the title. If the walk ends before reaching such a header, the title is
    // used: five bytes are too few for an eight-byte header, and a skip of 0xFFFFFFFE runs past
    // the end of the file, so "Hidden" is not reached.
    const ReaderCase cases[] = {
        { "INFO title and no chunk", [] (auto& t) { return plainWav (t, true); }, infoTitle },
        { "no title and no chunk", [] (auto& t) { return plainWav (t, false); }, "" },
        { "chunk after a title wins", [&] (auto& t) { return plainWav (t, true) + named ("Real.wav"); }, "Real.wav" },
        { "chunk size larger than the file: empty, no fallback",
          [] (auto& t) { return plainWav (t, true) + chunk ("qeln", 100, text ("abc")); }, "" },
        { "chunk size of 4 GiB - 1: nothing allocated, empty",
          [] (auto& t) { return plainWav (t, true) + chunk ("qeln", 0xFFFFFFFFu, text ("abcd")); }, "" },
        { "empty chunk: empty, no fallback", [] (auto& t) { return plainWav (t, true) + chunk ("qeln", 0); }, "" },
        { "walk ends mid-header: fallback",
          [] (auto& t) { return plainWav (t, true) + text ("qeln\x05"); }, infoTitle },
        { "huge skip ends the walk: fallback",
          [&] (auto& t) { return plainWav (t, true) + chunk ("JUNK", 0xFFFFFFFEu) + named ("Hidden"); }, infoTitle },
        { "odd chunk is skipped with its pad",
          [&] (auto& t) { return plainWav (t, false) + chunk ("abcd", 3, text ("xyz\0")) + named ("X"); }, "X" },
        { "many chunks before the name",
          [&] (auto& t) {
              // A thousand empty chunks put 8000 bytes of headers before the name, so a walk that
              // gave up after a small number of chunks would miss it.
              auto bytes = plainWav (t, false);
              for (int i = 0; i < 1000; ++i)
                  bytes = bytes + chunk ("JUNK", 0);
              return bytes + named ("Deep.wav");
          },
          "Deep.wav" },
        { "id compares case-sensitively",
          [] (auto& t) { return plainWav (t, true) + chunk ("QELN", 4, maskedUtf8 ("Nope")); }, infoTitle },
        { "truncated UTF-8 at the end of the file",
          [] (auto&) { return text ("RIFF\0\0\0\0WAVE") + chunk ("qeln", 2, maskBytes ({ 'A', 0xC3 })); },
          juce::String ("A") + juce::String::charToString (0xFFFD) },
        { "RIFF header only", [] (auto&) { return text ("RIFF\x04\0\0\0WAVE"); }, "" },
        { "shorter than a RIFF header", [] (auto&) { return text ("RIFF\0\0\0\0WA"); }, "" },
        { "empty file", [] (auto&) { return juce::MemoryBlock(); }, "" },
        { "text file", [] (auto&) { return text ("qeln is not here, this is text\n"); }, "" },
        { "64-bit RIFF file with an INFO title", [] (auto& t) { return asRf64 (plainWav (t, true)); }, infoTitle },
        { "64-bit RIFF file: no chunk walk", [&] (auto& t) { return asRf64 (plainWav (t, false)) + named ("Walked"); }, "" },
    };

    fixtures::TempFolder temp;
    Session session;
    for (const auto& c : cases)
    {
        const auto file = temp.file ("case.wav");
        ASSERT_TRUE (writeBytes (file, c.makeFile (temp))) << c.label;
        EXPECT_EQ (StoredNameWav::readStoredName (file, session.formatManager), c.expected) << c.label;
        file.deleteFile();
    }
}

TEST (StoredNameReader, AiffAndFlacFilesAreReadThroughTheirMetadataOnly)
{
    fixtures::TempFolder temp;
    Session session;

    // An AIFF file carrying what would be a name chunk in a WAV file.
    const auto aiff = temp.file ("track.aiff");
    ASSERT_TRUE (fixtures::writeAudioFile (aiff, shortSignal(), 44100.0, "AIFF", 16));
    auto bytes = readBytes (aiff);
    const auto payload = maskedUtf8 ("Hidden.wav");
    // The payload has 10 bytes, an even number, so no pad is needed and 18 bytes are appended. The
    // temporary chunk lives until the end of the statement, which keeps its data pointer valid for
    // the copy.
    bytes.append (chunk ("qeln", (juce::uint32) payload.getSize(), payload).getData(), 8 + payload.getSize());
    ASSERT_TRUE (writeBytes (aiff, bytes));
    EXPECT_EQ (StoredNameWav::readStoredName (aiff, session.formatManager), "");

    const auto flac = temp.file ("track.flac");
    ASSERT_TRUE (fixtures::writeAudioFile (flac, shortSignal(), 44100.0, "FLAC", 16));
    EXPECT_EQ (StoredNameWav::readStoredName (flac, session.formatManager), "");

    // Both really are readable audio: the empty name is the answer of their readers.
    EXPECT_NE (std::unique_ptr<juce::AudioFormatReader> (session.formatManager.createReaderFor (aiff)), nullptr);
    EXPECT_NE (std::unique_ptr<juce::AudioFormatReader> (session.formatManager.createReaderFor (flac)), nullptr);
}

TEST (StoredNameReader, MissingFileAndFolderGiveEmptyNames)
{
    fixtures::TempFolder temp;
    Session session;
    EXPECT_EQ (StoredNameWav::readStoredName (temp.file ("absent.wav"), session.formatManager), "");
    EXPECT_EQ (StoredNameWav::readStoredName (temp.folder, session.formatManager), "");
}

TEST (StoredNameReader, PayloadDecodingNeverTrustsTheBytes)
{
    const juce::String bad = juce::String::charToString (0xFFFD);
    struct Case
    {
        const char* label;
        juce::MemoryBlock payload;
        juce::String expected;
    };
    // A sequence that is cut short but valid so far becomes one replacement character, as E2 82
    // does. Where the bytes could not begin a valid sequence, each gets its own: E0 80 AF gives
    // three. The byte that breaks a sequence off is kept, so the "z" survives. A zero byte is
    // replaced too and does not end the name.
    const Case cases[] = {
        { "ASCII", maskedUtf8 ("Mix.wav"), "Mix.wav" },
        { "two, three and four bytes", maskedUtf8 (juce::String::fromUTF8 ("é音🎵")), juce::String::fromUTF8 ("é音🎵") },
        { "truncated two-byte", maskBytes ({ 'a', 0xC3 }), "a" + bad },
        { "truncated three-byte", maskBytes ({ 0xE2, 0x82 }), bad },
        { "truncated four-byte then ASCII", maskBytes ({ 0xF0, 0x9F, 0x8E, 'z' }), bad + "z" },
        { "stray continuation bytes", maskBytes ({ 0x80, 0xBF }), bad + bad },
        { "overlong slash", maskBytes ({ 0xC0, 0xAF }), bad + bad },
        { "overlong three-byte", maskBytes ({ 0xE0, 0x80, 0xAF }), bad + bad + bad },
        { "surrogate", maskBytes ({ 0xED, 0xA0, 0x80 }), bad + bad + bad },
        { "beyond U+10FFFF", maskBytes ({ 0xF4, 0x90, 0x80, 0x80 }), bad + bad + bad + bad },
        { "never a lead byte", maskBytes ({ 0xFF, 'b' }), bad + "b" },
        { "NUL inside", maskBytes ({ 'a', 0, 'b' }), "a" + bad + "b" },
        { "nothing", juce::MemoryBlock(), "" },
    };
    for (const auto& c : cases)
    {
        // A copy of exactly the payload's size: a read past it would be
        // caught by the sanitisers and would show as extra characters.
        std::vector<char> exact (c.payload.getSize());
        // An empty vector may return a null pointer from data(), and memcpy must not be given one
        // even for zero bytes.
        if (! exact.empty())
            std::memcpy (exact.data(), c.payload.getData(), exact.size());
        EXPECT_EQ (StoredNameWav::decodePayload (exact.data(), exact.size()), c.expected) << c.label;
    }
}

// Written by quillane-cli export on 2026-12-13 and never rewritten: whatever
// the format becomes, a file exported then must keep its name.
TEST (StoredNameReader, AFileExportedOnceKeepsItsNameForever)
{
    const auto golden = juce::File (QUILLANE_TEST_FIXTURES).getChildFile ("stored_name_golden.wav");
    ASSERT_TRUE (golden.existsAsFile());
    // The literal is split after \xb1 because a hex escape takes in every hex digit that follows,
    // and the "a" of "al" would become part of it.
    const auto expected = juce::String::fromUTF8 ("Se\xc3\xb1" "al dorada \xe2\x80\x93 \xe9\x9f\xb3\xe6\xa5\xbd (final mix).wav");

    // Asked of the chunk reader directly first: a filled optional proves that the name comes from
    // the chunk and not from a title. The general reader must then give the same text.
    EXPECT_EQ (StoredNameWav::readStoredNameChunk (golden), std::optional<juce::String> (expected));
    juce::AudioFormatManager formats;
    // A manager knows no formats until they are registered, and this test has no session to lend
    // it one.
    formats.registerBasicFormats();
    EXPECT_EQ (StoredNameWav::readStoredName (golden, formats), expected);
    const auto audio = readWithJuce (golden);
    ASSERT_TRUE (audio.has_value());
    EXPECT_EQ (audio->bitsPerSample, 24);
    EXPECT_EQ (audio->length, 64);
}
