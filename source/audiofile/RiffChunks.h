#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

/** The chunk headers of a RIFF/WAVE stream (and, where asked, an RF64/WAVE
    one), read one after another from the stream's start. Pure reading; any
    thread.
*/
namespace RiffChunks
{
constexpr juce::int64 riffHeaderBytes = 12;
constexpr juce::int64 chunkHeaderBytes = 8;

/** Real files have a handful of chunks; a hostile file made of empty ones
    must not keep a thread busy, so every walk stops after this many. */
constexpr int maxChunksWalked = 100000;

struct Chunk
{
    char id[4] {};
    juce::uint32 size = 0;
    /** The payload's bytes: size, except for an RF64 stream's data chunk,
        whose 64-bit size its ds64 chunk holds. */
    juce::int64 length = 0;
    juce::int64 position = 0; // of the header

    bool is (const char* fourCharacters) const;
    juce::int64 payloadStart() const { return position + chunkHeaderBytes; }
};

/** The RIFF size field of a RIFF/WAVE stream, or nothing for any other stream. */
std::optional<juce::uint32> readRiffSize (juce::InputStream& in);

/** Calls visit (chunk, stream) for each chunk header in turn, the stream
    just past the header, until visit returns false, the chunks run out or
    maxChunksWalked have been visited. Lengths are unsigned and positions
    64-bit, so every step moves forward. False when the stream is no RIFF/WAVE
    stream (nor RF64/WAVE, when includingRf64) or a header cannot be read. */
using Visit = std::function<bool (const Chunk&, juce::InputStream&)>;
bool walk (juce::InputStream& in, const Visit& visit, bool includingRf64 = false);
} // namespace RiffChunks
