#pragma once

#include "VectorKernels.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Integrated loudness (BS.1770 K-weighting and two-stage gating) of a track
    fed in consecutive pieces of any size. The result equals filtering each
    channel once from zero state over the whole track.

    Keeps only one running sum per 100 ms hop, so memory grows by 16 bytes per
    hop whatever the number of channels. One thread at a time.
*/
class GatedLoudness
{
public:
    /** numChannels is the track's channel count: only the first two are
        measured, and a mono track counts as the same signal on two channels.
        instructions chooses the filter's build, for the tests: every build
        measures the same. */
    GatedLoudness (int numChannels, double sampleRate,
                   VectorKernels::Instructions instructions = VectorKernels::Instructions::widestAvailable);

    /** The next numSamples samples of every channel (channels[c] for
        c < numChannels given to the constructor). */
    void addPiece (const float* const* channels, int numSamples);

    /** LUFS of everything fed so far, or quillane::noValue when it cannot be measured
        (bad rate, no channel, shorter than one 400 ms block, all gated). */
    double getIntegratedLUFS() const;

private:
    void addInLockStep (const float* const* channels, int numSamples);
    void addMonoInTwoLanes (const float* samples, int numSamples);
    juce::int64 samplesToBoundary (juce::int64 at) const;
    void addToSegment (juce::int64 at, double sum);
    double blockPower (juce::int64 block) const;

    int numChannels = 0;
    int measuredChannels = 0;
    bool valid = false;
    juce::int64 blockLength = 0, hop = 0, segmentsPerBlock = 0, remainder = 0, warmUp = 1;
    juce::int64 position = 0;

    VectorKernels::Biquad shelf {}, highPass {};
    VectorKernels::KWeighting kWeighting = nullptr;
    // Per lane (a measured channel, or a mono piece's second half): shelf s1,
    // s2, high-pass s1, s2. A mono piece's second half starts warmUp samples
    // (250 ms) early from silence; by then the slowest pole has decayed by
    // e^-60 or more at every rate, far below double precision.
    VectorKernels::KWeightingState state {};
    // Per hop segment: the sum of squares over all of it, and over its first
    // 'remainder' samples (a block spans whole segments plus that part).
    std::vector<double> segmentSum, partialSum;
};
