#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/** 24-bit WAV files that carry a track's original file name in a masked
    "qeln" chunk after the audio, and the reader that finds the name again.
    Message thread (or any single thread: nothing here is shared).
*/
class ExclusiveFile;

struct StoredNameWav
{
    static constexpr juce::uint8 mask = 0xA6;
    static constexpr int bitsPerSample = 24;

    /** Names are file names; a chunk claiming more than this is not one of
        ours, and is refused rather than read into memory. */
    static constexpr juce::uint32 maxNameBytes = 65536;

    /** Writes the buffer as 24-bit PCM at sampleRate and appends the name.
        Samples are converted by toInt24. True only when the audio, the
        chunk, the size field and the final flush all reached the file; on
        false no file is left at the target. */
    static bool writeWav (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& file,
                          const juce::String& originalName);

    /** Fills block (its size already set) with the audio from sample start on. */
    using BlockSource = std::function<void (juce::AudioBuffer<float>& block, juce::int64 start)>;

    struct WriteOutcome
    {
        bool ok = false;
        juce::String whyNot;             // on failure, a phrase to follow the file's name
        juce::int64 clippedSamples = 0;  // samples beyond full scale, clipped
    };

    static constexpr juce::int64 junkHeaderBytes = 8;

    /** Writes numChannels x length samples that source supplies block by
        block (never the whole at once) as 24-bit PCM into file, which the
        caller has created empty, then the stored-name chunk, all through
        the file's own descriptor. When
        storedNameBytes is at least the chunk's bytes plus junkHeaderBytes, a
        JUNK chunk follows it so that the two take exactly storedNameBytes:
        files of one export then have one size whatever their names. On
        failure (whyNot says why: no space, permission, not enough memory...)
        the caller removes the file. A stop, when given, is checked before
        every block: once it holds, the writing ends with stoppedReason. */
    static WriteOutcome writeReservedWav (const BlockSource& source, int numChannels, juce::int64 length,
                                          double sampleRate, ExclusiveFile& file, const juce::String& originalName,
                                          juce::int64 storedNameBytes = 0, const std::atomic<bool>* stop = nullptr);
    static const juce::String stoppedReason;

    /** The bytes writeReservedWav writes for these settings (-1 for none it
        can write); more than maxFileBytes is more than a WAV file holds. */
    static juce::int64 fileBytes (int numChannels, juce::int64 length, double sampleRate, juce::int64 storedNameBytes);
    static constexpr juce::int64 maxFileBytes = 0xFFFFFFFFLL + 8;

    /** The bytes the stored-name chunk of a name takes: header, payload, pad. */
    static juce::int64 chunkBytes (const juce::String& originalName);

    /** Appends the chunk to a complete RIFF/WAVE file and rewrites its RIFF
        size. Refuses (false, file untouched) an RF64 file, a file whose RIFF
        size disagrees with its length, or a result that would not fit the
        32-bit size field. A failed write leaves the file damaged: callers
        delete it. */
    static bool appendStoredName (const juce::File& file, const juce::String& originalName);

    /** The stored name: the chunk if the file is RIFF/WAVE and has one (even
        an empty or unreadable one), else the "QEL_OriginalName" or "INAM"
        metadata of any format the manager can read, else empty. */
    static juce::String readStoredName (const juce::File& file, juce::AudioFormatManager& formatManager);

    /** appendStoredName with a JUNK chunk after the name as writeReservedWav
        adds it, and the reason for a failure. */
    static juce::Result appendChunks (ExclusiveFile& file, const juce::String& originalName,
                                      juce::int64 storedNameBytes);

    /** Only the chunk walk: nothing when the file is no RIFF/WAVE file or has
        no chunk, an empty string for a chunk that cannot be read whole. */
    static std::optional<juce::String> readStoredNameChunk (const juce::File& file);

    /** The metadata fallback alone. */
    static juce::String readNameFromMetadata (const juce::File& file, juce::AudioFormatManager& formatManager);

    /** The chunk's payload (id, size, masked bytes, pad) for a name. */
    static juce::MemoryBlock makeChunk (const juce::String& originalName);

    /** Unmasks a payload and decodes it as UTF-8, never reading past size
        bytes; invalid, overlong, surrogate and truncated sequences and NUL
        bytes each become U+FFFD. */
    static juce::String decodePayload (const void* data, size_t size);

    /** A float sample as a 24-bit integer: times 2^23, rounded half away
        from zero, clipped to -2^23 ... 2^23 - 1 (NaN gives 0). The
        inverse of the readers' scaling, so 24-bit audio passes unchanged. */
    static int toInt24 (float sample);

    /** True when a RIFF file of fileLength bytes (before the chunk) can take a
        chunk of chunkBytes (header, payload and pad) in its 32-bit size. */
    static bool fitsRiffSize (juce::int64 fileLength, juce::int64 chunkBytes);
};
