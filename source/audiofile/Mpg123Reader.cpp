#include "audiofile/Mpg123Reader.h"

#include <mpg123.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace
{
const juce::String mp3FormatName ("MP3 file");

// Samples per channel one decode call asks for: one MPEG-1 layer III frame.
constexpr size_t scratchFramesWanted = 1152;

// mpg123 resyncs past a damaged frame by itself; a stream that answers this
// many reads in a row without audio has nothing more to give.
constexpr int maxEmptyReadsInARow = 4096;

mpg123_ssize_t readFromStream (void* stream, void* buffer, size_t bytes)
{
    const auto wanted = (int) std::min (bytes, (size_t) INT_MAX);
    return static_cast<juce::InputStream*> (stream)->read (buffer, wanted);
}

off_t seekInStream (void* stream, off_t offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (stream);
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += in->getPosition();
    else if (whence == SEEK_END)
    {
        const auto total = in->getTotalLength();
        if (total < 0)
            return -1;
        target += total;
    }
    if (target < 0 || ! in->setPosition (target))
        return -1;
    return (off_t) in->getPosition();
}

/** Float output at any rate mpg123 knows, in channels channels (0: one or two). */
void allowFloatFormats (mpg123_handle* handle, long onlyRate, int channels)
{
    mpg123_format_none (handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates (&rates, &count);
    for (size_t i = 0; i < count; ++i)
        if (onlyRate == 0 || rates[i] == onlyRate)
            mpg123_format (handle, rates[i], channels, MPG123_ENC_FLOAT_32);
}
} // namespace

Mpg123Reader::Mpg123Reader (juce::InputStream* stream) : juce::AudioFormatReader (stream, mp3FormatName) {}

Mpg123Reader::~Mpg123Reader()
{
    if (handle != nullptr)
    {
        mpg123_close (handle);
        mpg123_delete (handle);
    }
}

std::unique_ptr<Mpg123Reader> Mpg123Reader::open (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return nullptr;
    std::unique_ptr<Mpg123Reader> reader (new Mpg123Reader (stream.release()));
    if (! reader->start())
        return nullptr;
    return reader;
}

bool Mpg123Reader::start()
{
    handle = mpg123_new (nullptr, nullptr);
    if (handle == nullptr)
        return false;
    // Quiet: mpg123 would otherwise print every damaged frame on stderr. Tags
    // are skipped unread, so a huge one costs no memory.
    mpg123_param (handle, MPG123_FLAGS, MPG123_GAPLESS | MPG123_FORCE_FLOAT | MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
    if (mpg123_replace_reader_handle (handle, readFromStream, seekInStream, nullptr) != MPG123_OK || ! openAtStart())
        return false;

    long delay = -1;
    double ignored = 0.0;
    delayKnown = mpg123_getstate (handle, MPG123_ENC_DELAY, &delay, &ignored) == MPG123_OK && delay >= 0;

    // The length is what decodes, so the stream is decoded once to count it.
    // mpg123's own count (mpg123_scan) would do without decoding, but on a
    // stream shorter than its header claims it turns gapless decoding off,
    // and the audio would start late by the encoder and decoder delays.
    juce::int64 length = 0;
    scratch.resize (scratchFramesWanted * numChannels);
    while (decodeMore())
        length += (juce::int64) scratchFrames;
    mpg123_close (handle);
    if (length < 1 || ! openAtStart())
        return false;
    lengthInSamples = length;
    return true;
}

bool Mpg123Reader::openAtStart()
{
    if (! input->setPosition (0) || mpg123_open_handle (handle, input) != MPG123_OK)
        return false;
    const auto opened = numChannels > 0;
    if (! opened)
        allowFloatFormats (handle, 0, MPG123_MONO | MPG123_STEREO);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || channels < 1 || channels > 2
        || encoding != MPG123_ENC_FLOAT_32)
        return false;
    position = 0;
    scratchFrames = scratchUsed = 0;
    if (opened)
        return (double) rate == sampleRate && (unsigned int) channels == numChannels;
    // One format for the whole stream: frames in another channel count are
    // mixed or copied to it by mpg123 rather than changing the track's shape.
    allowFloatFormats (handle, rate, channels);
    sampleRate = (double) rate;
    numChannels = (unsigned int) channels;
    bitsPerSample = 32;
    usesFloatingPointData = true;
    return true;
}

bool Mpg123Reader::decodeMore()
{
    scratchFrames = scratchUsed = 0;
    for (int emptyReads = 0; emptyReads < maxEmptyReadsInARow; ++emptyReads)
    {
        size_t bytes = 0;
        const auto result = mpg123_read (handle, scratch.data(), scratch.size() * sizeof (float), &bytes);
        scratchFrames = bytes / (sizeof (float) * numChannels);
        if (scratchFrames > 0)
            return true;
        if (result == MPG123_DONE)
            return false;
    }
    return false;
}

bool Mpg123Reader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    if (startSampleInFile != position)
    {
        scratchFrames = scratchUsed = 0;
        position = (juce::int64) mpg123_seek (handle, (off_t) startSampleInFile, SEEK_SET);
        if (position != startSampleInFile)
            position = -1; // seeks again next time
    }

    int done = 0;
    while (done < numSamples && position >= 0)
    {
        if (scratchUsed == scratchFrames && ! decodeMore())
            break;
        const auto n = (int) std::min ((size_t) (numSamples - done), scratchFrames - scratchUsed);
        for (int c = 0; c < numDestChannels; ++c)
        {
            auto* dest = reinterpret_cast<float*> (destChannels[c]);
            if (dest == nullptr)
                continue;
            const auto from = (size_t) std::min (c, (int) numChannels - 1);
            const auto* src = scratch.data() + scratchUsed * numChannels + from;
            dest += startOffsetInDestBuffer + done;
            for (int i = 0; i < n; ++i)
                dest[i] = src[(size_t) i * numChannels];
        }
        scratchUsed += (size_t) n;
        done += n;
        position += n;
    }

    // Short only where decoding gave less than the scan counted.
    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr)
            juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer + done,
                                                numSamples - done);
    return done > 0 || numSamples == 0;
}
