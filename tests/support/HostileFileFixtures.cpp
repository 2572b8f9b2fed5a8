/*
 * Assembles small WAV, AIFF and RF64 files in memory and alters pages of Ogg files. The audio
 * builders nest chunks made by chunk(), whose claimed size is independent of its payload. For Ogg,
 * oggPages locates the pages first; setOggGranule and scrambleOggBody then edit one in place and
 * finish by recomputing its checksum, which leaves page positions and lengths unchanged.
 */
#include "HostileFileFixtures.h"

#include <cmath>
#include <cstring>

namespace hostile
{
namespace
{
void writeLittle32 (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }

// The checksum Ogg uses: highest bit first, starting from 0, with no final inversion. A CRC-32
// routine of the zip kind gives other values.
juce::uint32 oggCrc (const juce::uint8* data, size_t size)
{
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (juce::uint32) data[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

void fixOggCrc (juce::MemoryBlock& bytes, const OggPage& page)
{
    auto* p = static_cast<juce::uint8*> (bytes.getData()) + page.start;
    // The checksum covers the whole page with its own four bytes taken as zero, so they are
    // cleared before computing. The page must lie wholly within bytes, as its length is not
    // checked here.
    std::memset (p + 22, 0, 4);
    const auto crc = oggCrc (p, page.length);
    for (int k = 0; k < 4; ++k)
        p[22 + k] = (juce::uint8) (crc >> (8 * k));
}
} // namespace

juce::MemoryBlock chunk (const char* id, juce::uint32 claimedSize, const juce::MemoryBlock& payload, bool bigEndian)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    if (bigEndian)
        out.writeIntBigEndian ((int) claimedSize);
    else
        writeLittle32 (out, claimedSize);
    out.write (payload.getData(), payload.getSize());
    // RIFF and AIFF chunks start at even offsets. The pad byte depends on the real payload, not on
    // claimedSize, and is not counted in it: 3 bytes of payload make a chunk of 12.
    if ((payload.getSize() & 1) != 0)
        out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock wideWav (int channels, int bits, int frames)
{
    const auto blockAlign = channels * bits / 8;
    juce::MemoryOutputStream fmt;
    fmt.writeShort (1);
    fmt.writeShort ((short) channels);
    fmt.writeInt (16000);
    fmt.writeInt (16000 * blockAlign);
    fmt.writeShort ((short) blockAlign);
    fmt.writeShort ((short) bits);
    const juce::MemoryBlock samples ((size_t) (frames * blockAlign), true);

    juce::MemoryOutputStream out;
    const auto fmtChunk = chunk ("fmt ", 16, fmt.getMemoryBlock(), false);
    const auto dataChunk = chunk ("data", (juce::uint32) samples.getSize(), samples, false);
    out.write ("RIFF", 4);
    // The size counts what follows this field, so 4 is for "WAVE". One channel of 16 bits and 10
    // frames gives 4 + 24 + 28 = 56, in a file of 64 bytes.
    writeLittle32 (out, (juce::uint32) (4 + fmtChunk.getSize() + dataChunk.getSize()));
    out.write ("WAVE", 4);
    out << fmtChunk << dataChunk;
    return out.getMemoryBlock();
}

juce::MemoryBlock aiff (int channels, int frames, const juce::MemoryBlock& chunksBeforeSound, juce::int32 ssndOffset)
{
    juce::MemoryOutputStream comm;
    comm.writeShortBigEndian ((short) channels);
    comm.writeIntBigEndian (frames);
    comm.writeShortBigEndian (16);
    // AIFF stores the rate as an 80-bit float: exponent 0x400E less the bias 16383 is 15, which
    // puts the top mantissa bits 0xAC44 at exactly 44100.
    const juce::uint8 rate44100[10] { 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 };
    comm.write (rate44100, 10);

    juce::MemoryOutputStream sound;
    sound.writeIntBigEndian (ssndOffset);
    sound.writeIntBigEndian (0);
    for (int i = 0; i < frames * channels; ++i)
        sound.writeShortBigEndian ((short) ((i % 200) * 10));

    juce::MemoryOutputStream body;
    body.write ("AIFF", 4);
    body << chunk ("COMM", 18, comm.getMemoryBlock(), true) << chunksBeforeSound
         << chunk ("SSND", (juce::uint32) sound.getDataSize(), sound.getMemoryBlock(), true);
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) body.getDataSize());
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

juce::MemoryBlock rf64 (int frames, const juce::MemoryBlock& metadataChunks)
{
    juce::MemoryOutputStream samples;
    for (int i = 0; i < frames; ++i)
    {
        // A step of 0.0627 radians per frame is about 440 Hz at 44100 Hz.
        const auto v = (short) (3000.0 * std::sin (i * 0.0627));
        samples.writeShort (v);
        samples.writeShort (v);
    }
    juce::MemoryOutputStream fmt;
    fmt.writeShort (1);
    fmt.writeShort (2);
    fmt.writeInt (44100);
    fmt.writeInt (44100 * 4);
    fmt.writeShort (4);
    fmt.writeShort (16);

    juce::MemoryOutputStream ds64;
    const auto dataBytes = (juce::int64) samples.getDataSize();
    ds64.writeInt64 (0); // the RIFF size, patched below
    ds64.writeInt64 (dataBytes);
    ds64.writeInt64 (frames);
    ds64.writeInt (0);

    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    // In RF64 a 32-bit size of 0xFFFFFFFF sends the reader to ds64 for the real one; the data
    // chunk below does the same. That is why ds64 comes first.
    writeLittle32 (out, 0xFFFFFFFFu);
    out.write ("WAVE", 4);
    out << chunk ("ds64", 28, ds64.getMemoryBlock(), false) << chunk ("fmt ", 16, fmt.getMemoryBlock(), false)
        << metadataChunks;
    out.write ("data", 4);
    writeLittle32 (out, 0xFFFFFFFFu);
    out << samples.getMemoryBlock();
    auto bytes = out.getMemoryBlock();
    const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint64) bytes.getSize() - 8);
    // Offset 20 is the first ds64 field: 12 bytes of RF64 header plus 8 of chunk header. It can
    // only be filled in now that the total is known.
    bytes.copyFrom (&riffSize, 20, 8);
    return bytes;
}

std::vector<OggPage> oggPages (const juce::MemoryBlock& bytes)
{
    std::vector<OggPage> pages;
    const auto* p = static_cast<const juce::uint8*> (bytes.getData());
    size_t at = 0;
    // Stops at the first place without a page signature or with fewer than 27 bytes left, so
    // damage between pages ends the list early.
    while (at + 27 <= bytes.getSize() && std::memcmp (p + at, "OggS", 4) == 0)
    {
        const size_t segments = p[at + 26];
        size_t body = 0;
        // The body length is the sum of the segment table: entries 255 and 10 give 265, so the
        // page is 27 + 2 + 265 = 294 bytes. The second condition keeps a cut-off table from being
        // read past the end.
        for (size_t s = 0; s < segments && at + 27 + s < bytes.getSize(); ++s)
            body += p[at + 27 + s];
        pages.push_back ({ at, 27 + segments + body, 27 + segments });
        at += 27 + segments + body;
    }
    return pages;
}

void setOggGranule (juce::MemoryBlock& bytes, const OggPage& page, juce::int64 granule)
{
    auto* p = static_cast<juce::uint8*> (bytes.getData()) + page.start;
    // The granule position is the 64-bit little-endian field at byte 6 of the page.
    for (int k = 0; k < 8; ++k)
        p[6 + k] = (juce::uint8) ((juce::uint64) granule >> (8 * k));
    fixOggCrc (bytes, page);
}

void scrambleOggBody (juce::MemoryBlock& bytes, const OggPage& page)
{
    auto* p = static_cast<juce::uint8*> (bytes.getData()) + page.start;
    // The fixed seed makes the same noise on every run.
    juce::Random random (1234);
    // Starting after the header keeps the segment table, so the page is still found with the same
    // length.
    for (size_t i = page.headerLength; i < page.length; ++i)
        p[i] = (juce::uint8) random.nextInt (256);
    fixOggCrc (bytes, page);
}
} // namespace hostile
