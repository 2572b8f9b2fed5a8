#include "audiofile/ContainerCheck.h"

#include "audiofile/RiffChunks.h"
#include "base/BlockBufferedStream.h"

#include <cstring>

namespace
{
/** The WAV chunks JUCE's reader allocates as large as they claim to be. */
bool isReadIntoMemoryByJuce (const RiffChunks::Chunk& chunk)
{
    for (const auto* name : { "bext", "smpl", "inst", "INST", "cue " })
        if (chunk.is (name))
            return true;
    return false;
}

juce::String chunkName (const char* id) { return juce::String (id, 4).trimEnd(); }

juce::String claimsTooMuch (const char* id, juce::int64 claimed)
{
    return "is damaged: its " + chunkName (id) + " chunk claims " + juce::String (claimed)
           + " bytes, more than the file holds";
}

juce::String whyWavUnsafe (juce::InputStream& in)
{
    const auto fileLength = in.getTotalLength();
    juce::String why;
    RiffChunks::walk (
        in,
        [&] (const RiffChunks::Chunk& chunk, juce::InputStream&) {
            const auto oversized = chunk.length > fileLength - chunk.payloadStart() + 1;
            // The audio's own size may be unknown or cut short (other checks
            // judge it); past such a data chunk there are no headers to read.
            if (chunk.is ("data") && (chunk.length == 0 || oversized))
                return false;
            if (oversized && isReadIntoMemoryByJuce (chunk))
                why = claimsTooMuch (chunk.id, chunk.length);
            return why.isEmpty();
        },
        true);
    return why;
}

/** AIFF's chunks, stepped over as JUCE's reader steps (by the size alone). */
juce::String whyAiffUnsafe (juce::InputStream& source)
{
    char block[4096];
    BlockBufferedStream in (source, block, (int) sizeof (block));
    char header[12];
    if (! in.setPosition (0) || in.read (header, 12) != 12 || std::memcmp (header, "FORM", 4) != 0
        || (std::memcmp (header + 8, "AIFF", 4) != 0 && std::memcmp (header + 8, "AIFC", 4) != 0))
        return {};
    const auto fileLength = in.getTotalLength();
    juce::int64 position = 12;
    for (int walked = 0; walked < RiffChunks::maxChunksWalked && fileLength - position >= 8; ++walked)
    {
        char chunk[12] {};
        if (! in.setPosition (position) || in.read (chunk, 8) != 8)
            return {};
        const auto size = (juce::int64) juce::ByteOrder::bigEndianInt (chunk + 4);
        const auto payload = position + 8;
        if (std::memcmp (chunk, "INST", 4) == 0 && size > fileLength - payload + 1)
            return claimsTooMuch (chunk, size);
        if (std::memcmp (chunk, "SSND", 4) == 0)
        {
            if (in.read (chunk + 8, 4) != 4)
                return "is damaged: its SSND chunk is cut short";
            // Signed, as JUCE reads it: the audio starts this far past the block size field.
            const auto offset = (juce::int64) (juce::int32) juce::ByteOrder::bigEndianInt (chunk + 8);
            const auto audioStart = payload + 8 + offset;
            if (offset < 0 || audioStart > fileLength || (size >= 8 && offset > size - 8))
                return "is damaged: its SSND chunk puts the audio " + juce::String (offset)
                       + " bytes past its start, outside the chunk";
        }
        position = payload + size;
    }
    return {};
}
} // namespace

namespace ContainerCheck
{
juce::String whyUnsafe (juce::InputStream& in)
{
    auto why = whyWavUnsafe (in);
    if (why.isEmpty())
        why = whyAiffUnsafe (in);
    in.setPosition (0);
    return why;
}
} // namespace ContainerCheck
