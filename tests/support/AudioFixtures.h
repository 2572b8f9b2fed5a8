#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

/** Real audio files and buffers for tests. */
namespace fixtures
{
/** A fresh folder under the system temp folder, deleted with the object. */
struct TempFolder
{
    TempFolder();
    ~TempFolder();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder;
};

/** channels x length samples, sample i of channel c = f (c, i). */
juce::AudioBuffer<float> makeBuffer (int channels, int length, const std::function<float (int, int)>& f);

/** A sine of the given amplitude, frequency and phase (radians) on every channel. */
juce::AudioBuffer<float> makeSine (int channels, int length, double rate, double frequency, double amplitude,
                                   double phase = 0.0);

/** Writes buffer through the named JUCE format ("WAV", "AIFF", "FLAC", "Ogg").
    bitsPerSample 32 with WAV writes float samples. Returns false on failure. */
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate,
                     const juce::String& format = "WAV", int bitsPerSample = 24,
                     const juce::StringPairArray& metadata = {});

/** The same shape and the same bits in every sample. */
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** Largest absolute difference between two buffers' samples, or a large
    number when their shapes differ. */
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** The lag (decoded minus source, in samples, within maxLag) at which the
    first channels of the two correlate best over the source's first count
    samples (all of them when count is 0). */
int bestLag (const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& decoded, int maxLag, int count = 0);

/** Writes 24-bit integer samples (-2^23 ... 2^23 - 1, one vector per channel,
    all of one length) as a 24-bit WAV file, with no float conversion on the
    way. Returns false on failure. */
bool writeInt24Wav (const juce::File& file, const std::vector<std::vector<int>>& channels, double rate);

/** The 24-bit integer samples of a 24-bit WAV file, one vector per channel,
    read without a float conversion; empty when JUCE cannot read it. */
std::vector<std::vector<int>> readInt24Wav (const juce::File& file);
} // namespace fixtures
