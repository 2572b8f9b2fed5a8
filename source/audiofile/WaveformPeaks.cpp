/*
 * Reduces a buffer to a fixed number of peaks, one per slice of time; an empty buffer gives all
 * zeros.
 */
#include "audiofile/WaveformPeaks.h"

#include <algorithm>

std::vector<float> WaveformPeaks::compute (const juce::AudioBuffer<float>& buffer)
{
    std::vector<float> peaks (numPeaks, 0.0f);
    const auto length = (juce::int64) buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || length < 1)
        return peaks;

    for (int b = 0; b < numPeaks; ++b)
    {
        // Multiplied in 64 bits, as b * length can outgrow an int. 1000 samples give slice 1
        // samples 1 and 2; under 512 samples, some slices are empty and stay 0.
        const auto start = (int) ((juce::int64) b * length / numPeaks);
        const auto end = (int) ((juce::int64) (b + 1) * length / numPeaks);
        float peak = 0.0f;
        for (int c = 0; c < buffer.getNumChannels() && end > start; ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c, start), end - start);
            peak = std::max ({ peak, -range.getStart(), range.getEnd() });
        }
        peaks[(size_t) b] = peak;
    }
    return peaks;
}
