#include "TruePeakMeter.h"

#include "base/Constants.h"
#include <algorithm>
#include <cmath>

namespace
{
// ITU-R BS.1770-4 Annex 2, phases 0 to 3; 1 and 3 are 2 and 0 reversed. Every
// tap is a multiple of 2^-16, so the float copies are exact.
constexpr TruePeakMeter::Phase phase0 { 0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000,
                                        -0.0594482421875, 0.1373291015625, 0.9721679687500, -0.1022949218750,
                                        0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500 };
constexpr TruePeakMeter::Phase phase2 { -0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000,
                                        -0.2003173828125, 0.7797851562500, 0.4650878906250, -0.1665039062500,
                                        0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875 };

constexpr TruePeakMeter::Phase reversed (const TruePeakMeter::Phase& p)
{
    TruePeakMeter::Phase r {};
    for (size_t k = 0; k < p.size(); ++k)
        r[k] = p[p.size() - 1 - k];
    return r;
}

constexpr std::array<TruePeakMeter::Phase, 4> phases { phase0, reversed (phase2), phase2, reversed (phase0) };

constexpr int taps = TruePeakMeter::taps;

// The single-precision sum of 12 products differs from the double one by less
// than 12 * 2^-24 of the sum of the products' magnitudes, which is below 1.6 x
// the largest input in the window, itself already in the running maximum. An
// output whose float estimate lies below (1 - margin) x the running maximum
// therefore cannot exceed it; margin is ten times that bound.
constexpr float margin = 1.0e-5f;

// Outputs between two updates of the threshold from the inputs' own peak.
constexpr int chunkLength = 256;

/** Output n of phase h in double, in the order of the plain filter; sample(m)
    gives input m (0 before the track). */
template <typename Sample>
float exactOutput (const TruePeakMeter::Phase& h, int n, Sample&& sample)
{
    double y = 0.0;
    for (int k = 0; k < taps; ++k)
        y += h[(size_t) k] * (double) sample (n - k);
    return std::abs ((float) y);
}
} // namespace

TruePeakMeter::TruePeakMeter (int numChannels, double sampleRate, Instructions instructions)
    : channels ((size_t) std::max (0, numChannels)), absoluteMaximum (VectorKernels::absoluteMaximum (instructions))
{
    if (sampleRate >= 176000.0)
        numActive = 0;
    else if (sampleRate >= 88000.0)
    {
        active = { 0, 2, 0, 0 };
        numActive = 2;
    }
    else
    {
        active = { 0, 1, 2, 3 };
        numActive = 4;
    }
    if (numActive > 0)
        findCandidates = VectorKernels::candidateFinder (instructions, numActive);
    for (int a = 0; a < numActive; ++a)
        for (int k = 0; k < taps; ++k)
            coefficients[(size_t) (a * taps + k)] = (float) phases[(size_t) active[(size_t) a]][(size_t) k];
}

float TruePeakMeter::exactOutputsPeak (const float* x, int n, const Channel& channel) const
{
    const auto sample = [x, &channel] (int m) { return m >= 0 ? x[m] : channel.history[(size_t) (taps - 1 + m)]; };
    auto peak = std::abs (x[n]);
    for (int a = 0; a < numActive; ++a)
        peak = std::max (peak, exactOutput (phases[(size_t) active[(size_t) a]], n, sample));
    return peak;
}

void TruePeakMeter::addChannelPiece (int channel, const float* samples, int numSamples)
{
    if (channel < 0 || channel >= (int) channels.size() || numSamples <= 0)
        return;
    addWithHistory (channels[(size_t) channel], samples, numSamples);
}

void TruePeakMeter::addPiece (const float* const* pieceChannels, int numSamples)
{
    for (int c = 0; c < (int) channels.size(); ++c)
        addChannelPiece (c, pieceChannels[c], numSamples);
}

void TruePeakMeter::addWithHistory (Channel& channel, const float* x, int numSamples) const
{
    auto& maximum = channel.maximum;
    // Outputs whose window reaches into the previous piece, one at a time.
    const auto head = std::min (numSamples, taps - 1);
    for (int n = 0; n < head; ++n)
        maximum = std::max (maximum, exactOutputsPeak (x, n, channel));

    struct Context
    {
        const TruePeakMeter* meter;
        const float* x;
        Channel* channel;
        float threshold;
    } context { this, x, &channel, 0.0f };

    const auto onCandidates = [] (void* opaque, int n, unsigned mask) {
        auto& c = *static_cast<Context*> (opaque);
        for (int i = 0; mask != 0; ++i, mask >>= 1)
            if ((mask & 1u) != 0)
                c.channel->maximum = std::max (c.channel->maximum, c.meter->exactOutputsPeak (c.x, n + i, *c.channel));
        c.threshold = c.channel->maximum * (1.0f - margin);
    };

    for (int begin = head; begin < numSamples; begin += chunkLength)
    {
        const auto end = std::min (numSamples, begin + chunkLength);
        maximum = std::max (maximum, absoluteMaximum (x + begin, end - begin));
        const auto vectorEnd = begin + (end - begin) / 4 * 4;
        if (numActive > 0)
        {
            context.threshold = maximum * (1.0f - margin);
            findCandidates (x, begin, vectorEnd, coefficients.data(), context.threshold, onCandidates, &context);
        }
        for (int n = vectorEnd; n < end; ++n)
            maximum = std::max (maximum, exactOutputsPeak (x, n, channel));
    }

    // Keep the last 11 inputs for the next piece.
    std::array<float, taps - 1> next {};
    for (int i = 0; i < taps - 1; ++i)
    {
        const auto m = numSamples - (taps - 1) + i;
        next[(size_t) i] = m >= 0 ? x[m] : channel.history[(size_t) (taps - 1 + m)];
    }
    channel.history = next;
}

float TruePeakMeter::getMaximum() const
{
    float maximum = 0.0f;
    for (const auto& c : channels)
        maximum = std::max (maximum, c.maximum);
    return maximum;
}

double TruePeakMeter::getTruePeakDBTP() const
{
    const auto maximum = getMaximum();
    return maximum > 0.0f ? 20.0 * std::log10 ((double) maximum) : quillane::noValue;
}
