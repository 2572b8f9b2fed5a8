#include "StoredNameWav.h"

#include "audiofile/RiffChunks.h"
#include "audiofile/TrackDecoder.h"
#include "audiofile/WavLayout.h"
#include "base/DisplayText.h"
#include "base/Utf8.h"

#include <cerrno>
#include <cmath>
#include <new>
#include <cstring>
#include <vector>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
constexpr char chunkId[] = "qeln";
using RiffChunks::chunkHeaderBytes;
using RiffChunks::readRiffSize;
using RiffChunks::riffHeaderBytes;
constexpr juce::int64 maxRiffSize = 0xFFFFFFFFLL;
constexpr size_t writeBufferBytes = 32768;
constexpr size_t appendBufferBytes = 16384;

/** Why the file cannot grow, found by trying to append one byte (the file
    is deleted afterwards anyway): streams report a short write as no error,
    so a full disk or a size limit would otherwise go unnamed. */
juce::String probeWriteError (const juce::File& file)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (file);
    return {};
#else
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return std::strerror (errno);
    const char zero = 0;
    const auto wrote = ::write (fd, &zero, 1);
    const auto error = errno;
    ::close (fd);
    return wrote == 1 ? juce::String() : juce::String (std::strerror (error));
#endif
}

/** A write error as a phrase: the system's text with a lower-case start. */
juce::Result writeFailure (const juce::Result& status, const juce::File& file)
{
    auto text = status.failed() ? status.getErrorMessage() : juce::String();
    if (text.isEmpty())
        text = probeWriteError (file);
    if (text.isEmpty())
        return juce::Result::fail ("cannot be written");
    return juce::Result::fail ("cannot be written: " + text.substring (0, 1).toLowerCase() + text.substring (1));
}

/** Writes the source through the writer as 24-bit integers converted by
    toInt24, one block at a time, counting the samples beyond full scale.
    JUCE's own float conversion scales positive samples by 2^31 - 1 and so
    lowers every positive sample above -6 dBFS by one step: an export of a
    24-bit source would not null against it. */
bool writeInt24Samples (juce::AudioFormatWriter& writer, const StoredNameWav::BlockSource& source, int channels,
                        juce::int64 length, juce::int64& clipped)
{
    constexpr int blockSamples = 4096;
    juce::AudioBuffer<float> block (channels, blockSamples);
    std::vector<std::vector<int>> scratch ((size_t) channels, std::vector<int> (blockSamples));
    std::vector<const int*> pointers ((size_t) channels + 1, nullptr); // null-terminated, as JUCE expects
    for (int c = 0; c < channels; ++c)
        pointers[(size_t) c] = scratch[(size_t) c].data();

    for (juce::int64 start = 0; start < length; start += blockSamples)
    {
        const auto count = (int) std::min ((juce::int64) blockSamples, length - start);
        block.setSize (channels, count, false, false, true);
        source (block, start);
        for (int c = 0; c < channels; ++c)
        {
            const auto* in = block.getReadPointer (c);
            auto* out = scratch[(size_t) c].data();
            for (int i = 0; i < count; ++i)
            {
                if (std::abs (in[i]) > 1.0f)
                    ++clipped;
                out[i] = StoredNameWav::toInt24 (in[i]) * 256; // the writer keeps the top 24 of 32 bits
            }
        }
        if (! writer.write (pointers.data(), count))
            return false;
    }
    return true;
}

/** True when the file holds as many bytes as its RIFF size says. */
bool fits (const juce::File& file)
{
    juce::FileInputStream in (file);
    const auto riffSize = readRiffSize (in);
    return riffSize && (juce::int64) *riffSize == in.getTotalLength() - 8;
}

juce::Result writeAudio (const StoredNameWav::BlockSource& source, int channels, juce::int64 length, double sampleRate,
                         const juce::File& file, juce::int64& clipped)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file, writeBufferBytes);
    if (stream->failedToOpen())
        return writeFailure (stream->getStatus(), file);

    auto* fileStream = stream.get();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, StoredNameWav::bitsPerSample, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("cannot be written");
    stream.release(); // owned by the writer now

    auto wrote = writeInt24Samples (*writer, source, channels, length, clipped);
    // Flushed here, while the stream can still say why a write failed.
    fileStream->flush();
    wrote = wrote && ! fileStream->getStatus().failed();
    const auto status = fileStream->getStatus();
    // Destroying the writer pads the data, rewrites the header and closes the
    // stream. Lost bytes there show up as a RIFF size that disagrees with the
    // file's length, which appendStoredName checks before touching the file.
    writer.reset();
    if (! wrote)
        return writeFailure (status, file);
    if (! fits (file))
        return writeFailure (juce::Result::ok(), file);
    return juce::Result::ok();
}

/** A JUNK chunk of payloadBytes zeros, which every RIFF reader skips. */
juce::MemoryBlock makeJunkChunk (juce::int64 payloadBytes)
{
    juce::MemoryOutputStream out;
    out.write ("JUNK", 4);
    out.writeInt ((int) payloadBytes);
    out.writeRepeatedByte (0, (size_t) payloadBytes);
    return out.getMemoryBlock();
}
} // namespace

//==============================================================================
bool StoredNameWav::writeWav (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& file,
                              const juce::String& originalName)
{
    // JUCE makes a writer even for no channels, then fails writing to it.
    if (! (sampleRate > 0.0) || buffer.getNumChannels() < 1 || ! file.deleteFile())
        return false;

    const auto copyBlock = [&buffer] (juce::AudioBuffer<float>& block, juce::int64 start) {
        for (int c = 0; c < block.getNumChannels(); ++c)
            block.copyFrom (c, 0, buffer, c, (int) start, block.getNumSamples());
    };
    return writeReservedWav (copyBlock, buffer.getNumChannels(), buffer.getNumSamples(), sampleRate, file, originalName)
        .ok;
}

StoredNameWav::WriteOutcome StoredNameWav::writeReservedWav (const BlockSource& source, int numChannels,
                                                             juce::int64 length, double sampleRate,
                                                             const juce::File& file, const juce::String& originalName,
                                                             juce::int64 storedNameBytes)
{
    WriteOutcome outcome;
    if (! (sampleRate > 0.0) || numChannels < 1 || length < 0)
    {
        outcome.whyNot = "cannot be written";
        file.deleteFile();
        return outcome;
    }

    auto result = juce::Result::ok();
    try
    {
        result = writeAudio (source, numChannels, length, sampleRate, file, outcome.clippedSamples);
        if (result.wasOk())
            result = appendChunks (file, originalName, storedNameBytes);
    }
    catch (const std::bad_alloc&)
    {
        result = juce::Result::fail ("cannot be written: not enough memory");
    }

    outcome.ok = result.wasOk();
    if (! outcome.ok)
    {
        // A file without its name, or with sizes that lie, must not look like an export.
        outcome.whyNot = result.getErrorMessage();
        file.deleteFile();
    }
    return outcome;
}

juce::int64 StoredNameWav::chunkBytes (const juce::String& originalName)
{
    const auto n = (juce::int64) originalName.getNumBytesAsUTF8();
    return chunkHeaderBytes + n + (n & 1);
}

bool StoredNameWav::appendStoredName (const juce::File& file, const juce::String& originalName)
{
    return appendChunks (file, originalName, 0).wasOk();
}

juce::Result StoredNameWav::appendChunks (const juce::File& file, const juce::String& originalName,
                                          juce::int64 storedNameBytes)
{
    auto chunk = makeChunk (originalName);
    if (chunk.isEmpty())
        return juce::Result::fail ("cannot be written: the name is too long to store");
    const auto padding = storedNameBytes - (juce::int64) chunk.getSize() - junkHeaderBytes;
    if (padding >= 0)
        chunk.append (makeJunkChunk (padding).getData(), (size_t) (padding + junkHeaderBytes));

    juce::int64 length = 0;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return writeFailure (in.getStatus(), file);
        length = in.getTotalLength();
        const auto riffSize = readRiffSize (in);
        // Anything else (RF64, a truncated or half-written file) would be
        // damaged by a 32-bit size rewrite.
        if (! riffSize || (juce::int64) *riffSize != length - 8)
            return juce::Result::fail ("cannot be written: the audio did not reach the file whole");
    }

    const auto bytes = (juce::int64) chunk.getSize();
    if (! fitsRiffSize (length, bytes))
        return juce::Result::fail ("cannot be written: too long for a WAV file");

    const auto newLength = length + bytes;
    {
        juce::FileOutputStream out (file, appendBufferBytes);
        if (out.failedToOpen())
            return writeFailure (out.getStatus(), file);

        auto ok = out.setPosition (length) && out.write (chunk.getData(), chunk.getSize())
                  && out.setPosition (4) && out.writeInt ((int) (juce::uint32) (newLength - 8));
        out.flush();
        if (! ok || out.getStatus().failed())
            return writeFailure (out.getStatus(), file);
    }

    // A short write is not always reported by the stream: the file itself
    // must show the new length and give the name back.
    // Probed only once the write is known to have failed: the probe appends.
    const auto lost = [&file] { return writeFailure (juce::Result::ok(), file); };
    if (file.getSize() != newLength)
        return lost();
    {
        juce::FileInputStream in (file);
        const auto riffSize = readRiffSize (in);
        if (! riffSize || (juce::int64) *riffSize != newLength - 8)
            return lost();
    }
    const auto stored = readStoredNameChunk (file);
    return stored.has_value() && *stored == originalName ? juce::Result::ok() : lost();
}

//==============================================================================
juce::String StoredNameWav::readStoredName (const juce::File& file, juce::AudioFormatManager& formatManager)
{
    // Opening a FIFO would block until someone writes to it.
    if (! TrackDecoder::isRegularFile (file))
        return {};
    if (auto name = readStoredNameChunk (file))
        return *name;
    return readNameFromMetadata (file, formatManager);
}

std::optional<juce::String> StoredNameWav::readStoredNameChunk (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    const auto length = in.getTotalLength();
    std::optional<juce::String> name;
    RiffChunks::walk (in, [&] (const RiffChunks::Chunk& chunk, juce::InputStream& stream) {
        if (! chunk.is (chunkId))
            return true;
        name = juce::String();
        if ((juce::int64) chunk.size > length - chunk.payloadStart() || chunk.size > maxNameBytes)
            return false;
        std::vector<juce::uint8> payload (chunk.size);
        if (chunk.size > 0 && stream.read (payload.data(), (int) chunk.size) != (int) chunk.size)
            return false;
        name = decodePayload (payload.data(), payload.size());
        return false;
    });
    return name;
}

juce::String StoredNameWav::readNameFromMetadata (const juce::File& file, juce::AudioFormatManager& formatManager)
{
    {
        // JUCE's WAV reader would allocate whatever such a chunk claims.
        juce::FileInputStream in (file);
        if (in.openedOk() && WavLayout::hasOversizedMetadataChunk (in))
            return {};
    }
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
    if (reader == nullptr)
        return {};

    // Capped like the chunk: a title of megabytes is no file name, and every
    // step after this (escaping, printing, showing) is at least linear in it.
    const auto& metadata = reader->metadataValues;
    for (const auto* key : { "QEL_OriginalName", "INAM" })
        if (metadata.containsKey (key))
            return DisplayText::limitToUtf8Bytes (metadata.getValue (key, {}), maxNameBytes);
    return {};
}

//==============================================================================
juce::MemoryBlock StoredNameWav::makeChunk (const juce::String& originalName)
{
    const auto numBytes = originalName.getNumBytesAsUTF8();
    if (numBytes > maxNameBytes)
        return {};

    juce::MemoryOutputStream out;
    out.write (chunkId, 4);
    out.writeInt ((int) (juce::uint32) numBytes);
    const auto* utf8 = reinterpret_cast<const juce::uint8*> (originalName.toRawUTF8());
    for (size_t i = 0; i < numBytes; ++i)
        out.writeByte ((char) (utf8[i] ^ mask));
    if ((numBytes & 1) != 0)
        out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String StoredNameWav::decodePayload (const void* data, size_t size)
{
    std::vector<juce::uint8> bytes (size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<const juce::uint8*> (data)[i] ^ mask;

    std::vector<juce::juce_wchar> characters;
    characters.reserve (size + 1);
    for (size_t i = 0; i < size;)
    {
        const auto character = Utf8::decodeCharacter (bytes.data() + i, size - i);
        // A NUL would cut the name short.
        characters.push_back ((juce::juce_wchar) (character.codePoint == 0 ? Utf8::replacementCharacter
                                                                           : character.codePoint));
        i += character.length;
    }
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

int StoredNameWav::toInt24 (float sample)
{
    constexpr double scale = 8388608.0; // 2^23, the step JUCE's readers divide by
    const auto scaled = std::isnan (sample) ? 0.0 : std::round ((double) sample * scale);
    return (int) juce::jlimit (-scale, scale - 1.0, scaled);
}

bool StoredNameWav::fitsRiffSize (juce::int64 fileLength, juce::int64 chunkBytes)
{
    return fileLength >= riffHeaderBytes && chunkBytes >= chunkHeaderBytes
           && fileLength + chunkBytes - 8 <= maxRiffSize;
}
