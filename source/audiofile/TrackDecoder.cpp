#include "audiofile/TrackDecoder.h"

#include "analysis/VectorKernels.h"
#include "audiofile/CheckedInputStream.h"
#include "audiofile/ContainerCheck.h"
#include "audiofile/Float64WavReader.h"
#include "audiofile/Id3v2Tag.h"
#include "audiofile/Mpg123Reader.h"
#include "audiofile/OggVorbisReader.h"
#include "audiofile/WavLayout.h"
#include "base/AvailableMemory.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <sys/stat.h>

namespace
{
// A compressed file cannot plausibly decode to more than this many samples per
// byte (silence in FLAC is the extreme case); a header claiming more is corrupt.
constexpr juce::int64 maxDecodedSamplesPerByte = 4096;

// A first allocation for the whole track; beyond it the buffer grows as audio
// really decodes. About 43 minutes of stereo at 48 kHz (1 GB).
constexpr juce::int64 initialCapacity = 1 << 27;

const juce::String cannotDecode ("cannot be decoded as audio");
const juce::String notARegularFile ("is not a regular file");
const juce::String notEnoughMemory ("cannot be loaded: not enough memory");

bool isUncompressedPcm (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    return name.startsWithIgnoreCase ("WAV") || name.startsWithIgnoreCase ("AIFF");
}

bool claimsMoreThanFileHolds (const juce::AudioFormatReader& reader, juce::int64 fileSize)
{
    const auto frames = reader.lengthInSamples;
    const auto channels = (juce::int64) reader.numChannels;
    if (isUncompressedPcm (reader))
    {
        const auto bytesPerFrame = channels * std::max (1, (int) reader.bitsPerSample / 8);
        return frames > fileSize / bytesPerFrame;
    }
    return frames > (fileSize * maxDecodedSamplesPerByte) / channels;
}

/** Where a FLAC stream's STREAMINFO holds its total sample count, after an
    optional ID3v2 tag, and the count it claims. */
struct FlacLengthField
{
    juce::int64 offset = 0; // of the 8 bytes: rate, channels, bits, then 36 bits of length
    juce::uint8 bytes[8] {};
    juce::int64 claimedLength() const
    {
        return ((juce::int64) (bytes[3] & 0x0F) << 32) | ((juce::int64) bytes[4] << 24) | ((juce::int64) bytes[5] << 16)
               | ((juce::int64) bytes[6] << 8) | (juce::int64) bytes[7];
    }
};

std::optional<FlacLengthField> findFlacLengthField (juce::InputStream& in)
{
    const auto start = Id3v2Tag::totalBytes (in);
    juce::uint8 marker[8] {};
    if (! in.setPosition (start) || in.read (marker, 8) != 8 || std::memcmp (marker, "fLaC", 4) != 0
        || (marker[4] & 0x7F) != 0) // the first block must be STREAMINFO
        return {};
    FlacLengthField field;
    field.offset = start + 8 + 10;
    if (! in.setPosition (field.offset) || in.read (field.bytes, 8) != 8)
        return {};
    return field;
}

/** The patches that make a FLAC stream's length read as unknown, so that
    JUCE's reader counts the samples that really decode instead of trusting
    the header. */
std::vector<PatchedInputStream::Patch> flacLengthRepairs (const FlacLengthField& field)
{
    const auto b = field.bytes;
    const auto low = (juce::uint32) b[0] | ((juce::uint32) b[1] << 8) | ((juce::uint32) b[2] << 16)
                     | ((juce::uint32) (b[3] & 0xF0) << 24);
    return { { field.offset, low }, { field.offset + 4, 0 } };
}

/** The file as a stream, with a WAV file's header read as ffmpeg and sox
    read it (unknown RIFF sizes as "to the end of the file", so that WAV files
    streamed through a pipe open; see WavLayout::repairs), and a FLAC
    stream's length left for the decoder to count; ending at a failed read
    (CheckedInputStream). Checked by ContainerCheck before. */
std::unique_ptr<juce::InputStream> openStream (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return nullptr;
    std::vector<PatchedInputStream::Patch> repairs;
    if (const auto flac = findFlacLengthField (*stream))
        repairs = flacLengthRepairs (*flac);
    else if (const auto layout = WavLayout::read (*stream))
        repairs = layout->repairs();
    stream->setPosition (0);
    if (repairs.empty())
        return std::make_unique<CheckedInputStream> (std::move (stream));
    return std::make_unique<CheckedInputStream> (std::make_unique<PatchedInputStream> (std::move (stream), repairs));
}

/** The sample count a FLAC file's header claims, 0 when unknown or no FLAC. */
juce::int64 flacClaimedLength (const juce::File& file)
{
    juce::FileInputStream in (file);
    const auto field = in.openedOk() ? findFlacLengthField (in) : std::nullopt;
    return field ? field->claimedLength() : 0;
}

/** The formats to try: those claiming the file's extension first, then every
    other, each judging the content. */
std::vector<juce::AudioFormat*> formatsToTry (juce::AudioFormatManager& formatManager, const juce::File& file)
{
    std::vector<juce::AudioFormat*> byExtension, others;
    for (auto* format : formatManager)
        (format->canHandleFile (file) ? byExtension : others).push_back (format);
    byExtension.insert (byExtension.end(), others.begin(), others.end());
    return byExtension;
}

/** Whether the file starts like an MP3 stream: a frame sync, perhaps after an
    ID3v2 tag. libmpg123 would find a frame sync by chance in other files, so
    only these, and files named .mp3 that no other format takes, reach it. */
bool startsLikeMp3 (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::uint8 b[2] {};
    return in.openedOk() && in.setPosition (Id3v2Tag::totalBytes (in)) && in.read (b, 2) == 2 && b[0] == 0xFF
           && (b[1] & 0xE0) == 0xE0;
}

/** A reader for a 64-bit float WAV file, which JUCE's own refuses. */
std::unique_ptr<juce::AudioFormatReader> float64Reader (const juce::File& file)
{
    auto stream = openStream (file);
    const auto layout = stream != nullptr ? WavLayout::read (*stream) : std::nullopt;
    if (! layout || ! Float64WavReader::canRead (*layout))
        return nullptr;
    return std::make_unique<Float64WavReader> (stream.release(), *layout);
}

/** A reader, and what a track decoded from it should warn of. */
struct OpenedReader
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String warning;
};

OpenedReader mp3Reader (const juce::File& file)
{
    auto reader = Mpg123Reader::open (CheckedInputStream::open (file));
    if (reader == nullptr)
        return {};
    const auto warning = reader->encoderDelayKnown()
                             ? juce::String()
                             : "records no encoder delay (no LAME or Xing header): its audio may start late and end "
                               "with added silence";
    return { std::move (reader), warning };
}

OpenedReader openReader (juce::AudioFormatManager& formatManager, const juce::File& file)
{
    // JUCE's reader believes an Ogg stream's last page for its length.
    if (auto ogg = OggVorbisReader::open (openStream (file)))
    {
        const auto warning = ogg->warning();
        return { std::move (ogg), warning };
    }
    const auto looksLikeMp3 = startsLikeMp3 (file);
    if (looksLikeMp3)
        if (auto mp3 = mp3Reader (file); mp3.reader != nullptr)
            return mp3;
    for (auto* format : formatsToTry (formatManager, file))
    {
        auto stream = openStream (file);
        if (stream == nullptr)
            return {};
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));
        if (reader != nullptr)
            return { std::move (reader), {} };
    }
    if (! looksLikeMp3 && file.hasFileExtension ("mp3"))
        if (auto mp3 = mp3Reader (file); mp3.reader != nullptr)
            return mp3;
    return { float64Reader (file), {} };
}

/** Why no reader took the file: a WAV sample format we name, or the plain refusal. */
juce::String whyNoReader (const juce::File& file)
{
    // A file that cannot be read says so, not that it holds no audio.
    if (auto checked = CheckedInputStream::open (file))
    {
        juce::HeapBlock<char> head (65536);
        checked->read (head, 65536);
        if (checked->failure().isNotEmpty())
            return checked->failure();
    }
    juce::FileInputStream in (file);
    const auto layout = in.openedOk() ? WavLayout::read (in) : std::nullopt;
    if (layout && layout->bitsPerSample > 32)
        return "holds " + juce::String (layout->bitsPerSample) + "-bit " + (layout->floatingPoint ? "float" : "integer")
               + " samples, which cannot be decoded";
    return cannotDecode;
}

/** Why a reader's audio cannot become a track, or empty when it can. */
juce::String checkReader (const juce::AudioFormatReader& reader, juce::int64 fileSize, juce::int64 maxLength)
{
    const auto rate = reader.sampleRate;
    if (reader.numChannels < 1 || reader.lengthInSamples < 1)
        return "holds no audio";
    // JUCE's readers read no frame at all of files this wide, and for ever.
    if (reader.numChannels > (unsigned int) TrackDecoder::maxChannels)
        return "has " + juce::String (reader.numChannels) + " channels; at most "
               + juce::String (TrackDecoder::maxChannels) + " load (the first two are heard)";
    if (rate >= 1.0 && rate < TrackDecoder::minSampleRate)
        return "has a sample rate of " + juce::String ((juce::int64) rate) + " Hz; the lowest that loads is "
               + juce::String ((juce::int64) TrackDecoder::minSampleRate) + " Hz";
    if (! (rate >= TrackDecoder::minSampleRate && rate <= TrackDecoder::maxSampleRate))
        return "is damaged: its sample rate is impossible";
    if (reader.lengthInSamples > maxLength)
        return "is too long: more than 2^31 samples";
    if (claimsMoreThanFileHolds (reader, fileSize))
        return "is damaged: its header claims more audio than the file holds";
    return {};
}

/** The file's reader, when it holds a usable track of at most maxLength
    samples; else no reader, with the reason in whyNot. */
OpenedReader openCheckedReader (juce::AudioFormatManager& formatManager, const juce::File& file,
                                juce::String& whyNot, juce::int64 maxLength)
{
    whyNot = cannotDecode;
    if (! TrackDecoder::isRegularFile (file))
    {
        whyNot = file.exists() ? notARegularFile : juce::String ("no such file");
        return {};
    }
    // Said as it is: nothing in it is a copy or an export that failed, not a
    // file of the wrong kind.
    if (file.getSize() == 0)
    {
        whyNot = "is empty (0 bytes)";
        return {};
    }

    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return {};
        // JUCE's readers would allocate what such a file's chunks claim.
        whyNot = ContainerCheck::whyUnsafe (in);
        if (whyNot.isNotEmpty())
            return {};
        whyNot = cannotDecode;
    }

    auto opened = openReader (formatManager, file);
    if (opened.reader == nullptr)
    {
        whyNot = whyNoReader (file);
        return {};
    }
    whyNot = checkReader (*opened.reader, file.getSize(), maxLength);
    if (whyNot.isNotEmpty())
        return {};
    return opened;
}

/** Grows audio to hold at least needed samples, by half again, up to limit. */
void growFor (juce::AudioBuffer<float>& audio, juce::int64 needed, juce::int64 limit)
{
    if (needed <= audio.getNumSamples())
        return;
    const auto grown = std::max (needed, (juce::int64) audio.getNumSamples() * 3 / 2);
    audio.setSize (audio.getNumChannels(), (int) std::min (grown, limit), true, false, false);
}

/** Reads the reader's audio, at most two channels, in bounded chunks up to
    its length. No allocation is sized by a header alone: a length that lies
    costs nothing beyond the chunks that really decode. */
bool readToEnd (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& audio, juce::String& whyNot,
                const TrackDecoder::Poll& poll)
{
    const auto channels = std::min ((int) reader.numChannels, 2);
    const auto limit = std::min (reader.lengthInSamples, TrackDecoder::maxSampleCount);
    constexpr int chunk = 65536;
    juce::int64 length = 0;
    try
    {
        audio.setSize (channels, (int) std::min ({ reader.lengthInSamples, limit, initialCapacity }));
        float* pointers[2] {};
        while (length < limit)
        {
            if (poll && ! poll ((double) length / (double) limit))
            {
                audio.setSize (0, 0);
                whyNot = TrackDecoder::cancelledReason;
                return false;
            }
            const auto n = (int) std::min ((juce::int64) chunk, limit - length);
            growFor (audio, length + n, reader.lengthInSamples);
            for (int c = 0; c < channels; ++c)
                pointers[c] = audio.getWritePointer (c, (int) length);
            const auto read = reader.read (pointers, channels, length, n);
            // A failed read ends the stream early; the silence after it is no audio.
            whyNot = TrackDecoder::whyReadFailed (reader);
            if (whyNot.isNotEmpty())
            {
                audio.setSize (0, 0);
                return false;
            }
            if (! read)
                break;
            length += n;
        }
        // Keeps the allocation unless much of it went unused.
        const auto unused = audio.getNumSamples() - length;
        audio.setSize (channels, (int) length, true, false, unused < length / 4);
    }
    catch (const std::bad_alloc&)
    {
        audio.setSize (0, 0);
        whyNot = notEnoughMemory;
        return false;
    }
    if (length < 1)
    {
        whyNot = "holds no audio";
        return false;
    }
    return true;
}
} // namespace

namespace TrackDecoder
{
std::optional<DecodedAudio> decodeFile (juce::AudioFormatManager& formatManager, const juce::File& file)
{
    juce::String ignored;
    return decodeFile (formatManager, file, ignored);
}

std::optional<DecodedAudio> decodeFile (juce::AudioFormatManager& formatManager, const juce::File& file,
                                        juce::String& whyNot, const Poll& poll)
{
    const auto sizeWhenOpened = file.getSize();
    auto opened = openCheckedReader (formatManager, file, whyNot, maxSampleCount);
    const auto& reader = opened.reader;
    if (reader == nullptr)
        return std::nullopt;

    const auto channels = (juce::int64) std::min ((int) reader->numChannels, 2);
    whyNot = whyNotInMemory ("cannot be loaded", reader->lengthInSamples * channels * (juce::int64) sizeof (float));
    if (whyNot.isNotEmpty())
        return std::nullopt;

    DecodedAudio decoded;
    decoded.sampleRate = reader->sampleRate;
    decoded.formatName = reader->getFormatName();
    if (! readToEnd (*reader, decoded.buffer, whyNot, poll))
        return std::nullopt;
    // A reader pads what it cannot read with silence.
    whyNot = whyChangedWhileRead (file, sizeWhenOpened);
    if (whyNot.isNotEmpty())
        return std::nullopt;
    const auto nonFinite = countNonFiniteSamples (decoded.buffer, decoded.buffer.getNumSamples());
    if (nonFinite > 0)
    {
        whyNot = nonFiniteRefusal (nonFinite);
        return std::nullopt;
    }
    decoded.warning = opened.warning;

    if (const auto lengthWarning = whyLengthDiffers (file, decoded.buffer.getNumSamples()); lengthWarning.isNotEmpty())
        decoded.warning = lengthWarning;
    whyNot.clear();
    return decoded;
}

juce::String whyLengthDiffers (const juce::File& file, juce::int64 decodedLength)
{
    const auto claimed = flacClaimedLength (file);
    if (claimed > 0 && claimed != decodedLength)
        return "is damaged: its header claims " + juce::String (claimed) + " samples, but " + juce::String (decodedLength)
               + " decode";
    return {};
}

juce::String whyReadFailed (const juce::AudioFormatReader& reader)
{
    const auto* checked = dynamic_cast<const CheckedInputStream*> (reader.input);
    return checked != nullptr ? checked->failure() : juce::String();
}

bool isRegularFile (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    // A FIFO or device would block or never end; a symbolic link counts as what it points to.
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

juce::int64 countNonFiniteSamples (const juce::AudioBuffer<float>& buffer, int count)
{
    juce::int64 found = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);
        // Nearly every track has none: a quick look first, counted only when found.
        if (VectorKernels::anyNonFinite (samples, count))
            found += std::count_if (samples, samples + count, [] (float x) { return ! std::isfinite (x); });
    }
    return found;
}

juce::String nonFiniteRefusal (juce::int64 count)
{
    return "is damaged: " + juce::String (count) + (count == 1 ? " sample is" : " samples are")
           + " NaN, infinite or beyond the range of 32-bit float";
}

juce::String whyChangedWhileRead (const juce::File& file, juce::int64 sizeWhenOpened)
{
    const auto size = file.getSize();
    if (size >= sizeWhenOpened)
        return {};
    return "changed while it was read: it shrank from " + juce::String (sizeWhenOpened) + " to " + juce::String (size)
           + " bytes";
}

juce::String whyNotInMemory (const juce::String& whatRunsOut, juce::int64 needed)
{
    const auto available = AvailableMemory::bytes();
    if (needed <= available)
        return {};
    return whatRunsOut + ": not enough memory (" + AvailableMemory::describe (needed) + " needed, "
           + AvailableMemory::describe (available) + " available)";
}

std::unique_ptr<juce::AudioFormatReader> openTrackReader (juce::AudioFormatManager& formatManager,
                                                          const juce::File& file, juce::String& whyNot)
{
    juce::String ignored;
    return openTrackReader (formatManager, file, whyNot, ignored);
}

std::unique_ptr<juce::AudioFormatReader> openTrackReader (juce::AudioFormatManager& formatManager,
                                                          const juce::File& file, juce::String& whyNot,
                                                          juce::String& warning)
{
    auto opened = openCheckedReader (formatManager, file, whyNot, std::numeric_limits<juce::int64>::max());
    warning = opened.warning;
    return std::move (opened.reader);
}
} // namespace TrackDecoder
