#include "audiofile/WavLayout.h"

#include "audiofile/RiffChunks.h"

#include <algorithm>

namespace
{
juce::uint32 capped (juce::int64 size) { return (juce::uint32) juce::jlimit ((juce::int64) 0, (juce::int64) 0xFFFFFFFF, size); }
constexpr int plainFormatBytes = 16;
constexpr int extensibleFormatBytes = 40;
constexpr int extensibleTag = 0xFFFE;
constexpr int floatTag = 3;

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
    layout.bitsPerSample = (int) juce::ByteOrder::littleEndianShort (fmt + 14);
    layout.floatingPoint = tag == floatTag;
}
/** The chunks JUCE's WAV reader allocates as large as they claim to be. */
bool isReadIntoMemoryByJuce (const RiffChunks::Chunk& chunk)
{
    for (const auto* name : { "bext", "smpl", "inst", "INST", "cue " })
        if (chunk.is (name))
            return true;
    return false;
}
} // namespace

std::optional<WavLayout> WavLayout::read (juce::InputStream& in)
{
    const auto riffSize = RiffChunks::readRiffSize (in);
    if (! riffSize)
        return {};
    WavLayout layout;
    layout.fileLength = in.getTotalLength();
    layout.riffSize = *riffSize;
    auto found = false;
    const auto walked = RiffChunks::walk (in, [&] (const RiffChunks::Chunk& chunk, juce::InputStream& stream) {
        if (chunk.is ("fmt "))
            readFormat (stream, chunk.size, layout);
        else if (chunk.is ("data"))
        {
            layout.dataSizeOffset = chunk.position + 4;
            layout.dataSize = chunk.size;
            layout.dataStart = chunk.payloadStart();
            found = true;
            return false;
        }
        return true;
    });
    if (! walked || ! found)
        return {};
    return layout;
}

bool WavLayout::hasOversizedMetadataChunk (juce::InputStream& in)
{
    const auto fileLength = in.getTotalLength();
    auto oversizedChunk = false;
    RiffChunks::walk (in, [&] (const RiffChunks::Chunk& chunk, juce::InputStream&) {
        const auto oversized = (juce::int64) chunk.size > fileLength - chunk.payloadStart() + 1;
        // The audio's own size may be unknown or cut short (other checks judge
        // it); past such a data chunk there are no chunk headers to read.
        if (chunk.is ("data") && (chunk.size == 0 || oversized))
            return false;
        oversizedChunk = oversized && isReadIntoMemoryByJuce (chunk);
        return ! oversizedChunk;
    });
    return oversizedChunk;
}

std::vector<PatchedInputStream::Patch> WavLayout::sizeRepairs() const
{
    std::vector<PatchedInputStream::Patch> repairs;
    if (riffSizeUnknown())
        repairs.push_back ({ 4, capped (fileLength - 8) });
    if (dataSizeUnknown())
        repairs.push_back ({ dataSizeOffset, capped (fileLength - dataStart) });
    return repairs;
}
