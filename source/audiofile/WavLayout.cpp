#include "audiofile/WavLayout.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr juce::int64 riffHeaderBytes = 12;
constexpr juce::int64 chunkHeaderBytes = 8;
// Real files have a handful of chunks before the audio; a hostile file of
// empty chunks must not keep the walk going.
constexpr int maxChunksBeforeData = 1000;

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
bool isReadIntoMemoryByJuce (const char* id)
{
    for (const auto* name : { "bext", "smpl", "inst", "INST", "cue " })
        if (std::memcmp (id, name, 4) == 0)
            return true;
    return false;
}

/** Reads a RIFF/WAVE header, then calls visit (id, size, position) for each
    chunk header in turn, the stream just past it, until visit returns false
    or the chunks run out. False when the stream is no RIFF/WAVE stream or a
    header cannot be read. */
template <typename Visit>
bool walkChunks (juce::InputStream& in, juce::uint32& riffSize, Visit&& visit)
{
    char header[riffHeaderBytes];
    if (! in.setPosition (0) || in.read (header, (int) riffHeaderBytes) != (int) riffHeaderBytes)
        return false;
    if (std::memcmp (header, "RIFF", 4) != 0 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return false;
    riffSize = juce::ByteOrder::littleEndianInt (header + 4);

    const auto fileLength = in.getTotalLength();
    auto position = riffHeaderBytes;
    for (int walked = 0; walked < maxChunksBeforeData && fileLength - position >= chunkHeaderBytes; ++walked)
    {
        char chunk[chunkHeaderBytes];
        if (! in.setPosition (position) || in.read (chunk, (int) chunkHeaderBytes) != (int) chunkHeaderBytes)
            return false;
        const auto size = juce::ByteOrder::littleEndianInt (chunk + 4);
        if (! visit (chunk, size, position))
            return true;
        position += chunkHeaderBytes + (juce::int64) size + (juce::int64) (size & 1u);
    }
    return true;
}
} // namespace

std::optional<WavLayout> WavLayout::read (juce::InputStream& in)
{
    WavLayout layout;
    layout.fileLength = in.getTotalLength();
    auto found = false;
    const auto walked = walkChunks (in, layout.riffSize, [&] (const char* id, juce::uint32 size, juce::int64 position) {
        if (std::memcmp (id, "fmt ", 4) == 0)
            readFormat (in, size, layout);
        else if (std::memcmp (id, "data", 4) == 0)
        {
            layout.dataSizeOffset = position + 4;
            layout.dataSize = size;
            layout.dataStart = position + chunkHeaderBytes;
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
    juce::uint32 riffSize = 0;
    auto oversizedChunk = false;
    walkChunks (in, riffSize, [&] (const char* id, juce::uint32 size, juce::int64 position) {
        const auto oversized = (juce::int64) size > fileLength - position - chunkHeaderBytes + 1;
        // The audio's own size may be unknown or cut short (other checks judge
        // it); past such a data chunk there are no chunk headers to read.
        if (std::memcmp (id, "data", 4) == 0 && (size == 0 || oversized))
            return false;
        oversizedChunk = oversized && isReadIntoMemoryByJuce (id);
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
