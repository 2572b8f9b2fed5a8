#include "AudioFixtures.h"
#include "analysis/LoudnessAnalyzer.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

// The K-weighting held to references that share no code with ours: libebur128,
// and the filter BS.1770 publishes as coefficients for 48 kHz.

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** Integrated loudness by libebur128 of the first two channels. */
double libebur128Lufs (const juce::AudioBuffer<float>& buffer, double rate)
{
    const auto channels = std::min (buffer.getNumChannels(), 2);
    auto* state = ebur128_init ((unsigned) channels, (unsigned long) rate, EBUR128_MODE_I);
    if (state == nullptr)
        return std::nan ("");
    std::vector<float> interleaved ((size_t) (buffer.getNumSamples() * channels));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = buffer.getSample (c, i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t) buffer.getNumSamples());
    double lufs = std::nan ("");
    ebur128_loudness_global (state, &lufs);
    ebur128_destroy (&state);
    return lufs;
}

/** Noise falling about 3 dB per octave (Voss-McCartney: random rows, row k
    renewed every 2^k samples, summed), other noise on each channel. */
juce::AudioBuffer<float> pinkishNoise (int length, juce::int64 seed)
{
    juce::Random random (seed);
    std::array<std::vector<float>, 2> channels;
    for (auto& samples : channels)
    {
        std::array<float, 16> rows {};
        for (int i = 0; i < length; ++i)
        {
            const auto row = i == 0 ? 0 : std::min ((int) rows.size() - 1, __builtin_ctz ((unsigned) i));
            rows[(size_t) row] = random.nextFloat() * 2.0f - 1.0f;
            float sum = random.nextFloat() * 2.0f - 1.0f;
            for (auto r : rows)
                sum += r;
            samples.push_back (0.05f * sum);
        }
    }
    return fixtures::makeBuffer (2, length, [&channels] (int c, int i) { return channels[(size_t) c][(size_t) i]; });
}

/** BS.1770-4's two stages at 48 kHz as its tables give them: the gain in dB
    at a frequency. */
double standardKWeightingDb (double frequency)
{
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
    };
    constexpr Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                             0.73248077421585 };
    constexpr Biquad highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    const auto z1 = std::polar (1.0, -2.0 * pi * frequency / 48000.0);
    const auto z2 = z1 * z1;
    const auto response = [&] (const Biquad& s) {
        return (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    };
    return 20.0 * std::log10 (std::abs (response (shelf) * response (highPass)));
}

// Whole numbers of periods in every 100 ms hop, so that every gating block
// holds the same power.
constexpr double sineFrequencies[] { 25.0, 100.0, 1000.0, 10000.0 };
} // namespace

TEST (KWeighting, LoudnessAgreesWithLibebur128AtEveryRate)
{
    // Our second stage keeps its numerator divided by a0 (see
    // benchmarks/RESULTS.md), a gain a little below one that is the same at
    // every frequency: at each rate ours reads a fixed few hundredths of a LU
    // below libebur128. The shape of the weighting must agree to 0.01 LU.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<std::pair<juce::String, juce::AudioBuffer<float>>> signals;
        const auto length = (int) (5.0 * rate);
        for (const auto frequency : sineFrequencies)
            signals.emplace_back (juce::String (frequency) + " Hz", fixtures::makeSine (2, length, rate, frequency, 0.5));
        signals.emplace_back ("pinkish noise", pinkishNoise (length, 20261212));

        double lowest = 1.0e9, highest = -1.0e9;
        for (const auto& [name, signal] : signals)
        {
            const auto ours = LoudnessAnalyzer::measureIntegratedLUFS (signal, rate);
            const auto theirs = libebur128Lufs (signal, rate);
            ASSERT_TRUE (std::isfinite (theirs)) << name << " at " << rate;
            const auto below = theirs - ours;
            EXPECT_GT (below, 0.0) << name << " at " << rate;
            EXPECT_LT (below, 0.05) << name << " at " << rate;
            lowest = std::min (lowest, below);
            highest = std::max (highest, below);
        }
        EXPECT_LE (highest - lowest, 0.01) << "the weighting's shape differs at " << rate;
    }
}

TEST (KWeighting, GainsFollowTheStandardsFilterAt48kHz)
{
    // Sines of one level: their loudness differs by the weighting's gain.
    // Relative to 1 kHz, our constant second-stage gain (see above) drops out.
    constexpr double rate = 48000.0;
    const auto loudness = [] (double frequency) {
        return LoudnessAnalyzer::measureIntegratedLUFS (fixtures::makeSine (2, (int) (10.0 * rate), rate, frequency, 0.5),
                                                        rate);
    };
    const auto atOneKilohertz = loudness (1000.0);
    for (const auto frequency : sineFrequencies)
        EXPECT_NEAR (loudness (frequency) - atOneKilohertz,
                     standardKWeightingDb (frequency) - standardKWeightingDb (1000.0), 0.01)
            << frequency << " Hz";

    // The tables as written here: the shelf lifts the top by about 4 dB, and
    // the high-pass cuts deep below 40 Hz.
    EXPECT_NEAR (standardKWeightingDb (10000.0), 4.0, 0.1);
    EXPECT_LT (standardKWeightingDb (25.0), -10.0);
}
