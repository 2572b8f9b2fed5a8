#include "audiofile/RiffChunks.h"

#include <cstring>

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

bool walk (juce::InputStream& source, const Visit& visit)
{
    juce::BufferedInputStream in (source, walkBufferBytes);
    if (! readRiffSize (in))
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
        chunk.position = position;
        if (! visit (chunk, in))
            return true;
        position = chunk.payloadStart() + (juce::int64) chunk.size + (juce::int64) (chunk.size & 1u);
    }
    return true;
}
} // namespace RiffChunks
