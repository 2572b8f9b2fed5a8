#pragma once

#include "audiofile/PatchedInputStream.h"

#include <optional>

/** Where the sizes and the audio of a RIFF/WAVE file are, from its chunk
    headers alone. Used to read files that tools streaming to a pipe wrote
    with unknown sizes, and 64-bit float files JUCE's reader cannot decode.
    Pure reading; any thread.
*/
struct WavLayout
{
    /** What streaming writers (ffmpeg to a pipe, for one) put where the size is unknown. */
    static constexpr juce::uint32 unknownSize = 0xFFFFFFFF;

    juce::int64 fileLength = 0;
    juce::uint32 riffSize = 0;
    juce::int64 dataSizeOffset = 0; // where the data chunk's size field is
    juce::uint32 dataSize = 0;
    juce::int64 dataStart = 0;

    // From the first "fmt " chunk (zero when there is none before the data).
    juce::int64 formatStart = 0; // of its payload
    int channels = 0;
    juce::uint32 sampleRate = 0;
    int blockAlign = 0;
    int bitsPerSample = 0;
    int formatTag = 0; // extensible files' subformat: 1 integer PCM, 3 float
    bool floatingPoint = false; // format 3, or extensible with the float subformat

    /** Chunk headers JUCE's reader would misread: a second "fmt " or "data"
        (it takes the last, ffmpeg and sox the first) renamed to be skipped,
        and empty chunks (where it stops looking for the audio) renamed to
        one it reads past. */
    std::vector<PatchedInputStream::Patch> chunkRepairs;

    /** The layout of a RIFF/WAVE file (not RF64) with a data chunk, read from
        the stream's start (the first "fmt " and "data" chunks count); nothing
        for any other stream. */
    static std::optional<WavLayout> read (juce::InputStream& in);

    /** 0 and 0xFFFFFFFF: the writer did not know the size. */
    bool riffSizeUnknown() const { return riffSize == 0 || riffSize == unknownSize; }

    /** 0xFFFFFFFF, or 0 in a file whose RIFF size is unknown too (a real
        empty data chunk sits in a file with a real RIFF size). */
    bool dataSizeUnknown() const { return dataSize == unknownSize || (dataSize == 0 && riffSizeUnknown()); }

    /** The data chunk's length in bytes: to the end of the file when its
        size is unknown, else as declared (even past the end). */
    juce::int64 dataBytes() const { return dataSizeUnknown() ? fileLength - dataStart : (juce::int64) dataSize; }

    /** The bits each sample's container holds when bitsPerSample is not a
        whole number of bytes (12-bit samples in 16-bit containers), else 0. */
    int containerBitsOfOddSamples() const;

    /** Everything JUCE's reader needs changed to read the file as ffmpeg and
        sox do: unknown sizes made to reach the end of the file (capped at 32
        bits), the chunk repairs, and samples narrower than their containers
        read as the containers (their low bits are zero); empty when none. */
    std::vector<PatchedInputStream::Patch> repairs() const;
};
