#include "audiofile/RiffChunks.h"

#include "base/BlockBufferedStream.h"

#include <cstring>
#include <limits>

namespace RiffChunks
{
namespace
{
// Each header is a seek and eight bytes: read through a buffer, a walk to the
// limit costs milliseconds, not a system call per chunk.
constexpr int walkBufferBytes = 4096;
} // namespace

bool Chunk::is (const char* fourCharacters) const { return std::memcmp (id, fourCharacters, 4) == 0; }

std::optional<juce::uint32> readRiffSize (juce::InputStream& in)
{
    char header[riffHeaderBytes];
    if (! in.setPosition (0) || in.read (header, (int) riffHeaderBytes) != (int) riffHeaderBytes)
        return {};
    if (std::memcmp (header, "RIFF", 4) != 0 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return {};
    return juce::ByteOrder::littleEndianInt (header + 4);
}

/** An RF64/WAVE stream's 64-bit data size from its ds64 chunk (the first
    chunk, as the format requires); nothing for any other stream. */
std::optional<juce::int64> readRf64DataSize (juce::InputStream& in)
{
    char header[riffHeaderBytes + chunkHeaderBytes + 16];
    if (! in.setPosition (0) || in.read (header, (int) sizeof (header)) != (int) sizeof (header))
        return {};
    if (std::memcmp (header, "RF64", 4) != 0 || std::memcmp (header + 8, "WAVE", 4) != 0
        || std::memcmp (header + 12, "ds64", 4) != 0)
        return {};
    const auto dataSize = (juce::uint64) juce::ByteOrder::littleEndianInt64 (header + 28);
    // Beyond any file a disk holds: an impossible size, kept positive.
    return (juce::int64) std::min (dataSize, (juce::uint64) std::numeric_limits<juce::int64>::max() / 2);
}

bool walk (juce::InputStream& source, const Visit& visit, bool includingRf64)
{
    char block[walkBufferBytes];
    BlockBufferedStream in (source, block, walkBufferBytes);
    // -1: no RF64 stream.
    const auto rf64DataSize = includingRf64 ? readRf64DataSize (in).value_or (-1) : (juce::int64) -1;
    if (rf64DataSize < 0 && ! readRiffSize (in))
        return false;

    const auto fileLength = in.getTotalLength();
    auto position = riffHeaderBytes;
    for (int walked = 0; walked < maxChunksWalked && fileLength - position >= chunkHeaderBytes; ++walked)
    {
        char header[chunkHeaderBytes];
        if (! in.setPosition (position) || in.read (header, (int) chunkHeaderBytes) != (int) chunkHeaderBytes)
            return false;
        Chunk chunk;
        std::memcpy (chunk.id, header, 4);
        chunk.size = juce::ByteOrder::littleEndianInt (header + 4);
        chunk.length = chunk.size;
        // As JUCE's reader steps past an RF64 stream's audio.
        if (chunk.is ("data") && rf64DataSize > 0)
            chunk.length = rf64DataSize;
        chunk.position = position;
        if (! visit (chunk, in))
            return true;
        position = chunk.payloadStart() + chunk.length + (chunk.length & 1);
    }
    return true;
}
} // namespace RiffChunks
