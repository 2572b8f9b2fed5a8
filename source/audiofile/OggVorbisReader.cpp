/*
 * Decodes Ogg Vorbis through libvorbisfile, fed from a JUCE stream by three callbacks. Opening
 * runs in a fixed order: open, decode everything to get the length and the warning, then open
 * again so that reading begins at sample 0. Both the count and readSamples pull audio through
 * decodeNext, and position tracks where the decoder stands so that consecutive reads need no seek.
 */
#include "audiofile/OggVorbisReader.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const juce::String oggFormatName ("Ogg-Vorbis file");

// No encoder makes peaks this far above full scale of a recording (lossy
// coding overshoots clipped masters by a few dB); garbage that passes the
// page checksum decodes to noise far louder.
constexpr double implausiblePeak = 4.0; // +12 dBFS

// libvorbisfile reports each gap once and reads on; a stream that answers
// this many times in a row with a gap and no audio has nothing more to give.
constexpr int maxHolesInARow = 4096;

// Works like fread, so it returns whole items, not bytes: 10 bytes read with a size of 4 count as
// 2. A failed read gives 0.
size_t readFromStream (void* buffer, size_t size, size_t count, void* stream)
{
    if (size == 0)
        return 0;
    const auto wanted = (int) std::min (size * count, (size_t) INT_MAX);
    const auto got = static_cast<juce::InputStream*> (stream)->read (buffer, wanted);
    return got > 0 ? (size_t) got / size : 0;
}

// Works like fseek: 0 for success, -1 for failure. With SEEK_END, offset -100 in a stream of 1000
// bytes goes to 900.
int seekInStream (void* stream, ogg_int64_t offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (stream);
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += in->getPosition();
    else if (whence == SEEK_END)
        target += in->getTotalLength();
    return target >= 0 && in->setPosition (target) ? 0 : -1;
}

long tellInStream (void* stream) { return (long) static_cast<juce::InputStream*> (stream)->getPosition(); }

// Gain to decibels with one decimal: 8.0 gives 18.1.
juce::String decibels (double gain) { return juce::String (20.0 * std::log10 (gain), 1); }
} // namespace

OggVorbisReader::OggVorbisReader (juce::InputStream* stream)
    : juce::AudioFormatReader (stream, oggFormatName), file (std::make_unique<OggVorbis_File>())
{
}

// Runs before the base class deletes the stream, so libvorbisfile lets go of it while it still
// exists.
OggVorbisReader::~OggVorbisReader() { closeFile(); }

void OggVorbisReader::closeFile()
{
    // The flag keeps ov_clear to files that opened, and to once for each opening.
    if (fileOpen)
        ov_clear (file.get());
    fileOpen = false;
}

std::unique_ptr<OggVorbisReader> OggVorbisReader::open (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return nullptr;
    char magic[4] {};
    if (stream->read (magic, 4) != 4 || std::memcmp (magic, "OggS", 4) != 0)
        return nullptr;
    // The reader owns the stream from here on, so a failure below deletes both.
    std::unique_ptr<OggVorbisReader> reader (new OggVorbisReader (stream.release()));
    if (! reader->openAtStart() || ! reader->countAndCheck() || ! reader->openAtStart())
        return nullptr;
    return reader;
}

bool OggVorbisReader::openAtStart()
{
    closeFile();
    if (! input->setPosition (0))
        return false;
    // No close callback: ov_clear must leave the stream alone, as the reader owns it and opens it
    // a second time.
    const ov_callbacks callbacks { readFromStream, seekInStream, nullptr, tellInStream };
    if (ov_open_callbacks (input, file.get(), nullptr, 0, callbacks) != 0)
        return false;
    // Set before the format is checked, so that a refused file is still cleared.
    fileOpen = true;
    const auto* info = ov_info (file.get(), -1);
    if (info == nullptr || info->channels < 1 || info->rate < 1)
        return false;
    // Chained streams may change shape; the first link's is the track's.
    if (numChannels == 0)
    {
        numChannels = (unsigned int) info->channels;
        sampleRate = (double) info->rate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }
    position = 0;
    return true;
}

// The samples stay in libvorbisfile's own buffers, so pcm holds only until the next call. A call
// may give fewer than maxSamples, and decoding errors other than a gap end the stream just as its
// real end does.
int OggVorbisReader::decodeNext (float**& pcm, int maxSamples, int& channels, juce::int64& holes)
{
    for (int holesInARow = 0; holesInARow < maxHolesInARow; ++holesInARow)
    {
        int link = 0;
        const auto got = (int) ov_read_float (file.get(), &pcm, maxSamples, &link);
        if (got == OV_HOLE)
        {
            ++holes;
            continue;
        }
        const auto* info = ov_info (file.get(), link);
        // A chained link may have more or fewer channels than the track; the smaller count keeps
        // callers within both.
        channels = info != nullptr ? std::min (info->channels, (int) numChannels) : 0;
        return got > 0 && channels > 0 ? got : 0;
    }
    return 0;
}

bool OggVorbisReader::countAndCheck()
{
    // Negative when libvorbisfile cannot tell the total, in which case there is no claim to
    // compare.
    const auto claimed = (juce::int64) ov_pcm_total (file.get(), -1);
    juce::int64 length = 0, holes = 0;
    double peak = 0.0;
    float** pcm = nullptr;
    int channels = 0;
    while (const auto got = decodeNext (pcm, 4096, channels, holes))
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (pcm[c], got);
            peak = std::max ({ peak, (double) std::abs (range.getStart()), (double) std::abs (range.getEnd()) });
        }
        length += got;
    }
    // Only a stream without audio is refused; the findings below become a warning and the reader
    // still opens.
    if (length < 1)
        return false;
    lengthInSamples = length;

    juce::StringArray wrong;
    if (claimed >= 0 && claimed != length)
        wrong.add ("its last page claims " + juce::String (claimed) + " samples, but " + juce::String (length)
                   + " decode");
    if (holes > 0)
        wrong.add (juce::String (holes) + (holes == 1 ? " page is" : " pages are") + " missing or corrupt");
    if (peak > implausiblePeak)
        wrong.add ("it decodes to peaks of +" + decibels (peak) + " dBFS, which no encoder makes of a recording");
    if (! wrong.isEmpty())
        whatIsWrong = "is damaged: " + wrong.joinIntoString ("; ");
    return true;
}

bool OggVorbisReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    // A failed seek leaves -1, which skips the decoding below, gives silence and makes the next
    // read seek again.
    if (startSampleInFile != position && fileOpen)
        position = ov_pcm_seek (file.get(), startSampleInFile) == 0 ? startSampleInFile : -1;

    int done = 0;
    float** pcm = nullptr;
    int channels = 0;
    juce::int64 holes = 0; // counted when the reader opened
    while (done < numSamples && position >= 0 && fileOpen)
    {
        // Asks for no more than is still missing, so no decoded audio is left over and position
        // stays exact.
        const auto got = decodeNext (pcm, numSamples - done, channels, holes);
        if (got == 0)
            break;
        // Destinations beyond the link's channels repeat its last one, so mono fills both sides of
        // a stereo buffer.
        for (int c = 0; c < numDestChannels; ++c)
            if (auto* dest = reinterpret_cast<float*> (destChannels[c]))
                std::copy (pcm[std::min (c, channels - 1)], pcm[std::min (c, channels - 1)] + got,
                           dest + startOffsetInDestBuffer + done);
        done += got;
        position += got;
    }

    // Short only where decoding gave less than the count found.
    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr)
            juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer + done,
                                                numSamples - done);
    // A partly filled block counts as success, its rest being silent; false means nothing decoded.
    return done > 0 || numSamples == 0;
}
