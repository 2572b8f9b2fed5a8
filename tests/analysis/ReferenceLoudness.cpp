#include "ReferenceLoudness.h"

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr double noValue = -120.0;

struct Biquad
{
    double b0, b1, b2, a1, a2;
    double s1 = 0.0, s2 = 0.0;

    double process (double x)
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

Biquad highShelf (double rate)
{
    const auto K = std::tan (5284.0785786476281 / rate);
    const auto Q = 0.70717523695541962;
    const auto Vh = 1.5848647011308556;
    const auto Vb = 1.2587209302325617;
    const auto a0 = 1.0 + K / Q + K * K;
    return { (Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
             2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0 };
}

Biquad highPass (double rate)
{
    const auto K = std::tan (119.8061151453059 / rate);
    const auto Q = 0.50032703732387729;
    const auto a0 = 1.0 + K / Q + K * K;
    return { 1.0 / a0, -2.0 / a0, 1.0 / a0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0 };
}

std::vector<double> kWeighted (const float* x, int length, double rate)
{
    auto shelf = highShelf (rate);
    auto pass = highPass (rate);
    std::vector<double> y ((size_t) length);
    for (int i = 0; i < length; ++i)
        y[(size_t) i] = pass.process (shelf.process ((double) x[i]));
    return y;
}

double loudnessOf (double power) { return -0.691 + 10.0 * std::log10 (power + 1e-12); }

std::array<std::array<double, 12>, 4> interpolationPhases()
{
    const std::array<double, 12> p0 { 0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000,
                                      -0.0594482421875, 0.1373291015625, 0.9721679687500, -0.1022949218750,
                                      0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500 };
    const std::array<double, 12> p2 { -0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000,
                                      -0.2003173828125, 0.7797851562500, 0.4650878906250, -0.1665039062500,
                                      0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875 };
    std::array<std::array<double, 12>, 4> phases {};
    phases[0] = p0;
    phases[2] = p2;
    for (size_t k = 0; k < 12; ++k)
    {
        phases[1][k] = p2[11 - k];
        phases[3][k] = p0[11 - k];
    }
    return phases;
}
} // namespace

namespace ReferenceLoudness
{
double integratedLUFS (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const auto length = buffer.getNumSamples();
    if (! (sampleRate > 0.0) || buffer.getNumChannels() < 1 || length < 1)
        return noValue;
    const auto blockLength = (int) std::round (0.4 * sampleRate);
    const auto hop = (int) std::round (0.1 * sampleRate);
    if (blockLength <= 0 || hop <= 0 || length < blockLength)
        return noValue;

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

    const auto phases = interpolationPhases();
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
            maximum = std::max (maximum, std::abs (x[n]));
            for (auto p : active)
            {
                double y = 0.0;
                for (int k = 0; k < 12 && k <= n; ++k)
                    y += phases[(size_t) p][(size_t) k] * (double) x[n - k];
                maximum = std::max (maximum, std::abs ((float) y));
            }
        }
    }
    return maximum > 0.0f ? 20.0 * std::log10 ((double) maximum) : noValue;
}
} // namespace ReferenceLoudness
