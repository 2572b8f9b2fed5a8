#include "GatedLoudness.h"

#include "base/Constants.h"
#include <cmath>
#include <emmintrin.h>

namespace
{
double loudnessOf (double power) { return -0.691 + 10.0 * std::log10 (power + 1e-12); }

} // namespace

GatedLoudness::GatedLoudness (int channels, double sampleRate)
    : numChannels (channels), measuredChannels (std::min (channels, 2))
{
    if (! (sampleRate > 0.0) || channels < 1)
        return;

    blockLength = (juce::int64) std::round (0.4 * sampleRate);
    hop = (juce::int64) std::round (0.1 * sampleRate);
    if (blockLength <= 0 || hop <= 0)
        return;
    segmentsPerBlock = blockLength / hop;
    remainder = blockLength % hop;
    warmUp = std::max<juce::int64> (1, (juce::int64) std::round (0.25 * sampleRate));
    valid = true;

    {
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
        highPass = { 1.0 / a0, -2.0 / a0, 1.0 / a0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0 };
    }
}

void GatedLoudness::addPiece (const float* const* channels, int numSamples)
{
    if (! valid || numSamples <= 0)
        return;

    if (measuredChannels == 1 && numSamples >= 3 * warmUp)
    {
        // An odd sample count cannot split into two equal lanes: the last
        // sample follows on its own.
        const auto even = (numSamples + (int) warmUp) % 2 == 0 ? numSamples : numSamples - 1;
        addMonoInTwoLanes (channels[0], even);
        if (even < numSamples)
        {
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
    const float* right = channels[measuredChannels - 1];
    int done = 0;
    while (done < numSamples)
    {
        const auto run = (int) std::min<juce::int64> (samplesToBoundary (position), numSamples - done);
        const auto sums = filterLanes (left + done, right + done, run);
        addToSegment (position, measuredChannels == 2 ? sums.first + sums.second : sums.first);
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
    const auto secondStart = laneLength - (int) warmUp; // in the piece
    for (auto& v : state[1])
        v = 0.0;

    int done = 0;
    while (done < laneLength)
    {
        const auto firstPosition = position + done;
        const auto secondPosition = position + secondStart + done;
        const auto warming = done < warmUp;
        const auto secondRun = warming ? warmUp - done : samplesToBoundary (secondPosition);
        const auto run = (int) std::min<juce::int64> (
            { samplesToBoundary (firstPosition), secondRun, (juce::int64) (laneLength - done) });
        const auto sums = filterLanes (x + done, x + secondStart + done, run);
        addToSegment (firstPosition, sums.first);
        if (! warming)
            addToSegment (secondPosition, sums.second);
        done += run;
    }
    for (int i = 0; i < 4; ++i)
        state[0][i] = state[1][i];
    position += numSamples;
}

juce::int64 GatedLoudness::samplesToBoundary (juce::int64 at) const
{
    // Runs end where a hop segment or its partial part ends, so each run's
    // sum of squares belongs to one segment entry.
    const auto offset = at % hop;
    return (offset < remainder ? remainder : hop) - offset;
}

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

std::pair<double, double> GatedLoudness::filterLanes (const float* left, const float* right, int numSamples)
{
    // Two signals side by side in one register, lane 0 and lane 1 of the
    // state. The feedback term comes last so that the next output waits on
    // one multiply and one subtraction only.
    const auto splat = [] (double v) { return _mm_set1_pd (v); };
    const auto sb0 = splat (shelf.b0), sb1 = splat (shelf.b1), sb2 = splat (shelf.b2);
    const auto sa1 = splat (shelf.a1), sa2 = splat (shelf.a2);
    const auto hb0 = splat (highPass.b0), hb1 = splat (highPass.b1), hb2 = splat (highPass.b2);
    const auto ha1 = splat (highPass.a1), ha2 = splat (highPass.a2);
    auto s1 = _mm_set_pd (state[1][0], state[0][0]);
    auto s2 = _mm_set_pd (state[1][1], state[0][1]);
    auto h1 = _mm_set_pd (state[1][2], state[0][2]);
    auto h2 = _mm_set_pd (state[1][3], state[0][3]);
    auto acc = _mm_setzero_pd();
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = _mm_set_pd ((double) right[i], (double) left[i]);
        const auto y = _mm_add_pd (_mm_mul_pd (sb0, x), s1);
        s1 = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (sb1, x), s2), _mm_mul_pd (sa1, y));
        s2 = _mm_sub_pd (_mm_mul_pd (sb2, x), _mm_mul_pd (sa2, y));
        const auto z = _mm_add_pd (_mm_mul_pd (hb0, y), h1);
        h1 = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (hb1, y), h2), _mm_mul_pd (ha1, z));
        h2 = _mm_sub_pd (_mm_mul_pd (hb2, y), _mm_mul_pd (ha2, z));
        acc = _mm_add_pd (acc, _mm_mul_pd (z, z));
    }
    double lanes[2];
    const auto keep = [&] (__m128d v, int index) {
        _mm_storeu_pd (lanes, v);
        state[0][index] = lanes[0];
        state[1][index] = lanes[1];
    };
    keep (s1, 0);
    keep (s2, 1);
    keep (h1, 2);
    keep (h2, 3);
    _mm_storeu_pd (lanes, acc);
    return { lanes[0], lanes[1] };
}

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

    const auto numBlocks = (position - blockLength) / hop + 1;
    std::vector<double> power ((size_t) numBlocks);
    for (juce::int64 j = 0; j < numBlocks; ++j)
        power[(size_t) j] = blockPower (j);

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
    const auto finalMean = gatedMean (loudnessOf (absoluteMean) - 10.0);
    return finalMean < 0.0 ? quillane::noValue : loudnessOf (finalMean);
}
