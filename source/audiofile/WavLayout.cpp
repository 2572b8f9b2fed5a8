/*
 * Walks the chunk headers of a RIFF stream once, noting where the format and the audio lie, then
 * turns those notes into patches of an offset and a 32-bit value. The renaming patches are queued
 * during the walk, where each chunk's position is at hand; repairs() adds those for sizes and
 * sample width, worked out from the recorded fields. The stream's own bytes are not changed here.
 */
#include "audiofile/WavLayout.h"

#include "audiofile/RiffChunks.h"

#include <algorithm>

namespace
{
// Clamps instead of wrapping: a size past 32 bits becomes 0xFFFFFFFF, not its low bits, and a
// negative one becomes 0.
juce::uint32 capped (juce::int64 size) { return (juce::uint32) juce::jlimit ((juce::int64) 0, (juce::int64) 0xFFFFFFFF, size); }
constexpr int plainFormatBytes = 16;
constexpr int extensibleFormatBytes = 40;
constexpr int extensibleTag = 0xFFFE;
constexpr int integerTag = 1;
constexpr int floatTag = 3;

// Leaves the layout untouched when the chunk is under 16 bytes or the stream ends early; formatTag
// then stays 0 and containerBitsOfOddSamples() answers 0.
void readFormat (juce::InputStream& in, juce::uint32 size, WavLayout& layout)
{
    char fmt[extensibleFormatBytes] {};
    const auto wanted = (int) std::min<juce::uint32> (size, extensibleFormatBytes);
    if (size < plainFormatBytes || in.read (fmt, wanted) != wanted)
        return;
    auto tag = (int) juce::ByteOrder::littleEndianShort (fmt);
    // The extensible format names the real one in its subformat's first bytes.
    if (tag == extensibleTag && size >= extensibleFormatBytes)
        tag = (int) juce::ByteOrder::littleEndianShort (fmt + 24);
    layout.channels = (int) juce::ByteOrder::littleEndianShort (fmt + 2);
    layout.sampleRate = juce::ByteOrder::littleEndianInt (fmt + 4);
    layout.blockAlign = (int) juce::ByteOrder::littleEndianShort (fmt + 12);
    layout.bitsPerSample = (int) juce::ByteOrder::littleEndianShort (fmt + 14);
    layout.formatTag = tag;
    layout.floatingPoint = tag == floatTag;
}

juce::uint32 chunkId (const char* fourCharacters) { return juce::ByteOrder::littleEndianInt (fourCharacters); }

} // namespace

std::optional<WavLayout> WavLayout::read (juce::InputStream& in)
{
    const auto riffSize = RiffChunks::readRiffSize (in);
    if (! riffSize)
        return {};
    WavLayout layout;
    layout.fileLength = in.getTotalLength();
    layout.riffSize = *riffSize;
    auto formatFound = false, dataFound = false;
    const auto walked = RiffChunks::walk (in, [&] (const RiffChunks::Chunk& chunk, juce::InputStream& stream) {
        const auto isFormat = chunk.is ("fmt "), isData = chunk.is ("data");
        // The first of each kind wins: a later one is only renamed, so it cannot overwrite the
        // offsets the patches rely on.
        if ((isFormat && formatFound) || (isData && dataFound))
        {
            // "Trkn" when empty: JUCE reads past an empty chunk only of a kind it knows.
            layout.chunkRepairs.push_back ({ chunk.position, chunkId (chunk.size == 0 ? "Trkn" : "JUNK") });
            return true;
        }
        if (isFormat)
        {
            readFormat (stream, chunk.size, layout);
            layout.formatStart = chunk.payloadStart();
            formatFound = true;
        }
        else if (isData)
        {
            // The size field follows the chunk's four-byte id.
            layout.dataSizeOffset = chunk.position + 4;
            layout.dataSize = chunk.size;
            layout.dataStart = chunk.payloadStart();
            dataFound = true;
            // Past audio of unknown or impossible size there are no more chunk headers.
            return ! layout.dataSizeUnknown() && layout.dataStart + (juce::int64) chunk.size <= layout.fileLength;
        }
        else if (chunk.size == 0)
            layout.chunkRepairs.push_back ({ chunk.position, chunkId ("Trkn") });
        return true;
    });
    if (! walked || ! dataFound)
        return {};
    return layout;
}

int WavLayout::containerBitsOfOddSamples() const
{
    // Compressed formats (ADPCM's 4 bits) have no containers.
    if (formatTag != integerTag || bitsPerSample % 8 == 0 || channels < 1 || blockAlign % channels != 0)
        return 0;
    // Two channels of 12-bit samples with a blockAlign of 4 give 4 / 2 * 8 = 16. repairs() then
    // puts 0x00100004 over format bytes 12 to 15: blockAlign in the low half, the bit depth in the
    // high half.
    const auto container = blockAlign / channels * 8;
    return (container == 16 || container == 24 || container == 32) && bitsPerSample < container ? container : 0;
}

std::vector<PatchedInputStream::Patch> WavLayout::repairs() const
{
    std::vector<PatchedInputStream::Patch> all;
    // A RIFF size leaves out the eight bytes of the id and the size field, so a 1044-byte file
    // gets 1036.
    if (riffSizeUnknown())
        all.push_back ({ 4, capped (fileLength - 8) });
    if (dataSizeUnknown())
        all.push_back ({ dataSizeOffset, capped (fileLength - dataStart) });
    all.insert (all.end(), chunkRepairs.begin(), chunkRepairs.end());
    // Samples sit in the containers' high bits, so read whole they are the same values.
    if (const auto container = containerBitsOfOddSamples())
        all.push_back ({ formatStart + 12, (juce::uint32) blockAlign | ((juce::uint32) container << 16) });
    return all;
}
