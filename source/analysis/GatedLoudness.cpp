/*
 * Measures gated loudness without keeping the audio. Each piece is filtered and its squares are
 * added to sums per hop segment; getIntegratedLUFS() later builds the overlapping blocks from
 * those sums and gates them. The filter state and position carry over from piece to piece, so
 * pieces must arrive in track order. Reading the result changes nothing, so more pieces may follow
 * it.
 */
#include "GatedLoudness.h"

#include "base/Constants.h"
#include <cmath>

namespace
{
// The small offset keeps the logarithm finite: zero power gives about -120.7, well under the
// absolute gate.
double loudnessOf (double power) { return -0.691 + 10.0 * std::log10 (power + 1e-12); }

} // namespace

GatedLoudness::GatedLoudness (int channels, double sampleRate, VectorKernels::Instructions instructions)
    : numChannels (channels), measuredChannels (std::min (channels, 2)),
      kWeighting (VectorKernels::kWeighting (instructions))
{
    // Written as a negated comparison so that a NaN rate is refused too. valid then stays false,
    // addPiece() does nothing and the result is noValue.
    if (! (sampleRate > 0.0) || channels < 1)
        return;

    blockLength = (juce::int64) std::round (0.4 * sampleRate);
    hop = (juce::int64) std::round (0.1 * sampleRate);
    if (blockLength <= 0 || hop <= 0)
        return;
    // At 48 kHz a block is 19200 samples, exactly 4 hops of 4800. At 11025 Hz it is 4410 samples
    // with a hop of 1103: 3 whole segments and a remainder of 1101.
    segmentsPerBlock = blockLength / hop;
    remainder = blockLength % hop;
    warmUp = std::max<juce::int64> (1, (juce::int64) std::round (0.25 * sampleRate));
    valid = true;

    {
        // Coefficients are derived for the actual rate, in the order b0, b1, b2, a1, a2, divided
        // by a0. The gain rises from 1 at DC to Vh, about +4 dB, at Nyquist.
        const auto K = std::tan (5284.0785786476281 / sampleRate);
        const auto Q = 0.70717523695541962;
        const auto Vh = 1.5848647011308556;
        const auto Vb = 1.2587209302325617;
        const auto a0 = 1.0 + K / Q + K * K;
        shelf = { (Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
                  2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0 };
    }
    {
        const auto K = std::tan (119.8061151453059 / sampleRate);
        const auto Q = 0.50032703732387729;
        const auto a0 = 1.0 + K / Q + K * K;
        // The numerator 1, -2, 1 sums to zero, so a constant offset adds no loudness once the
        // filter settles.
        highPass = { 1.0 / a0, -2.0 / a0, 1.0 / a0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0 };
    }
}

void GatedLoudness::addPiece (const float* const* channels, int numSamples)
{
    if (! valid || numSamples <= 0)
        return;

    // Below three warm-ups (36000 samples at 48 kHz) too much of the second lane would be thrown
    // away. At that length each lane runs 24000 samples instead of 36000.
    if (measuredChannels == 1 && numSamples >= 3 * warmUp)
    {
        // An odd sample count cannot split into two equal lanes: the last
        // sample follows on its own.
        const auto even = (numSamples + (int) warmUp) % 2 == 0 ? numSamples : numSamples - 1;
        addMonoInTwoLanes (channels[0], even);
        if (even < numSamples)
        {
            // Must come after the two-lane call, which leaves the filter state and position at
            // this sample.
            const float* last[] { channels[0] + even };
            addInLockStep (last, 1);
        }
        return;
    }
    addInLockStep (channels, numSamples);
}

void GatedLoudness::addInLockStep (const float* const* channels, int numSamples)
{
    const float* left = channels[0];
    // For mono this is the left channel again: both lanes filter the same signal and only lane 0
    // is counted.
    const float* right = channels[measuredChannels - 1];
    int done = 0;
    while (done < numSamples)
    {
        const auto run = (int) std::min<juce::int64> (samplesToBoundary (position), numSamples - done);
        const auto sums = kWeighting (shelf, highPass, state, left + done, right + done, run);
        addToSegment (position, measuredChannels == 2 ? sums.lane0 + sums.lane1 : sums.lane0);
        position += run;
        done += run;
    }
}

void GatedLoudness::addMonoInTwoLanes (const float* x, int numSamples)
{
    // The filter is sequential, so a mono piece is cut in two: the first half
    // runs in lane 0 from the exact state, the second in lane 1 from silence,
    // started warmUp samples early and their squares dropped, by when the
    // state has converged to far below double precision.
    const auto laneLength = (numSamples + (int) warmUp) / 2;
    // With 36000 samples and a warm-up of 12000, both lanes are 24000 long. Lane 0 counts samples
    // 0 to 23999; lane 1 starts at 12000 and counts from 24000, so nothing is missed or counted
    // twice.
    const auto secondStart = laneLength - (int) warmUp; // in the piece
    for (auto& v : state[1])
        v = 0.0;

    int done = 0;
    while (done < laneLength)
    {
        const auto firstPosition = position + done;
        const auto secondPosition = position + secondStart + done;
        const auto warming = done < warmUp;
        // A run also ends where the warm-up does, so its sum is either wholly dropped or wholly
        // counted.
        const auto secondRun = warming ? warmUp - done : samplesToBoundary (secondPosition);
        const auto run = (int) std::min<juce::int64> (
            { samplesToBoundary (firstPosition), secondRun, (juce::int64) (laneLength - done) });
        const auto sums = kWeighting (shelf, highPass, state, x + done, x + secondStart + done, run);
        addToSegment (firstPosition, sums.lane0);
        if (! warming)
            addToSegment (secondPosition, sums.lane1);
        done += run;
    }
    // Lane 1 finished at the end of the piece, so its state is the one the next piece must
    // continue from.
    for (int i = 0; i < 4; ++i)
        state[0][i] = state[1][i];
    position += numSamples;
}

juce::int64 GatedLoudness::samplesToBoundary (juce::int64 at) const
{
    // Runs end where a hop segment or its partial part ends, so each run's
    // sum of squares belongs to one segment entry.
    const auto offset = at % hop;
    // With a hop of 1103 and a remainder of 1101, offset 1000 gives 101 and offset 1102 gives 1.
    // The result is at least 1, so the loops always advance.
    return (offset < remainder ? remainder : hop) - offset;
}

// Only the run's first sample is tested, so a run must not cross a boundary given by
// samplesToBoundary(). Segments may be filled out of order, as the second mono lane works ahead.
void GatedLoudness::addToSegment (juce::int64 at, double sum)
{
    const auto segment = (size_t) (at / hop);
    if (segmentSum.size() <= segment)
    {
        segmentSum.resize (segment + 1, 0.0);
        partialSum.resize (segment + 1, 0.0);
    }
    segmentSum[segment] += sum;
    if (at % hop < remainder)
        partialSum[segment] += sum;
}

// The block must lie wholly within the audio fed so far, or the sums are incomplete or absent.
double GatedLoudness::blockPower (juce::int64 block) const
{
    double sum = 0.0;
    for (juce::int64 k = 0; k < segmentsPerBlock; ++k)
        sum += segmentSum[(size_t) (block + k)];
    if (remainder > 0)
        sum += partialSum[(size_t) (block + segmentsPerBlock)];
    const auto power = sum / (double) blockLength;
    // A mono track counts as the same signal on two channels.
    return numChannels == 1 ? 2.0 * power : power;
}

double GatedLoudness::getIntegratedLUFS() const
{
    if (! valid || position < blockLength)
        return quillane::noValue;

    // Only complete blocks count, one starting at each hop: one second at 48 kHz gives (48000 -
    // 19200) / 4800 + 1 = 7.
    const auto numBlocks = (position - blockLength) / hop + 1;
    std::vector<double> power ((size_t) numBlocks);
    for (juce::int64 j = 0; j < numBlocks; ++j)
        power[(size_t) j] = blockPower (j);

    // Averages power, not decibels. A mean of squares cannot be negative, so -1 marks that no
    // block passed.
    const auto gatedMean = [&power] (double threshold) {
        double sum = 0.0;
        juce::int64 kept = 0;
        for (auto z : power)
        {
            const auto l = loudnessOf (z);
            if (l > threshold && l > -70.0)
            {
                sum += z;
                ++kept;
            }
        }
        return kept == 0 ? -1.0 : sum / (double) kept;
    };

    const auto absoluteMean = gatedMean (-70.0);
    if (absoluteMean < 0.0)
        return quillane::noValue;
    // The relative gate lies 10 below the loudness of the first mean: -20 LUFS there drops blocks
    // at or under -30.
    const auto finalMean = gatedMean (loudnessOf (absoluteMean) - 10.0);
    return finalMean < 0.0 ? quillane::noValue : loudnessOf (finalMean);
}
