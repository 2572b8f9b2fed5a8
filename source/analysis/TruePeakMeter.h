#pragma once

#include "VectorKernels.h"

#include <array>
#include <vector>

/** True peak (BS.1770-4 Annex 2 polyphase interpolation) of a track fed in
    consecutive pieces of any size; the result equals interpolating each whole
    channel once from silence.

    The interpolator runs in single-precision vectors (see VectorKernels) only
    to find where the peak may be; every output that could reach the running
    maximum is formed again in double, one product at a time, so the result is
    exactly the one of the plain double-precision filter.

    Channels are independent: different threads may feed different channels at
    the same time; one channel is fed by one thread at a time.
*/
class TruePeakMeter
{
public:
    /** Which build finds the candidates; the result is the same. */
    using Instructions = VectorKernels::Instructions;

    TruePeakMeter (int numChannels, double sampleRate, Instructions instructions = Instructions::widestAvailable);

    /** The next numSamples samples of one channel. */
    void addChannelPiece (int channel, const float* samples, int numSamples);

    /** The next numSamples samples of every channel. */
    void addPiece (const float* const* channels, int numSamples);

    /** The largest sample or interpolated magnitude so far, over all channels. */
    float getMaximum() const;

    /** getMaximum() in dBTP, or quillane::noValue when it is 0 (silence or nothing fed). */
    double getTruePeakDBTP() const;

    int getNumChannels() const { return (int) channels.size(); }

    static constexpr int taps = VectorKernels::taps;
    using Phase = std::array<double, taps>;

private:
    struct Channel
    {
        std::array<float, taps - 1> history {}; // the last 11 inputs, oldest first
        float maximum = 0.0f;
    };

    float exactOutputsPeak (const float* x, int n, const Channel& channel) const;
    void addWithHistory (Channel& channel, const float* samples, int numSamples) const;

    std::vector<Channel> channels;
    std::array<float, 4 * taps> coefficients {}; // the active phases' taps, one phase after another
    VectorKernels::AbsoluteMaximum absoluteMaximum = nullptr;
    VectorKernels::CandidateFinder findCandidates = nullptr;
    std::array<int, 4> active {};
    int numActive = 0;
};
