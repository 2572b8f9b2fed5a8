/*
 * Makes test signals, carries them to and from audio files, and compares the results. On the float
 * path makeSine fills a buffer through makeBuffer and writeAudioFile encodes it with a JUCE
 * writer; two buffers can then be compared by bits, by largest difference or by the lag between
 * them. The integer path, writeInt24Wav and readInt24Wav, scales by 256 on the way out and back,
 * so 24-bit values return unchanged. Failures come back as false or an empty result.
 */
#include "AudioFixtures.h"

#include <cmath>
#include <cstring>

namespace fixtures
{
TempFolder::TempFolder()
    // Several checkouts run their tests at once on one machine: a random
    // name keeps one run from deleting another's files.
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("quillane-test-" + juce::String::toHexString (juce::Random().nextInt64())
                                                + juce::String::toHexString (juce::Time::getHighResolutionTicks()),
                                            "", false))
{
    folder.createDirectory();
}

TempFolder::~TempFolder() { folder.deleteRecursively(); }

juce::AudioBuffer<float> makeBuffer (int channels, int length, const std::function<float (int, int)>& f)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, f (c, i));
    return buffer;
}

juce::AudioBuffer<float> makeSine (int channels, int length, double rate, double frequency, double amplitude,
                                   double phase)
{
    return makeBuffer (channels, length, [=] (int, int i) {
        // Worked out in double and rounded to float once. At rate 48000 and frequency 12000 with
        // phase 0, each sample advances a quarter turn: 0, amplitude, about 0, -amplitude.
        return (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate + phase));
    });
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate,
                     const juce::String& format, int bitsPerSample, const juce::StringPairArray& metadata)
{
    std::unique_ptr<juce::AudioFormat> audioFormat;
    if (format == "WAV")
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    else if (format == "AIFF")
        audioFormat = std::make_unique<juce::AiffAudioFormat>();
    else if (format == "FLAC")
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else if (format == "Ogg")
        audioFormat = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        return false;

    // JUCE's output stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
        return false;

    // 32-bit WAV is written as float samples by JUCE's WAV writer.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        audioFormat->createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), bitsPerSample,
                                      metadata, format == "Ogg" ? 5 : 0));
    if (writer == nullptr)
        return false;
    stream.release(); // now owned by the writer
    // The writer is destroyed on return, which completes the file; read it back only after that.
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    // Compares bits, not values: 0.0 and -0.0 differ, and two NaNs with the same bits match.
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 1.0e9f;
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

int bestLag (const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& decoded, int maxLag, int count)
{
    const auto n = count > 0 ? std::min (count, source.getNumSamples()) : source.getNumSamples();
    int best = 0;
    double bestSum = -1e300;
    const auto* s = source.getReadPointer (0);
    const auto* d = decoded.getReadPointer (0);
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        // Starts where i + lag reaches 0: for lag -3, s[3] meets d[0]. A single click at sample 10
        // of the source and 15 of the decoded buffer gives a non-zero sum only at lag 5, which is
        // returned.
        for (int i = std::max (0, -lag); i < n && i + lag < decoded.getNumSamples(); ++i)
            sum += (double) s[i] * (double) d[i + lag];
        // Strictly greater, so among equal sums the lowest lag wins; for silence that is -maxLag.
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

bool writeInt24Wav (const juce::File& file, const std::vector<std::vector<int>>& channels, double rate)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen() || channels.empty())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) channels.size(), 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // now owned by the writer

    // JUCE's integer path takes 32-bit samples and keeps their top 24 bits.
    std::vector<std::vector<int>> leftJustified;
    std::vector<const int*> pointers;
    for (const auto& channel : channels)
    {
        leftJustified.emplace_back();
        // Moves the value into the top 24 bits: -1 becomes -256 and 8388607 becomes 2147483392. An
        // input of 8388608 would overflow int.
        for (auto v : channel)
            leftJustified.back().push_back (v * 256);
    }
    // Pointers are taken only once every channel is full, since push_back may reallocate a channel
    // and leave an earlier pointer stale.
    for (const auto& channel : leftJustified)
        pointers.push_back (channel.data());
    pointers.push_back (nullptr);
    // The first channel's length serves for all, so a shorter channel would be read past its end.
    return writer->write (pointers.data(), (int) channels.front().size());
}

std::vector<std::vector<int>> readInt24Wav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    // Other formats are refused because the division below fits only 24-bit integers: float data
    // would arrive as float bits, and 16-bit samples would come out 256 times too large.
    if (reader == nullptr || reader->bitsPerSample != 24 || reader->usesFloatingPointData)
        return {};
    const auto length = (int) reader->lengthInSamples;
    std::vector<std::vector<int>> channels (reader->numChannels, std::vector<int> ((size_t) length));
    std::vector<int*> pointers;
    for (auto& channel : channels)
        pointers.push_back (channel.data());
    pointers.push_back (nullptr);
    if (! reader->read (pointers.data(), (int) channels.size(), 0, length, false))
        return {};
    // Exact for negative values too, as the low 8 bits are zero: -256 gives -1 with nothing
    // rounded off.
    for (auto& channel : channels)
        for (auto& v : channel)
            v /= 256;
    return channels;
}
} // namespace fixtures
