#include "TrackDecoder.h"

#include "Float64WavReader.h"
#include "LameGaplessInfo.h"
#include "WavLayout.h"

#include <cmath>
#include <limits>
#include <new>

namespace
{
constexpr juce::int64 maxSampleCount = std::numeric_limits<int>::max();

// A compressed file cannot plausibly decode to more than this many samples per
// byte (silence in FLAC is the extreme case); a header claiming more is corrupt.
constexpr juce::int64 maxDecodedSamplesPerByte = 4096;

// JUCE's MP3 decoder starts its output this many samples after the encoder's
// first one (the synthesis filterbank's delay), on top of the encoder delay.
constexpr int juceMp3DecoderDelay = 529;

const juce::String cannotDecode ("cannot be decoded as audio");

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

/** The file as a stream, with unknown RIFF sizes read as "to the end of the
    file" so that WAV files streamed through a pipe open. */
std::unique_ptr<juce::InputStream> openStream (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return nullptr;
    const auto layout = WavLayout::read (*stream);
    stream->setPosition (0);
    if (! layout || layout->sizeRepairs().empty())
        return stream;
    return std::make_unique<PatchedInputStream> (std::move (stream), layout->sizeRepairs());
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

/** JUCE's MP3 reader takes anything with a frame sync somewhere in it, and
    scans far for one. A file not named .mp3 is offered to it only when it
    starts like an MP3 file. */
bool startsLikeMp3 (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::uint8 b[3] {};
    if (! in.openedOk() || in.read (b, 3) != 3)
        return false;
    return (b[0] == 'I' && b[1] == 'D' && b[2] == '3') || (b[0] == 0xFF && (b[1] & 0xE0) == 0xE0);
}

const juce::String juceMp3FormatName ("MP3 file");

bool isJuceMp3Reader (const juce::AudioFormatReader& reader) { return reader.getFormatName() == juceMp3FormatName; }

/** JUCE's MP3 output trimmed of the encoder delay and padding, when the file
    records them; otherwise the reader as it is. */
std::unique_ptr<juce::AudioFormatReader> withoutEncoderGaps (std::unique_ptr<juce::AudioFormatReader> reader,
                                                             const juce::File& file)
{
    juce::FileInputStream in (file);
    const auto info = in.openedOk() ? LameGaplessInfo::read (in) : std::nullopt;
    if (! info)
        return reader;
    const auto start = (juce::int64) info->encoderDelay + juceMp3DecoderDelay;
    const auto length = std::min (info->sourceLength(), reader->lengthInSamples - start);
    if (length < 1)
        return reader;
    return std::make_unique<juce::AudioSubsectionReader> (reader.release(), start, length, true);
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

std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formatManager, const juce::File& file)
{
    const auto mayBeMp3 = file.hasFileExtension ("mp3") || startsLikeMp3 (file);
    for (auto* format : formatsToTry (formatManager, file))
    {
        if (format->getFormatName() == juceMp3FormatName && ! mayBeMp3)
            continue;
        auto stream = openStream (file);
        if (stream == nullptr)
            return nullptr;
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));
        if (reader == nullptr)
            continue;
        if (isJuceMp3Reader (*reader))
            return withoutEncoderGaps (std::move (reader), file);
        return reader;
    }
    return float64Reader (file);
}

/** Why no reader took the file: a WAV sample format we name, or the plain refusal. */
juce::String whyNoReader (const juce::File& file)
{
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
    samples; else nothing, with the reason in whyNot. */
std::unique_ptr<juce::AudioFormatReader> openCheckedReader (juce::AudioFormatManager& formatManager,
                                                            const juce::File& file, juce::String& whyNot,
                                                            juce::int64 maxLength)
{
    whyNot = cannotDecode;
    if (! file.existsAsFile())
        return nullptr;

    auto reader = openReader (formatManager, file);
    if (reader == nullptr)
    {
        whyNot = whyNoReader (file);
        return nullptr;
    }
    whyNot = checkReader (*reader, file.getSize(), maxLength);
    if (whyNot.isNotEmpty())
        return nullptr;
    return reader;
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
                                        juce::String& whyNot)
{
    const auto reader = openCheckedReader (formatManager, file, whyNot, maxSampleCount);
    if (reader == nullptr)
        return std::nullopt;

    DecodedAudio decoded;
    decoded.sampleRate = reader->sampleRate;
    decoded.formatName = reader->getFormatName();
    const auto length = (int) reader->lengthInSamples;
    try
    {
        decoded.buffer.setSize (std::min ((int) reader->numChannels, 2), length);
    }
    catch (const std::bad_alloc&)
    {
        whyNot = "is too large to load into memory";
        return std::nullopt;
    }

    reader->read (&decoded.buffer, 0, length, 0, true, true);
    zeroNonFiniteSamples (decoded.buffer);
    return decoded;
}

void zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

std::unique_ptr<juce::AudioFormatReader> openTrackReader (juce::AudioFormatManager& formatManager,
                                                          const juce::File& file, juce::String& whyNot)
{
    return openCheckedReader (formatManager, file, whyNot, std::numeric_limits<juce::int64>::max());
}
} // namespace TrackDecoder
