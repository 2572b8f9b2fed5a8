#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The smallest files that show each way a hostile or damaged file once hung
    a decode or took gigabytes: made byte by byte, so each names its fault. */
namespace hostile
{
/** A 16 kHz PCM WAV of channels x bits, frames of silence. */
juce::MemoryBlock wideWav (int channels, int bits, int frames);

/** A 16-bit 44.1 kHz AIFF of channels, frames of a quiet ramp; extra chunks
    go before SSND; ssndOffset is the offset field of the SSND chunk. */
juce::MemoryBlock aiff (int channels, int frames, const juce::MemoryBlock& chunksBeforeSound = {},
                        juce::int32 ssndOffset = 0);

/** A chunk: id, its size as claimed (big- or little-endian), then payload. */
juce::MemoryBlock chunk (const char* id, juce::uint32 claimedSize, const juce::MemoryBlock& payload, bool bigEndian);

/** A 16-bit stereo 44.1 kHz RF64 file of frames of a quiet tone, with
    metadata chunks before its audio. */
juce::MemoryBlock rf64 (int frames, const juce::MemoryBlock& metadataChunks = {});

/** The Ogg pages of bytes: where each starts and how long it is. */
struct OggPage
{
    size_t start = 0, length = 0, headerLength = 0;
};
std::vector<OggPage> oggPages (const juce::MemoryBlock& bytes);

/** Sets an Ogg page's granule position and makes its checksum right again. */
void setOggGranule (juce::MemoryBlock& bytes, const OggPage& page, juce::int64 granule);

/** Replaces an Ogg page's body with noise and makes its checksum right again,
    so that only the decoder can tell. */
void scrambleOggBody (juce::MemoryBlock& bytes, const OggPage& page);
} // namespace hostile
