/*
 * Runs the meters' inner loops on two doubles or on four or eight floats at a time, and hands
 * callers a function pointer to the build they should use. The kernels are compiled per target in
 * an unnamed namespace; the selectors at the end choose among them by the requested Instructions
 * and, for the candidate search, by phase count and a processor test. The search reports groups of
 * outputs through a callback, which may move the threshold that later groups are held to. The
 * kernels keep nothing between calls: filter state enters and leaves through the caller's array.
 */
#include "VectorKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2__)
 // A macro left undefined counts as 0 in the #if tests below, so a target that takes neither
 // branch here compiles no vector kernel and the selectors fall back to the plain ones.
 #define QUILLANE_KERNELS_SSE2 1
 #include <emmintrin.h>
 #if defined(__GNUC__) || defined(__clang__)
  // Compiled for AVX2 function by function and chosen at run time, so the
  // build still runs on processors without it.
  #define QUILLANE_KERNELS_AVX2 1
  #include <immintrin.h>
 #endif
#elif defined(__aarch64__)
 #define QUILLANE_KERNELS_NEON 1
 #include <arm_neon.h>
#endif

namespace VectorKernels
{
namespace
{
#if QUILLANE_KERNELS_SSE2
LaneSums kWeightingSse2 (const Biquad& shelf, const Biquad& highPass, KWeightingState& state, const float* left,
                         const float* right, int numSamples)
{
    // Two signals side by side in one register, lane 0 and lane 1 of the
    // state. The feedback term comes last so that the next output waits on
    // one multiply and one subtraction only.
    const auto splat = [] (double v) { return _mm_set1_pd (v); };
    const auto sb0 = splat (shelf.b0), sb1 = splat (shelf.b1), sb2 = splat (shelf.b2);
    const auto sa1 = splat (shelf.a1), sa2 = splat (shelf.a2);
    const auto hb0 = splat (highPass.b0), hb1 = splat (highPass.b1), hb2 = splat (highPass.b2);
    const auto ha1 = splat (highPass.a1), ha2 = splat (highPass.a2);
    // _mm_set_pd takes the high lane first, so state[0] lands in lane 0 and state[1] in lane 1.
    auto s1 = _mm_set_pd (state[1][0], state[0][0]);
    auto s2 = _mm_set_pd (state[1][1], state[0][1]);
    auto h1 = _mm_set_pd (state[1][2], state[0][2]);
    auto h2 = _mm_set_pd (state[1][3], state[0][3]);
    auto acc = _mm_setzero_pd();
    for (int i = 0; i < numSamples; ++i)
    {
        // Right goes first for the same reason: left must meet the state of lane 0. Widening to
        // double keeps the recursion from gathering single-precision rounding.
        const auto x = _mm_set_pd ((double) right[i], (double) left[i]);
        const auto y = _mm_add_pd (_mm_mul_pd (sb0, x), s1);
        // s1 has to be updated before s2, because it needs the s2 of the previous sample. With b0
        // = b1 = 0.5 and the rest 0, inputs 1, 0 give y = 0.5 and s1 = 0.5, then y = 0 + 0.5.
        s1 = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (sb1, x), s2), _mm_mul_pd (sa1, y));
        s2 = _mm_sub_pd (_mm_mul_pd (sb2, x), _mm_mul_pd (sa2, y));
        // The high-pass takes the shelf's output of the same sample, so the cascade adds no delay
        // between the two sections.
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
    // The indices must match those read at the start, or the next piece would continue with the
    // two sections' values mixed up.
    keep (s1, 0);
    keep (s2, 1);
    keep (h1, 2);
    keep (h2, 3);
    _mm_storeu_pd (lanes, acc);
    return { lanes[0], lanes[1] };
}

// Keeps four running maxima, folds them into one and finishes the up to three samples left over
// singly.
float absoluteMaximumSse2 (const float* x, int length)
{
    auto m = _mm_setzero_ps();
    // -0.0f has only its sign bit set, so andnot with it clears the sign and leaves the magnitude.
    const auto signBit = _mm_set1_ps (-0.0f);
    int i = 0;
    for (; i + 4 <= length; i += 4)
        m = _mm_max_ps (_mm_andnot_ps (signBit, _mm_loadu_ps (x + i)), m); // a NaN input leaves m as it was
    float lanes[4];
    _mm_storeu_ps (lanes, m);
    auto result = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    // result stays the first argument: std::max returns the first when the comparison with a NaN
    // is false, so the tail passes over NaN as the vector loop does.
    for (; i < length; ++i)
        result = std::max (result, std::abs (x[i]));
    return result;
}

// Filters four neighbouring outputs at once for each active phase and keeps the largest magnitude
// per output. Active is a template argument so that the phase loop has a fixed length. threshold
// must stay a reference: the handler may raise it, and the next group then has less to report.
template <int Active>
void findCandidatesSse2 (const float* x, int begin, int end, const float* coefficients, const float& threshold,
                         CandidateHandler found, void* context)
{
    const auto signBit = _mm_set1_ps (-0.0f);
    for (int n = begin; n < end; n += 4)
    {
        // window[k] starts k inputs back, so its lane i holds input n + i - k. For n = 11 and k =
        // 11 it loads x[0] to x[3], and lane 2 holds x[2], the oldest input of output 13. Hence
        // the 11 readable inputs needed before begin.
        __m128 window[taps];
        for (int k = 0; k < taps; ++k)
            window[k] = _mm_loadu_ps (x + n - k);

        auto peak = _mm_setzero_ps();
        for (int a = 0; a < Active; ++a)
        {
            const auto* h = coefficients + a * taps;
            // Two partial sums shorten the chain of dependent additions.
            auto even = _mm_mul_ps (_mm_set1_ps (h[0]), window[0]);
            auto odd = _mm_mul_ps (_mm_set1_ps (h[1]), window[1]);
            // Starts at 2 because taps 0 and 1 have seeded the sums. It takes taps in pairs, which
            // relies on their number being even.
            for (int k = 2; k < taps; k += 2)
            {
                even = _mm_add_ps (even, _mm_mul_ps (_mm_set1_ps (h[k]), window[k]));
                odd = _mm_add_ps (odd, _mm_mul_ps (_mm_set1_ps (h[k + 1]), window[k + 1]));
            }
            peak = _mm_max_ps (peak, _mm_andnot_ps (signBit, _mm_add_ps (even, odd)));
        }
        // Lane i becomes bit i: with outputs n and n + 2 above the threshold the mask is 1 + 4 =
        // 5. A NaN compares false and sets no bit.
        const auto mask = (unsigned) _mm_movemask_ps (_mm_cmpgt_ps (peak, _mm_set1_ps (threshold)));
        if (mask != 0)
            found (context, n, mask);
    }
}

// Tests four floats at a time without a branch, so a bad value in the vector part is noticed only
// after the loop.
bool anyNonFiniteSse2 (const float* x, int length)
{
    // x * 0 is 0 for every finite x and NaN otherwise, and a NaN stays in the sum.
    const auto zero = _mm_setzero_ps();
    auto sum = zero;
    int i = 0;
    for (; i + 4 <= length; i += 4)
        sum = _mm_add_ps (sum, _mm_mul_ps (_mm_loadu_ps (x + i), zero));
    for (; i < length; ++i)
        if (! std::isfinite (x[i]))
            return true;
    // Only a NaN is unordered with itself, so a set bit means that some input of that lane was not
    // finite.
    return _mm_movemask_ps (_mm_cmpunord_ps (sum, sum)) != 0;
}
#endif

#if QUILLANE_KERNELS_AVX2
// Same search as the SSE2 one, eight outputs at a time. It may only be called after the processor
// test, since its instructions fault on a processor that lacks them.
template <int Active>
__attribute__ ((target ("avx2,fma"))) void findCandidatesAvx2 (const float* x, int begin, int end,
                                                                const float* coefficients, const float& threshold,
                                                                CandidateHandler found, void* context)
{
    const auto signBit = _mm256_set1_ps (-0.0f);
    int n = begin;
    // The length is a multiple of 4, so either nothing or exactly one group of four remains. From
    // 11 to 23, this loop does 11 to 18 and the SSE2 kernel 19 to 22.
    for (; n + 8 <= end; n += 8)
    {
        __m256 window[taps];
        for (int k = 0; k < taps; ++k)
            window[k] = _mm256_loadu_ps (x + n - k);

        auto peak = _mm256_setzero_ps();
        for (int a = 0; a < Active; ++a)
        {
            const auto* h = coefficients + a * taps;
            auto even = _mm256_mul_ps (_mm256_broadcast_ss (h), window[0]);
            auto odd = _mm256_mul_ps (_mm256_broadcast_ss (h + 1), window[1]);
            for (int k = 2; k < taps; k += 2)
            {
                // A fused step rounds once instead of twice, so an estimate can differ slightly
                // from the SSE2 one. TruePeakMeter allows for that: its threshold lies a margin
                // below the maximum, and it recomputes each reported output in double.
                even = _mm256_fmadd_ps (_mm256_broadcast_ss (h + k), window[k], even);
                odd = _mm256_fmadd_ps (_mm256_broadcast_ss (h + k + 1), window[k + 1], odd);
            }
            peak = _mm256_max_ps (peak, _mm256_andnot_ps (signBit, _mm256_add_ps (even, odd)));
        }
        // The ordered comparison is false for NaN, as in the SSE2 kernel.
        const auto mask = (unsigned) _mm256_movemask_ps (_mm256_cmp_ps (peak, _mm256_set1_ps (threshold), _CMP_GT_OQ));
        if (mask != 0)
            found (context, n, mask);
    }
    if (n < end)
        findCandidatesSse2<Active> (x, n, end, coefficients, threshold, found, context);
}

// Both features are required because the kernel's target attribute lets the compiler use either.
// The init call makes the query valid even if it runs before static constructors.
bool hasAvx2AndFma()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}
#endif

#if QUILLANE_KERNELS_NEON
/** x86's maximum, which NEON's FMAX and FMAXNM are not: b whenever either is
    NaN, so a NaN neither wins nor clears what came before. */
float32x4_t greaterOf (float32x4_t a, float32x4_t b) { return vbslq_f32 (vcgtq_f32 (a, b), a, b); }

LaneSums kWeightingNeon (const Biquad& shelf, const Biquad& highPass, KWeightingState& state, const float* left,
                         const float* right, int numSamples)
{
    // The SSE2 kernel's operations in its order. Compilers that fuse a
    // multiply and an add (GCC does here by default) round a little
    // differently from x86, far below what a loudness reading shows.
    const auto splat = [] (double v) { return vdupq_n_f64 (v); };
    // Gathers one state value of both lanes, which lie four doubles apart in the array.
    const auto lanes = [&state] (int index) {
        const double both[2] { state[0][index], state[1][index] };
        return vld1q_f64 (both);
    };
    const auto sb0 = splat (shelf.b0), sb1 = splat (shelf.b1), sb2 = splat (shelf.b2);
    const auto sa1 = splat (shelf.a1), sa2 = splat (shelf.a2);
    const auto hb0 = splat (highPass.b0), hb1 = splat (highPass.b1), hb2 = splat (highPass.b2);
    const auto ha1 = splat (highPass.a1), ha2 = splat (highPass.a2);
    auto s1 = lanes (0), s2 = lanes (1), h1 = lanes (2), h2 = lanes (3);
    auto acc = vdupq_n_f64 (0.0);
    for (int i = 0; i < numSamples; ++i)
    {
        const double in[2] { (double) left[i], (double) right[i] };
        const auto x = vld1q_f64 (in);
        const auto y = vaddq_f64 (vmulq_f64 (sb0, x), s1);
        s1 = vsubq_f64 (vaddq_f64 (vmulq_f64 (sb1, x), s2), vmulq_f64 (sa1, y));
        s2 = vsubq_f64 (vmulq_f64 (sb2, x), vmulq_f64 (sa2, y));
        const auto z = vaddq_f64 (vmulq_f64 (hb0, y), h1);
        h1 = vsubq_f64 (vaddq_f64 (vmulq_f64 (hb1, y), h2), vmulq_f64 (ha1, z));
        h2 = vsubq_f64 (vmulq_f64 (hb2, y), vmulq_f64 (ha2, z));
        acc = vaddq_f64 (acc, vmulq_f64 (z, z));
    }
    const auto keep = [&state] (float64x2_t v, int index) {
        state[0][index] = vgetq_lane_f64 (v, 0);
        state[1][index] = vgetq_lane_f64 (v, 1);
    };
    keep (s1, 0);
    keep (s2, 1);
    keep (h1, 2);
    keep (h2, 3);
    return { vgetq_lane_f64 (acc, 0), vgetq_lane_f64 (acc, 1) };
}

float absoluteMaximumNeon (const float* x, int length)
{
    auto m = vdupq_n_f32 (0.0f);
    int i = 0;
    // m goes second because greaterOf returns its second argument when either is NaN, so a NaN
    // input leaves the maximum unchanged.
    for (; i + 4 <= length; i += 4)
        m = greaterOf (vabsq_f32 (vld1q_f32 (x + i)), m);
    auto result = vmaxvq_f32 (m); // no NaN can be in m
    for (; i < length; ++i)
        result = std::max (result, std::abs (x[i]));
    return result;
}

template <int Active>
void findCandidatesNeon (const float* x, int begin, int end, const float* coefficients, const float& threshold,
                         CandidateHandler found, void* context)
{
    // NEON has no movemask. Each lane that compares true is all ones, so masking it with its own
    // bit and adding the lanes builds the same mask: lanes 1 and 3 give 2 + 8 = 10.
    const std::uint32_t bits[4] { 1, 2, 4, 8 };
    const auto laneBits = vld1q_u32 (bits);
    for (int n = begin; n < end; n += 4)
    {
        float32x4_t window[taps];
        for (int k = 0; k < taps; ++k)
            window[k] = vld1q_f32 (x + n - k);

        auto peak = vdupq_n_f32 (0.0f);
        for (int a = 0; a < Active; ++a)
        {
            const auto* h = coefficients + a * taps;
            auto even = vmulq_n_f32 (window[0], h[0]);
            auto odd = vmulq_n_f32 (window[1], h[1]);
            for (int k = 2; k < taps; k += 2)
            {
                even = vaddq_f32 (even, vmulq_n_f32 (window[k], h[k]));
                odd = vaddq_f32 (odd, vmulq_n_f32 (window[k + 1], h[k + 1]));
            }
            peak = greaterOf (peak, vabsq_f32 (vaddq_f32 (even, odd)));
        }
        const auto above = vcgtq_f32 (peak, vdupq_n_f32 (threshold));
        const auto mask = (unsigned) vaddvq_u32 (vandq_u32 (above, laneBits));
        if (mask != 0)
            found (context, n, mask);
    }
}

bool anyNonFiniteNeon (const float* x, int length)
{
    // x * 0 is 0 for every finite x and NaN otherwise, and a NaN stays in the sum.
    auto sum = vdupq_n_f32 (0.0f);
    int i = 0;
    for (; i + 4 <= length; i += 4)
        sum = vaddq_f32 (sum, vmulq_n_f32 (vld1q_f32 (x + i), 0.0f));
    for (; i < length; ++i)
        if (! std::isfinite (x[i]))
            return true;
    // A NaN lane is unequal to itself and compares to 0, while the others give all ones, so the
    // minimum is 0 as soon as one lane holds a NaN.
    return vminvq_u32 (vceqq_f32 (sum, sum)) == 0;
}
#endif

} // namespace

// Tests the macros in the same order as the selectors below; keep them in step, or the name would
// not match the kernel that runs.
const char* baselineName()
{
#if QUILLANE_KERNELS_SSE2
    return "SSE2";
#elif QUILLANE_KERNELS_NEON
    return "NEON";
#else
    return "plain";
#endif
}

// There is no AVX2 filter, as only two signals run side by side, so widestAvailable and baseline
// give the same kernel.
KWeighting kWeighting (Instructions instructions)
{
    if (instructions == Instructions::plain)
        return plain::kWeighting;
#if QUILLANE_KERNELS_SSE2
    return kWeightingSse2;
#elif QUILLANE_KERNELS_NEON
    return kWeightingNeon;
#else
    return plain::kWeighting;
#endif
}

AbsoluteMaximum absoluteMaximum (Instructions instructions)
{
    if (instructions == Instructions::plain)
        return plain::absoluteMaximum;
#if QUILLANE_KERNELS_SSE2
    return absoluteMaximumSse2;
#elif QUILLANE_KERNELS_NEON
    return absoluteMaximumNeon;
#else
    return plain::absoluteMaximum;
#endif
}

// Any count other than 2 gets the four-phase kernel, which reads 4 * 12 = 48 coefficients.
CandidateFinder candidateFinder (Instructions instructions, int numPhases)
{
    const auto two = numPhases == 2;
    if (instructions == Instructions::plain)
        return plain::candidateFinder (numPhases);
#if QUILLANE_KERNELS_AVX2
    // The processor is asked once, at the first call that gets here; initialising a local static
    // is thread-safe.
    static const bool avx2 = hasAvx2AndFma();
    // baseline skips this even on a processor with AVX2, which lets the SSE2 search be run there
    // too.
    if (instructions == Instructions::widestAvailable && avx2)
        return two ? findCandidatesAvx2<2> : findCandidatesAvx2<4>;
#endif
#if QUILLANE_KERNELS_SSE2
    return two ? findCandidatesSse2<2> : findCandidatesSse2<4>;
#elif QUILLANE_KERNELS_NEON
    return two ? findCandidatesNeon<2> : findCandidatesNeon<4>;
#else
    (void) two;
    return plain::candidateFinder (numPhases);
#endif
}

bool anyNonFinite (const float* x, int length)
{
#if QUILLANE_KERNELS_SSE2
    return anyNonFiniteSse2 (x, length);
#elif QUILLANE_KERNELS_NEON
    return anyNonFiniteNeon (x, length);
#else
    return plain::anyNonFinite (x, length);
#endif
}
} // namespace VectorKernels
