#include "ExportTestSupport.h"

#include "audiofile/RiffChunks.h"
#include "audiofile/WavLayout.h"
#include "export/StoredNameWav.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace exporttest;

namespace
{
juce::MemoryBlock emptyChunks (int count)
{
    // Sized once: growing by one chunk at a time reallocates the whole block
    // every time where realloc never extends in place (AddressSanitizer's).
    constexpr size_t chunkBytes = 8;
    juce::MemoryBlock bytes ((size_t) count * chunkBytes, true);
    for (size_t i = 0; i < (size_t) count; ++i)
        std::memcpy (static_cast<char*> (bytes.getData()) + i * chunkBytes, "JUNK", 4);
    return bytes;
}

/** "RIFF", its size and "WAVE" before the chunks. */
juce::MemoryBlock riffFile (std::initializer_list<juce::MemoryBlock> chunks)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF\0\0\0\0WAVE", 12);
    for (const auto& c : chunks)
        out.write (c.getData(), c.getSize());
    auto bytes = out.getMemoryBlock();
    const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) bytes.getSize() - 8);
    bytes.copyFrom (&riffSize, 4, 4);
    return bytes;
}

/** 16-bit mono PCM at 44.1 kHz. */
juce::MemoryBlock formatChunk()
{
    juce::MemoryOutputStream fmt;
    fmt.writeShort (1);
    fmt.writeShort (1);
    fmt.writeInt (44100);
    fmt.writeInt (88200);
    fmt.writeShort (2);
    fmt.writeShort (16);
    return chunk ("fmt ", 16, fmt.getMemoryBlock());
}

juce::MemoryBlock dataChunk() { return chunk ("data", 4, juce::MemoryBlock (4, true)); }

juce::MemoryBlock nameChunk (const juce::String& name)
{
    const auto payload = maskedUtf8 (name);
    return chunk ("qeln", (juce::uint32) payload.getSize(), payload);
}
} // namespace

// The layout reader stops at the audio, the name reader walks past it: both
// give up on a hostile file after the same number of chunks.
TEST (RiffChunks, BothReadersStopAtTheOneChunkLimit)
{
    constexpr auto limit = RiffChunks::maxChunksWalked;
    struct Case { const char* label; int emptyChunksBefore; bool reached; };
    // The chunk looked for is the walk's last visit, or the first one past it.
    const Case cases[] = { { "last chunk walked", 0, true }, { "first chunk not walked", 1, false } };

    fixtures::TempFolder temp;
    for (const auto& c : cases)
    {
        // fmt, then data as the limit-th chunk or the one after it.
        const auto wav = riffFile ({ emptyChunks (limit - 2 + c.emptyChunksBefore), formatChunk(), dataChunk() });
        juce::MemoryInputStream wavStream (wav, false);
        EXPECT_EQ (WavLayout::read (wavStream).has_value(), c.reached) << c.label;

        // fmt, data, then the name as the limit-th chunk or the one after it.
        const auto named = riffFile ({ formatChunk(), dataChunk(), emptyChunks (limit - 3 + c.emptyChunksBefore),
                                       nameChunk ("Deep.wav") });
        const auto file = temp.file ("named.wav");
        ASSERT_TRUE (writeBytes (file, named)) << c.label;
        const auto name = StoredNameWav::readStoredNameChunk (file);
        EXPECT_EQ (name.value_or ("(no chunk found)"), c.reached ? "Deep.wav" : "(no chunk found)") << c.label;
    }
}
