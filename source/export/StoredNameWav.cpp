#include "StoredNameWav.h"

#include "export/ExclusiveFile.h"

#include "audiofile/CheckedInputStream.h"
#include "audiofile/ContainerCheck.h"
#include "audiofile/RiffChunks.h"
#include "audiofile/TrackDecoder.h"
#include "base/DisplayText.h"
#include "base/Utf8.h"

#include <cerrno>
#include <cmath>
#include <new>
#include <cstring>
#include <vector>

const juce::String StoredNameWav::stoppedReason { "cannot be written: the export was stopped" };

namespace
{
constexpr char chunkId[] = "qeln";
using RiffChunks::chunkHeaderBytes;
using RiffChunks::readRiffSize;
using RiffChunks::riffHeaderBytes;
constexpr juce::int64 maxRiffSize = 0xFFFFFFFFLL;

/** A write error as a phrase: the system's text with a lower-case start. */
juce::Result writeFailure (const juce::Result& status)
{
    const auto text = status.failed() ? status.getErrorMessage() : juce::String();
    if (text.isEmpty())
        return juce::Result::fail ("cannot be written");
    return juce::Result::fail ("cannot be written: " + text.substring (0, 1).toLowerCase() + text.substring (1));
}

/** The file's stream lent to JUCE's writer, which deletes the stream it is
    given: the file stays open for the chunks that follow the audio. */
class LentStream final : public juce::OutputStream
{
public:
    explicit LentStream (juce::OutputStream& s) : stream (s) {}
    void flush() override { stream.flush(); }
    bool setPosition (juce::int64 p) override { return stream.setPosition (p); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, size_t n) override { return stream.write (data, n); }

private:
    juce::OutputStream& stream;
};

/** Writes the source through the writer as 24-bit integers converted by
    toInt24, one block at a time, counting the samples beyond full scale.
    JUCE's own float conversion scales positive samples by 2^31 - 1 and so
    lowers every positive sample above -6 dBFS by one step: an export of a
    24-bit source would not null against it. */
bool writeInt24Samples (juce::AudioFormatWriter& writer, const StoredNameWav::BlockSource& source, int channels,
                        juce::int64 length, juce::int64& clipped, const std::atomic<bool>* stop)
{
    constexpr int blockSamples = 4096;
    juce::AudioBuffer<float> block (channels, blockSamples);
    std::vector<std::vector<int>> scratch ((size_t) channels, std::vector<int> (blockSamples));
    std::vector<const int*> pointers ((size_t) channels + 1, nullptr); // null-terminated, as JUCE expects
    for (int c = 0; c < channels; ++c)
        pointers[(size_t) c] = scratch[(size_t) c].data();

    for (juce::int64 start = 0; start < length; start += blockSamples)
    {
        if (stop != nullptr && stop->load())
            return false;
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

/** JUCE's 24-bit WAV writer on a stream that stays the caller's. */
std::unique_ptr<juce::AudioFormatWriter> makeWriter (juce::OutputStream& stream, int channels, double sampleRate)
{
    juce::WavAudioFormat wav;
    auto lent = std::make_unique<LentStream> (stream);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (lent.get(), sampleRate, (unsigned int) channels, StoredNameWav::bitsPerSample, {}, 0));
    if (writer != nullptr)
        lent.release(); // the writer's now
    return writer;
}

/** The RIFF size field of the file, read through its descriptor. */
std::optional<juce::uint32> riffSizeOf (ExclusiveFile& file)
{
    char header[12] = {};
    if (! file.readAt (0, header, sizeof (header)))
        return std::nullopt;
    juce::MemoryInputStream in (header, sizeof (header), false);
    return readRiffSize (in);
}

juce::Result writeAudio (const StoredNameWav::BlockSource& source, int channels, juce::int64 length, double sampleRate,
                         ExclusiveFile& file, juce::int64& clipped, const std::atomic<bool>* stop)
{
    auto writer = makeWriter (file, channels, sampleRate);
    if (writer == nullptr)
        return juce::Result::fail ("cannot be written");

    const auto wrote = writeInt24Samples (*writer, source, channels, length, clipped, stop);
    // Destroying the writer pads the data and rewrites the header; the file
    // keeps the first error of either.
    writer.reset();
    if (stop != nullptr && stop->load())
        return juce::Result::fail (StoredNameWav::stoppedReason);
    if (! wrote || file.getStatus().failed())
        return writeFailure (file.getStatus());
    const auto riffSize = riffSizeOf (file);
    if (! riffSize || (juce::int64) *riffSize != file.getSize() - 8)
        return juce::Result::fail ("cannot be written: the audio did not reach the file whole");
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
    bool taken = false;
    juce::String whyNot;
    auto created = ExclusiveFile::create (file, taken, whyNot);
    if (created == nullptr)
        return false;
    if (writeReservedWav (copyBlock, buffer.getNumChannels(), buffer.getNumSamples(), sampleRate, *created, originalName)
            .ok)
        return true;
    file.deleteFile();
    return false;
}

StoredNameWav::WriteOutcome StoredNameWav::writeReservedWav (const BlockSource& source, int numChannels,
                                                             juce::int64 length, double sampleRate,
                                                             ExclusiveFile& file, const juce::String& originalName,
                                                             juce::int64 storedNameBytes,
                                                             const std::atomic<bool>* stop)
{
    WriteOutcome outcome;
    if (! (sampleRate > 0.0) || numChannels < 1 || length < 0)
    {
        outcome.whyNot = "cannot be written";
        return outcome;
    }

    auto result = juce::Result::ok();
    try
    {
        result = writeAudio (source, numChannels, length, sampleRate, file, outcome.clippedSamples, stop);
        if (result.wasOk())
            result = appendChunks (file, originalName, storedNameBytes);
    }
    catch (const std::bad_alloc&)
    {
        result = juce::Result::fail ("cannot be written: not enough memory");
    }

    outcome.ok = result.wasOk();
    if (! outcome.ok)
        outcome.whyNot = result.getErrorMessage();
    return outcome;
}

juce::int64 StoredNameWav::fileBytes (int numChannels, juce::int64 length, double sampleRate,
                                      juce::int64 storedNameBytes)
{
    // The header as the writer makes it for these settings, measured.
    juce::MemoryOutputStream header;
    if (makeWriter (header, numChannels, sampleRate) == nullptr)
        return -1;
    const auto dataBytes = length * numChannels * (bitsPerSample / 8);
    return (juce::int64) header.getDataSize() + dataBytes + (dataBytes & 1) + storedNameBytes;
}

juce::int64 StoredNameWav::chunkBytes (const juce::String& originalName)
{
    const auto n = (juce::int64) originalName.getNumBytesAsUTF8();
    return chunkHeaderBytes + n + (n & 1);
}

bool StoredNameWav::appendStoredName (const juce::File& file, const juce::String& originalName)
{
    juce::String whyNot;
    auto opened = ExclusiveFile::openExisting (file, whyNot);
    return opened != nullptr && appendChunks (*opened, originalName, 0).wasOk();
}

juce::Result StoredNameWav::appendChunks (ExclusiveFile& file, const juce::String& originalName,
                                          juce::int64 storedNameBytes)
{
    auto chunk = makeChunk (originalName);
    if (chunk.isEmpty())
        return juce::Result::fail ("cannot be written: the name is too long to store");
    const auto padding = storedNameBytes - (juce::int64) chunk.getSize() - junkHeaderBytes;
    if (padding >= 0)
        chunk.append (makeJunkChunk (padding).getData(), (size_t) (padding + junkHeaderBytes));

    const auto length = file.getSize();
    const auto riffSize = riffSizeOf (file);
    // Anything else (RF64, a truncated or half-written file) would be
    // damaged by a 32-bit size rewrite.
    if (! riffSize || (juce::int64) *riffSize != length - 8)
        return juce::Result::fail ("cannot be written: the audio did not reach the file whole");

    const auto bytes = (juce::int64) chunk.getSize();
    if (! fitsRiffSize (length, bytes))
        return juce::Result::fail ("cannot be written: too long for a WAV file");

    const auto newLength = length + bytes;
    const auto ok = file.setPosition (length) && file.write (chunk.getData(), chunk.getSize()) && file.setPosition (4)
                    && file.writeInt ((int) (juce::uint32) (newLength - 8));
    if (! ok || file.getStatus().failed())
        return writeFailure (file.getStatus());

    // Read back: the file itself must show the new length and hold the chunk.
    juce::MemoryBlock stored (chunk.getSize());
    const auto newSize = riffSizeOf (file);
    if (file.getSize() != newLength || ! newSize || (juce::int64) *newSize != newLength - 8
        || ! file.readAt (length, stored.getData(), stored.getSize()) || stored != chunk)
        return writeFailure (file.getStatus());
    return juce::Result::ok();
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
        // JUCE's readers would allocate whatever such a file's chunks claim.
        juce::FileInputStream in (file);
        if (in.openedOk() && ContainerCheck::whyUnsafe (in).isNotEmpty())
            return {};
    }
    // A read that fails ends the stream: JUCE's FLAC reader would wait for more for ever.
    auto stream = CheckedInputStream::open (file);
    if (stream == nullptr)
        return {};
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (std::move (stream)));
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
