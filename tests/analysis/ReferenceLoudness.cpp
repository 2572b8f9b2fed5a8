/*
 * Measures integrated loudness and true peak in the most direct way, as results to compare a
 * faster implementation with. For loudness, each of the first two channels runs through two filter
 * sections in series, the mean squares of overlapping blocks are added across channels, and two
 * gating passes choose the blocks to average. The true peak is the largest magnitude among the
 * samples and the interpolated values between them. Both return -120.0 when there is nothing to
 * measure.
 */
#include "ReferenceLoudness.h"

#include "ReferenceCoefficients.h"

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr double noValue = -120.0;

/** One section of the filter, with its state. */
struct Section
{
    ReferenceCoefficients::Biquad c;
    // The state belongs to one channel's signal from its first sample on, so a section must not be
    // shared between channels.
    double s1 = 0.0, s2 = 0.0;

    double process (double x)
    {
        const auto y = c.b0 * x + s1;
        // The order matters: s1 takes the old s2, which the next line overwrites.
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

std::vector<double> kWeighted (const float* x, int length, double rate)
{
    Section shelf { ReferenceCoefficients::highShelf (rate) };
    Section pass { ReferenceCoefficients::highPass (rate) };
    std::vector<double> y ((size_t) length);
    for (int i = 0; i < length; ++i)
        y[(size_t) i] = pass.process (shelf.process ((double) x[i]));
    return y;
}

// The small addend keeps the logarithm finite: zero power gives -120.691, far below the -70 gate.
double loudnessOf (double power) { return -0.691 + 10.0 * std::log10 (power + 1e-12); }
} // namespace

namespace ReferenceLoudness
{
double integratedLUFS (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const auto length = buffer.getNumSamples();
    // Written as a negation so that a NaN rate is refused too.
    if (! (sampleRate > 0.0) || buffer.getNumChannels() < 1 || length < 1)
        return noValue;
    const auto blockLength = (int) std::round (0.4 * sampleRate);
    const auto hop = (int) std::round (0.1 * sampleRate);
    // A tiny rate can round the hop to zero, which would divide by zero below: at 4 Hz the block
    // is 2 samples and the hop 0.
    if (blockLength <= 0 || hop <= 0 || length < blockLength)
        return noValue;

    // One second at 48 kHz gives (48000 - 19200) / 4800 + 1 = 7 blocks; a tail shorter than a hop
    // is left out.
    const auto numBlocks = (length - blockLength) / hop + 1;
    std::vector<double> power ((size_t) numBlocks, 0.0);
    for (int c = 0; c < std::min (buffer.getNumChannels(), 2); ++c)
    {
        const auto y = kWeighted (buffer.getReadPointer (c), length, sampleRate);
        for (int j = 0; j < numBlocks; ++j)
        {
            double sum = 0.0;
            for (int i = j * hop; i < j * hop + blockLength; ++i)
                sum += y[(size_t) i] * y[(size_t) i];
            power[(size_t) j] += sum / blockLength;
        }
    }
    if (buffer.getNumChannels() == 1)
        for (auto& z : power)
            z *= 2.0;

    // Returns -1.0 when no block passes, which no mean of squares can be. The -70 test stays in
    // both passes because the relative threshold can fall below it: a mean at -65 puts it at -75.
    // A NaN power fails the comparisons and is dropped.
    const auto gatedMean = [&] (double threshold) {
        double sum = 0.0;
        int kept = 0;
        for (auto z : power)
            if (loudnessOf (z) > threshold && loudnessOf (z) > -70.0)
            {
                sum += z;
                ++kept;
            }
        return kept == 0 ? -1.0 : sum / kept;
    };
    const auto absoluteMean = gatedMean (-70.0);
    if (absoluteMean < 0.0)
        return noValue;
    const auto finalMean = gatedMean (loudnessOf (absoluteMean) - 10.0);
    return finalMean < 0.0 ? noValue : loudnessOf (finalMean);
}

double truePeakDBTP (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const auto length = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || length < 1)
        return noValue;

    const auto phases = ReferenceCoefficients::interpolationPhases();
    std::vector<int> active { 0, 1, 2, 3 };
    if (sampleRate >= 176000.0)
        active.clear();
    else if (sampleRate >= 88000.0)
        active = { 0, 2 };

    float maximum = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* x = buffer.getReadPointer (c);
        for (int n = 0; n < length; ++n)
        {
            // The argument order passes over NaN: std::max returns its first argument when the
            // comparison is false.
            maximum = std::max (maximum, std::abs (x[n]));
            for (auto p : active)
            {
                double y = 0.0;
                // Samples before the start count as zero.
                for (int k = 0; k < 12 && k <= n; ++k)
                    y += phases[(size_t) p][(size_t) k] * (double) x[n - k];
                maximum = std::max (maximum, std::abs ((float) y));
            }
        }
    }
    return maximum > 0.0f ? 20.0 * std::log10 ((double) maximum) : noValue;
}
} // namespace ReferenceLoudness
