/*
 * Walks the chunks of a RIFF/WAVE stream by their headers to find where the audio starts and what
 * sizes the file claims. read() fills a WavLayout and stops at the data chunk; sizeRepairs() then
 * turns its unknown size fields into byte patches computed from the real file length.
 * hasOversizedMetadataChunk() needs no layout: it makes its own walk over the same stream. Both
 * walks seek to absolute positions, so neither depends on where the stream stood before, and both
 * leave it moved.
 */
#include "WavLayout.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr juce::int64 riffHeaderBytes = 12;
constexpr juce::int64 chunkHeaderBytes = 8;
// Real files have a handful of chunks before the audio; a hostile file of
// empty chunks must not keep the walk going.
constexpr int maxChunksBeforeData = 1000;

// Size fields are 32 bits wide: a negative size becomes 0 and one past 4 GiB becomes 4294967295
// instead of wrapping to a small number.
juce::uint32 capped (juce::int64 size) { return (juce::uint32) juce::jlimit ((juce::int64) 0, (juce::int64) 0xFFFFFFFF, size); }
constexpr int plainFormatBytes = 16;
constexpr int extensibleFormatBytes = 40;
constexpr int extensibleTag = 0xFFFE;
constexpr int floatTag = 3;

// Expects the stream just past the chunk's header. A chunk under 16 bytes or a short read leaves
// layout as it was.
void readFormat (juce::InputStream& in, juce::uint32 size, WavLayout& layout)
{
    char fmt[extensibleFormatBytes] {};
    // Reads at most 40 bytes, whatever the chunk claims, so fmt cannot overflow.
    const auto wanted = (int) std::min<juce::uint32> (size, extensibleFormatBytes);
    if (size < plainFormatBytes || in.read (fmt, wanted) != wanted)
        return;
    auto tag = (int) juce::ByteOrder::littleEndianShort (fmt);
    // The extensible format names the real one in its subformat's first bytes.
    if (tag == extensibleTag && size >= extensibleFormatBytes)
        tag = (int) juce::ByteOrder::littleEndianShort (fmt + 24);
    layout.channels = (int) juce::ByteOrder::littleEndianShort (fmt + 2);
    layout.sampleRate = juce::ByteOrder::littleEndianInt (fmt + 4);
    layout.bitsPerSample = (int) juce::ByteOrder::littleEndianShort (fmt + 14);
    layout.floatingPoint = tag == floatTag;
}
} // namespace

// Returns nothing unless a data chunk is reached. A missing format chunk is no failure: the format
// fields then keep their defaults.
std::optional<WavLayout> WavLayout::read (juce::InputStream& in)
{
    char header[riffHeaderBytes];
    if (! in.setPosition (0) || in.read (header, (int) riffHeaderBytes) != (int) riffHeaderBytes)
        return {};
    if (std::memcmp (header, "RIFF", 4) != 0 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return {};

    WavLayout layout;
    layout.fileLength = in.getTotalLength();
    layout.riffSize = juce::ByteOrder::littleEndianInt (header + 4);

    // Held in 64 bits, since adding 32-bit chunk sizes could wrap a narrower type and send the
    // walk backwards.
    auto position = riffHeaderBytes;
    for (int walked = 0; walked < maxChunksBeforeData && layout.fileLength - position >= chunkHeaderBytes; ++walked)
    {
        char chunk[chunkHeaderBytes];
        if (! in.setPosition (position) || in.read (chunk, (int) chunkHeaderBytes) != (int) chunkHeaderBytes)
            return {};
        const auto size = juce::ByteOrder::littleEndianInt (chunk + 4);
        if (std::memcmp (chunk, "fmt ", 4) == 0)
            readFormat (in, size, layout);
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            // With a 16-byte format chunk first, the data chunk begins at 12 + 8 + 16 = 36, its
            // size field at 40 and the audio at 44.
            layout.dataSizeOffset = position + 4;
            layout.dataSize = size;
            layout.dataStart = position + chunkHeaderBytes;
            return layout;
        }
        // Chunks are padded to an even length: a size of 5 advances 8 + 5 + 1 = 14 bytes.
        position += chunkHeaderBytes + (juce::int64) size + (juce::int64) (size & 1u);
    }
    return {};
}

/** The chunks JUCE's WAV reader allocates as large as they claim to be. */
static bool isReadIntoMemoryByJuce (const char* id)
{
    for (const auto* name : { "bext", "smpl", "inst", "INST", "cue " })
        if (std::memcmp (id, name, 4) == 0)
            return true;
    return false;
}

// Unlike read(), goes on past a data chunk whose size is plausible, as metadata may follow the
// audio. A failed read or a foreign header gives false.
bool WavLayout::hasOversizedMetadataChunk (juce::InputStream& in)
{
    char header[riffHeaderBytes];
    if (! in.setPosition (0) || in.read (header, (int) riffHeaderBytes) != (int) riffHeaderBytes)
        return false;
    if (std::memcmp (header, "RIFF", 4) != 0 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return false;

    const auto fileLength = in.getTotalLength();
    auto position = riffHeaderBytes;
    for (int walked = 0; walked < maxChunksBeforeData && fileLength - position >= chunkHeaderBytes; ++walked)
    {
        char chunk[chunkHeaderBytes];
        if (! in.setPosition (position) || in.read (chunk, (int) chunkHeaderBytes) != (int) chunkHeaderBytes)
            return false;
        const auto size = (juce::int64) juce::ByteOrder::littleEndianInt (chunk + 4);
        const auto remaining = fileLength - position - chunkHeaderBytes;
        // One byte too many is tolerated: with 100 bytes remaining, 101 passes and 102 is
        // oversized.
        const auto oversized = size > remaining + 1;
        // The audio's own size may be unknown or cut short (other checks judge
        // it); past such a data chunk there are no chunk headers to read.
        if (std::memcmp (chunk, "data", 4) == 0 && (size == 0 || oversized))
            return false;
        if (oversized && isReadIntoMemoryByJuce (chunk))
            return true;
        // An oversized chunk of another kind puts position beyond the end of the file, which ends
        // the loop.
        position += chunkHeaderBytes + size + (size & 1);
    }
    return false;
}

std::vector<PatchedInputStream::Patch> WavLayout::sizeRepairs() const
{
    std::vector<PatchedInputStream::Patch> repairs;
    // A RIFF size does not count the first 8 bytes. For a 1044-byte file with audio at 44, the
    // patches hold 1036 and 1000.
    if (riffSizeUnknown())
        repairs.push_back ({ 4, capped (fileLength - 8) });
    if (dataSizeUnknown())
        repairs.push_back ({ dataSizeOffset, capped (fileLength - dataStart) });
    return repairs;
}
