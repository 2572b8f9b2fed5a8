/*
 * Gives the same four kernels in scalar C++, for targets without a vector build and as a reference
 * for the others. The search still works in groups of four and reports them through the same
 * callback, so a caller sees the same sequence of calls as from a four-lane kernel. The filter
 * instead finishes one lane before it starts the next, which changes nothing because the lanes
 * share no state.
 */
#include "VectorKernels.h"

#include <cmath>

// Each kernel does the vector kernels' arithmetic lane by lane, in their order,
// so that without fused multiply-adds it gives their results bit for bit.

namespace VectorKernels::plain
{
namespace
{
/** The vector instructions' maximum: b whenever either is NaN. */
float greaterOf (float a, float b) { return a > b ? a : b; }

template <int NumPhases>
void findCandidates (const float* x, int begin, int end, const float* coefficients, const float& threshold,
                     CandidateHandler found, void* context)
{
    for (int n = begin; n < end; n += 4)
    {
        // Collected over all four lanes before found() is called, so a threshold raised by the
        // handler first affects the next group, as in the vector kernels.
        unsigned mask = 0;
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto* window = x + n + lane; // window[-k] is input n + lane - k
            float peak = 0.0f;
            for (int a = 0; a < NumPhases; ++a)
            {
                const auto* h = coefficients + a * taps;
                // Float addition depends on its order, so one running sum in place of these two
                // could round differently from the vector kernels.
                auto even = h[0] * window[0];
                auto odd = h[1] * window[-1];
                for (int k = 2; k < taps; k += 2)
                {
                    even = even + h[k] * window[-k];
                    odd = odd + h[k + 1] * window[-k - 1];
                }
                peak = greaterOf (peak, std::abs (even + odd));
            }
            // False when peak is NaN, so that output is left out.
            if (peak > threshold)
                mask |= 1u << lane;
        }
        if (mask != 0)
            found (context, n, mask);
    }
}
} // namespace

LaneSums kWeighting (const Biquad& shelf, const Biquad& highPass, KWeightingState& state, const float* lane0,
                     const float* lane1, int numSamples)
{
    LaneSums sums { 0.0, 0.0 };
    const auto run = [&] (double (&s)[4], const float* x, double& sum) {
        auto s1 = s[0], s2 = s[1], h1 = s[2], h2 = s[3];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto in = (double) x[i];
            const auto y = shelf.b0 * in + s1;
            // Reads the old s2, so it must come before the next line.
            s1 = (shelf.b1 * in + s2) - shelf.a1 * y;
            s2 = shelf.b2 * in - shelf.a2 * y;
            const auto z = highPass.b0 * y + h1;
            h1 = (highPass.b1 * y + h2) - highPass.a1 * z;
            h2 = highPass.b2 * y - highPass.a2 * z;
            sum = sum + z * z;
        }
        s[0] = s1;
        s[1] = s2;
        s[2] = h1;
        s[3] = h2;
    };
    run (state[0], lane0, sums.lane0);
    run (state[1], lane1, sums.lane1);
    return sums;
}

float absoluteMaximum (const float* x, int length)
{
    float m = 0.0f;
    // m is the second argument, so a NaN sample returns m unchanged.
    for (int i = 0; i < length; ++i)
        m = greaterOf (std::abs (x[i]), m);
    return m;
}

CandidateFinder candidateFinder (int numPhases)
{
    return numPhases == 2 ? findCandidates<2> : findCandidates<4>;
}

bool anyNonFinite (const float* x, int length)
{
    for (int i = 0; i < length; ++i)
        if (! std::isfinite (x[i]))
            return true;
    return false;
}
} // namespace VectorKernels::plain
