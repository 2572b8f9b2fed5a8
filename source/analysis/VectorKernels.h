#pragma once

/** The innermost loops of the loudness and true-peak meters and of the
    decoder's non-finite check, each in two builds: the vector one this target
    has (SSE2 on x86-64, plus an AVX2 and FMA candidate search chosen at run
    time; NEON on arm64) and plain C++ that compiles for any processor. Every
    target compiles both, so a test on any machine can hold the vector kernels
    to the plain ones; where no vector build exists the two are the same code.
*/
namespace VectorKernels
{
/** Which build the meters run; their results are the same with each. */
enum class Instructions
{
    widestAvailable, // AVX2 with FMA when the processor has them, else baseline
    baseline,        // SSE2 on x86-64, NEON on arm64, plain elsewhere
    plain
};

/** The name of the build that baseline selects here: "SSE2", "NEON" or "plain". */
const char* baselineName();

/** One biquad section in transposed direct form II (a0 = 1). */
struct Biquad
{
    double b0, b1, b2, a1, a2;
};

/** For each of two lanes: the shelf's two state values, then the high-pass's. */
using KWeightingState = double[2][4];

struct LaneSums
{
    double lane0, lane1;
};

/** Two independent signals, each through the shelf and then the high-pass,
    continuing from state and leaving it where they end. Returns each lane's
    sum of squared outputs. */
using KWeighting = LaneSums (*) (const Biquad& shelf, const Biquad& highPass, KWeightingState& state,
                                 const float* lane0, const float* lane1, int numSamples);

/** The largest magnitude of x[0 .. length - 1], 0 for none; NaN is passed over. */
using AbsoluteMaximum = float (*) (const float* x, int length);

/** Bit i of mask is output n + i; a kernel reports 4 or 8 outputs at a time. */
using CandidateHandler = void (*) (void* context, int n, unsigned mask);

/** Single-precision estimates of the interpolated outputs n = begin ... end - 1
    (end - begin a multiple of 4) of the phases whose taps are
    coefficients[a * 12 + k]; calls found() with every group of outputs where
    some estimate's magnitude exceeds threshold, which is read again after each
    call. x[n - 11] must be readable for n = begin. An output whose window
    holds a NaN is never reported. */
using CandidateFinder = void (*) (const float* x, int begin, int end, const float* coefficients,
                                  const float& threshold, CandidateHandler found, void* context);

constexpr int taps = 12;

KWeighting kWeighting (Instructions instructions);
AbsoluteMaximum absoluteMaximum (Instructions instructions);
/** numPhases is 2 or 4. */
CandidateFinder candidateFinder (Instructions instructions, int numPhases);

/** Whether any of x[0 .. length - 1] is NaN or infinite (the baseline build). */
bool anyNonFinite (const float* x, int length);

namespace plain
{
LaneSums kWeighting (const Biquad& shelf, const Biquad& highPass, KWeightingState& state, const float* lane0,
                     const float* lane1, int numSamples);
float absoluteMaximum (const float* x, int length);
CandidateFinder candidateFinder (int numPhases);
bool anyNonFinite (const float* x, int length);
} // namespace plain
} // namespace VectorKernels
