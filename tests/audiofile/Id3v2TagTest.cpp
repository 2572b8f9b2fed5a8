/*
 * Checks that the length measured for an ID3v2 tag leads exactly to the first MP3 frame, and that
 * a tagged file decodes to the same length and position as its source. One sine is encoded by lame
 * with and without a tag, and two more variants are made by putting a hand-built tag before the
 * untagged bytes. The lame program must be installed.
 */
#include "AudioFixtures.h"
#include "ExternalPrograms.h"

#include "audiofile/Id3v2Tag.h"
#include "audiofile/TrackDecoder.h"

#include <gtest/gtest.h>

namespace
{
juce::String path (const juce::File& f) { return f.getFullPathName(); }

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** An ID3v2.4 tag holding a title, with a footer (the flag and the ten
    closing bytes) when asked, before the bytes of a file. */
juce::MemoryBlock withId3v24Tag (const juce::MemoryBlock& file, bool withFooter)
{
    // Writes 28 bits as four bytes of seven, highest first, leaving each top bit clear so that a
    // size cannot look like an MPEG sync. A size of 300 becomes 00 00 02 2C.
    const auto syncsafe = [] (juce::MemoryOutputStream& out, int size) {
        for (int shift = 21; shift >= 0; shift -= 7)
            out.writeByte ((char) ((size >> shift) & 0x7F));
    };
    const juce::String title ("Quillane test");
    juce::MemoryOutputStream frame;
    frame.write ("TIT2", 4);
    // The extra one is the encoding byte before the text: 13 bytes of title give a frame size of
    // 14.
    syncsafe (frame, 1 + (int) title.getNumBytesAsUTF8());
    frame.writeShort (0);
    frame.writeByte (3); // UTF-8
    frame.write (title.toRawUTF8(), title.getNumBytesAsUTF8());

    // The tag's size field leaves out its own header and footer. It is 24 here, ten bytes of frame
    // header and 14 of content, while the whole tag takes 34 bytes, or 44 with a footer.
    const auto frameBytes = (int) frame.getDataSize();
    const char flags = withFooter ? 0x10 : 0;
    juce::MemoryOutputStream out;
    // The length is given because the revision byte is zero and would end a C string early.
    out.write ("ID3\x04\x00", 5);
    out.writeByte (flags);
    syncsafe (out, frameBytes);
    out << frame.getMemoryBlock();
    if (withFooter)
    {
        // The footer repeats the header with its letters reversed. The size stays the same, so
        // only the flag tells a reader to skip ten bytes more.
        out.write ("3DI\x04\x00", 5);
        out.writeByte (flags);
        syncsafe (out, frameBytes);
    }
    out << file;
    return out.getMemoryBlock();
}
} // namespace

TEST (Id3v2Tag, TaggedMp3AudioStartsWhereTheTagEnds)
{
    constexpr double rate = 44100.0;
    // Not a multiple of the 1,152 samples in an MP3 frame (86 frames and 929 samples), so the
    // length only comes out right if the encoder's padding is trimmed.
    constexpr int length = 100001;
    fixtures::TempFolder temp;
    const auto source = temp.file ("source.wav");
    const auto sine = fixtures::makeSine (2, length, rate, 1000.0, 0.5);
    ASSERT_TRUE (fixtures::writeAudioFile (source, sine, rate));
    const auto plain = temp.file ("plain.mp3");
    const auto lameTagged = temp.file ("lame tagged.mp3");
    ASSERT_TRUE (fixtures::runTool ({ "lame", "--quiet", "-V2", path (source), path (plain) }));
    ASSERT_TRUE (fixtures::runTool ({ "lame", "--quiet", "-V2", "--id3v2-only", "--tt", "Quillane test", path (source),
                                      path (lameTagged) }));
    const auto untagged = bytesOf (plain);
    ASSERT_GT (untagged.getSize(), 4u);

    struct Case { const char* label; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "no tag", untagged },
        { "lame's own tag", bytesOf (lameTagged) },
        { "ID3v2.4 tag", withId3v24Tag (untagged, false) },
        { "ID3v2.4 tag with a footer", withId3v24Tag (untagged, true) },
    };
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& c : cases)
    {
        juce::MemoryInputStream in (c.bytes, false);
        const auto tagBytes = (size_t) Id3v2Tag::totalBytes (in);
        // Keeps the four bytes compared below inside the block, whatever length was returned.
        ASSERT_LE (tagBytes + 4, c.bytes.getSize()) << c.label;
        // What follows the tag is the untagged file's first frame header.
        EXPECT_EQ (juce::MemoryBlock (static_cast<const char*> (c.bytes.getData()) + tagBytes, 4),
                   juce::MemoryBlock (untagged.getData(), 4)) << c.label;

        // The encoder's gapless header is found behind the tag: the whole
        // source decodes, in place.
        const auto file = temp.file ("tagged.mp3");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        juce::String whyNot;
        const auto decoded = TrackDecoder::decodeFile (formats, file, whyNot);
        ASSERT_TRUE (decoded.has_value()) << c.label << ": " << whyNot;
        EXPECT_EQ (decoded->buffer.getNumSamples(), length) << c.label;
        // Leaves room for coding loss but not for a shift: one sample late, a 1 kHz sine of
        // amplitude 0.5 already differs by about 0.07.
        EXPECT_LE (fixtures::maxDifference (decoded->buffer, sine), 0.05f) << c.label;
        EXPECT_EQ (decoded->warning, "") << c.label;
    }
}
