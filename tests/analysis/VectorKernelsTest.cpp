// The vector kernels against their plain C++ twins on the same signals. The
// plain ones are all that runs where no vector build exists, and the two must
// treat NaN and infinity alike: the meters' results depend on it.
#include "ReferenceCoefficients.h"
#include "analysis/TruePeakMeter.h"
#include "analysis/VectorKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
using VectorKernels::Instructions;

constexpr double pi = 3.14159265358979323846;
// The analyzer's tolerance against the reference measurement.
constexpr double toleranceLU = 0.0005;
// The true-peak meter's margin: float estimates of an output may differ by
// less than this times the largest input in its window.
constexpr double estimateBand = 1.0e-5;

const float quietNaN = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// The builds compared with plain, which serves as the yardstick and so is not listed.
const Instructions vectorBuilds[] { Instructions::baseline, Instructions::widestAvailable };

std::string nameOf (Instructions instructions)
{
    return instructions == Instructions::plain ? "plain"
         : instructions == Instructions::baseline ? VectorKernels::baselineName()
                                                  : "widest available";
}

float noise (int index, std::uint32_t seed)
{
    // A fixed hash, so every run measures the same noise.
    auto h = (std::uint32_t) index * 2654435761u ^ (seed * 40503u + 0x9E3779B9u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // The low 24 bits divided by 2^23 give 0 up to just under 2, so the result lies in [-1, 1):
    // 0x800000 maps to 0.0. Every such value fits a float exactly.
    return (float) ((double) (h & 0xFFFFFF) / (double) 0x800000 - 1.0);
}

struct Signal
{
    std::string name;
    double rate;
    std::vector<float> samples;
};

// Calls f with the sample index, from 0 up to the rounded product of seconds and rate; f has to
// know the rate itself.
template <typename F>
Signal makeSignal (std::string name, double rate, double seconds, F&& f)
{
    Signal s { std::move (name), rate, std::vector<float> ((size_t) std::lround (seconds * rate)) };
    for (size_t i = 0; i < s.samples.size(); ++i)
        s.samples[i] = f ((int) i);
    return s;
}

const std::vector<Signal>& signals()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    // The rates cover both the 4x range and the 2x range of the true-peak interpolation. A test
    // below picks the noise by its index, 2.
    static const std::vector<Signal> table {
        makeSignal ("sine 997 Hz -6 dB 48k", 48000.0, 1.0,
                    [] (int i) { return (float) (0.5 * std::sin (2.0 * pi * 997.0 * i / 48000.0)); }),
        makeSignal ("sine 10 kHz full scale 44.1k", 44100.0, 1.0,
                    [] (int i) { return (float) std::sin (2.0 * pi * 10000.0 * i / 44100.0 + 0.3); }),
        makeSignal ("noise 48k", 48000.0, 1.0, [] (int i) { return 0.5f * noise (i, 1); }),
        makeSignal ("quiet noise 96k", 96000.0, 0.5, [] (int i) { return 1.0e-4f * noise (i, 2); }),
        makeSignal ("clipped noise 44.1k", 44100.0, 1.0,
                    [] (int i) { return std::clamp (4.0f * noise (i, 3), -1.0f, 1.0f); }),
        makeSignal ("full scale square 48k", 48000.0, 0.5, [] (int i) { return (i / 24) % 2 == 0 ? 1.0f : -1.0f; }),
        // Samples at +-0.7071 with the crests between them, near +0.08 dBTP.
        makeSignal ("inter-sample peaks 48k", 48000.0, 0.5,
                    [] (int i) { return (float) std::sin (2.0 * pi * 12000.0 * i / 48000.0 + pi / 4.0); }),
        makeSignal ("inter-sample peaks 96k", 96000.0, 0.5,
                    [] (int i) { return (float) std::sin (2.0 * pi * 24000.0 * i / 96000.0 + pi / 4.0); }),
        makeSignal ("silence then an impulse 44.1k", 44100.0, 0.5, [] (int i) { return i == 9001 ? -1.0f : 0.0f; }),
    };
    return table;
}

/** The signal with NaN spread through it, lone and in a run, and unless
    nanOnly, infinities too: lone ones, and a positive one near a negative one,
    whose products cancel into NaN. */
std::vector<float> withNonFinite (std::vector<float> x, bool nanOnly = false)
{
    // Ignores positions past the end, so a short signal simply gets fewer bad samples. That also
    // covers x.size() - 2 wrapping round to a huge index when fewer than two samples exist.
    const auto at = [&x] (size_t i, float v) {
        if (i < x.size())
            x[i] = v;
    };
    at (3, quietNaN);
    // Nine NaN in a row, 2000 to 2008; the absolute-maximum test reads exactly this stretch and
    // must change with it.
    for (size_t i = 2000; i < 2009; ++i)
        at (i, quietNaN);
    at (x.size() - 2, quietNaN);
    if (! nanOnly)
    {
        at (40, infinity);
        at (1001, -infinity);
        // Five samples apart, so a 12-tap window can hold both: outputs 3005 to 3011 see the two
        // infinities together.
        at (3000, infinity);
        at (3005, -infinity);
    }
    return x;
}

// ---------------------------------------------------------------------------
// K-weighting

struct Filters
{
    VectorKernels::Biquad shelf, highPass;
};

// Takes the coefficients from the reference header and copies them field by field into the
// kernels' own type, so the kernels are not tested on coefficients of the plug-in's making.
Filters kWeightingAt (double rate)
{
    const auto s = ReferenceCoefficients::highShelf (rate);
    const auto h = ReferenceCoefficients::highPass (rate);
    return { { s.b0, s.b1, s.b2, s.a1, s.a2 }, { h.b0, h.b1, h.b2, h.a1, h.a2 } };
}

/** Sums of squares of both lanes per 100 ms, as the gating adds them up; each
    100 ms is fed in pieces of 1, 7 and 13 samples and the rest, so the state
    carries across calls of every length. */
std::vector<VectorKernels::LaneSums> kWeightedSums (Instructions instructions, const std::vector<float>& lane0,
                                                    const std::vector<float>& lane1, double rate)
{
    const auto filters = kWeightingAt (rate);
    const auto kernel = VectorKernels::kWeighting (instructions);
    const auto length = (int) std::min (lane0.size(), lane1.size());
    const auto hop = (int) std::lround (0.1 * rate);
    // Declared outside the loop, because the filter runs on through the whole signal; resetting it
    // per 100 ms would add a transient to every sum.
    VectorKernels::KWeightingState state {};
    std::vector<VectorKernels::LaneSums> sums;
    for (int start = 0; start < length; start += hop)
    {
        const auto end = std::min (length, start + hop);
        VectorKernels::LaneSums sum { 0.0, 0.0 };
        for (int at = start, piece = 0; at < end; ++piece)
        {
            // At 44.1 kHz a hop of 4410 samples is fed as 1, 7, 13 and 4389. From the fourth piece
            // on the index stays at 3, the remainder, and the outer minimum keeps a short last hop
            // from being overrun.
            const int lengths[] { 1, 7, 13, end - at };
            const auto n = std::min (lengths[std::min (piece, 3)], end - at);
            const auto s = kernel (filters.shelf, filters.highPass, state, lane0.data() + at, lane1.data() + at, n);
            sum.lane0 += s.lane0;
            sum.lane1 += s.lane1;
            at += n;
        }
        sums.push_back (sum);
    }
    return sums;
}

/** Equal within the loudness tolerance, or the same NaN or infinity. */
testing::AssertionResult sameEnergy (double vector, double plain)
{
    // Equality accepts infinities of one sign and two exact zeros. NaN never equals itself and
    // needs its own test.
    if (vector == plain || (std::isnan (vector) && std::isnan (plain)))
        return testing::AssertionSuccess();
    // 0.0005 dB allows a relative difference of about 0.000115. Where plain is zero no ratio
    // exists, so only an exact zero passes, by the test above.
    if (std::isfinite (vector) && std::isfinite (plain) && plain > 0.0
        && std::abs (10.0 * std::log10 (vector / plain)) <= toleranceLU)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << vector << " against plain " << plain;
}

void expectSameKWeighting (const std::vector<float>& lane0, const std::vector<float>& lane1, double rate,
                           const std::string& what)
{
    const auto plain = kWeightedSums (Instructions::plain, lane0, lane1, rate);
    for (auto instructions : vectorBuilds)
    {
        const auto vector = kWeightedSums (instructions, lane0, lane1, rate);
        // Both loops index by plain.size(), so a difference in length must end the comparison
        // here.
        ASSERT_EQ (vector.size(), plain.size());
        int mismatches = 0;
        // Stops a build after three or four mismatches, since a wrong filter would otherwise
        // report nearly every block.
        for (size_t j = 0; j < plain.size() && mismatches < 3; ++j)
        {
            const auto first = sameEnergy (vector[j].lane0, plain[j].lane0);
            const auto second = sameEnergy (vector[j].lane1, plain[j].lane1);
            EXPECT_TRUE (first) << what << ", " << nameOf (instructions) << ", lane 0, 100 ms block " << j;
            EXPECT_TRUE (second) << what << ", " << nameOf (instructions) << ", lane 1, 100 ms block " << j;
            mismatches += (first ? 0 : 1) + (second ? 0 : 1);
        }
    }
}

// ---------------------------------------------------------------------------
// True-peak candidates

/** Which outputs n (11 <= n < end) the kernel reports above threshold. */
std::vector<bool> candidates (Instructions instructions, const std::vector<float>& x, int numPhases,
                              float threshold)
{
    const auto phases = ReferenceCoefficients::interpolationPhases();
    // Two phases means 0 and 2, the halfway point between samples; four means 0 to 3. The
    // coefficients follow phase by phase, 12 taps each, converted to float.
    const int used[] { 0, numPhases == 2 ? 2 : 1, 2, 3 };
    std::vector<float> coefficients;
    for (int a = 0; a < numPhases; ++a)
        for (auto tap : phases[(size_t) used[a]])
            coefficients.push_back ((float) tap);

    // The first output with a full window: index 11 reaches back to sample 0.
    const auto begin = VectorKernels::taps - 1;
    // The number of outputs is rounded down to a multiple of four. With 22050 samples, 22039
    // outputs become 22036 and end is 22047, so up to three at the tail stay untested.
    const auto end = begin + ((int) x.size() - begin) / 4 * 4;
    struct Found
    {
        // One flag per sample index, so flags can be read by output number without subtracting
        // begin.
        std::vector<bool> flags;
        int end;
    } found { std::vector<bool> (x.size(), false), end };
    // The lambda captures nothing, so that it can be passed as a plain function; the results
    // travel through context instead. Bit i of the mask stands for output n + i.
    const auto record = [] (void* context, int n, unsigned mask) {
        auto& f = *static_cast<Found*> (context);
        for (int i = 0; i < 32; ++i)
            if ((mask >> i & 1u) != 0)
            {
                // Checked before the write, because a stray bit could otherwise index past the
                // flags. The assertion leaves only this callback, and the kernel carries on.
                ASSERT_LT (n + i, f.end) << "an output past the end";
                f.flags[(size_t) (n + i)] = true;
            }
    };
    VectorKernels::candidateFinder (instructions, numPhases) (x.data(), begin, end, coefficients.data(), threshold,
                                                              record, &found);
    return found.flags;
}

/** The largest magnitude of the active phases' outputs at n, in double. */
double exactPeak (const std::vector<float>& x, int n, int numPhases)
{
    // Kept between calls because this runs once for nearly every output of every signal.
    static const auto phases = ReferenceCoefficients::interpolationPhases();
    double peak = 0.0;
    for (int p = 0; p < 4; ++p)
    {
        if (numPhases == 2 && p % 2 == 1)
            continue;
        double y = 0.0;
        // Needs n of at least 11; a smaller n would read before the first sample.
        for (int k = 0; k < 12; ++k)
            y += phases[(size_t) p][(size_t) k] * (double) x[(size_t) (n - k)];
        peak = std::max (peak, std::abs (y));
    }
    return peak;
}

/** Every kernel reports exactly the outputs above threshold, but for those
    within the float estimates' band of it; an output whose window holds a
    NaN never; and where infinities meet, what the plain kernel reports.
    expectSome: the threshold is low enough for some output to pass it. */
void expectFaithfulCandidates (const std::vector<float>& x, float threshold, bool expectSome,
                               const std::string& what)
{
    for (int numPhases : { 2, 4 })
    {
        // Found anew for each phase count, since more phases can bring more outputs above the
        // threshold.
        const auto plain = candidates (Instructions::plain, x, numPhases, threshold);
        for (auto instructions : { Instructions::plain, Instructions::baseline, Instructions::widestAvailable })
        {
            const auto found = candidates (instructions, x, numPhases, threshold);
            // Must stay the same formula as in candidates: outputs beyond its end are never
            // flagged and would count as missed.
            const auto end = 11 + ((int) x.size() - 11) / 4 * 4;
            int wrong = 0, reported = 0;
            std::string first;
            for (int n = 11; n < end; ++n)
            {
                bool anyNaN = false, anyInf = false;
                double largest = 0.0;
                for (int k = 0; k < 12; ++k)
                {
                    const auto v = x[(size_t) (n - k)];
                    anyNaN = anyNaN || std::isnan (v);
                    anyInf = anyInf || std::isinf (v);
                    // The band scales with the largest input in the window, since float rounding
                    // grows with the values being summed.
                    largest = std::max (largest, (double) std::abs (v));
                }
                bool ok = true;
                // NaN is tested first, so a window with both NaN and infinity must not be
                // reported. Infinity comes next, because the band arithmetic below would have no
                // meaning with it.
                if (anyNaN)
                    ok = ! found[(size_t) n];
                else if (anyInf)
                    ok = found[(size_t) n] == plain[(size_t) n];
                else
                {
                    const auto peak = exactPeak (x, n, numPhases);
                    const auto band = estimateBand * largest;
                    // With threshold 0.5 and a largest input of 1.0 the band is 0.00001: a peak of
                    // 0.50002 must be reported, 0.49998 must not, and 0.500005 may go either way.
                    ok = found[(size_t) n] ? peak > (double) threshold - band : peak < (double) threshold + band;
                    // Two builds may disagree on an output only when its exact peak lies inside
                    // the band.
                    if (found[(size_t) n] != plain[(size_t) n])
                        ok = ok && std::abs (peak - (double) threshold) <= band;
                }
                reported += found[(size_t) n];
                // The counter moves only on a failure, and its old value of 0 marks the first one,
                // whose index goes into the message.
                if (! ok && wrong++ == 0)
                    first = std::to_string (n);
            }
            EXPECT_EQ (wrong, 0) << what << ", " << numPhases << " phases, " << nameOf (instructions)
                                 << ", threshold " << threshold << ", first wrong output " << first;
            // Guards against an empty success: with a low threshold, a kernel that reports nothing
            // fails here.
            EXPECT_TRUE (reported > 0 || ! expectSome) << what << ", " << nameOf (instructions);
        }
    }
}

// A comparison with NaN is false, so NaN never becomes the maximum; an empty signal gives 0.
float absoluteMaximumOf (const std::vector<float>& x)
{
    float m = 0.0f;
    for (auto v : x)
        if (std::abs (v) > m)
            m = std::abs (v);
    return m;
}
} // namespace

TEST (VectorKernels, KWeightingMatchesPlainOnRealSignals)
{
    const auto& table = signals();
    for (size_t i = 0; i < table.size(); ++i)
    {
        // A different signal in the other lane: the lanes must not mix.
        const auto& other = table[(i + 1) % table.size()];
        // The neighbour in the table may have been made for another rate. That does no harm, as
        // both lanes are just samples to the filter, and the shorter one sets the length.
        expectSameKWeighting (table[i].samples, other.samples, table[i].rate, table[i].name);
    }
}

TEST (VectorKernels, KWeightingTreatsNaNAndInfinityLikePlainInItsOwnLaneOnly)
{
    for (const auto& s : signals())
    {
        const auto dirty = withNonFinite (s.samples);
        expectSameKWeighting (s.samples, dirty, s.rate, s.name + " with NaN and infinity in lane 1");
        expectSameKWeighting (dirty, s.samples, s.rate, s.name + " with NaN and infinity in lane 0");

        // The clean lane reads the same whatever the other one holds.
        for (auto instructions : { Instructions::plain, Instructions::baseline })
        {
            const auto clean = kWeightedSums (instructions, s.samples, s.samples, s.rate);
            const auto mixed = kWeightedSums (instructions, s.samples, dirty, s.rate);
            // Compared exactly rather than within the tolerance: the same build on the same lane
            // must give the same bits whatever its neighbour holds.
            for (size_t j = 0; j < clean.size(); ++j)
                ASSERT_EQ (mixed[j].lane0, clean[j].lane0) << s.name << ", " << nameOf (instructions) << ", " << j;
            // The filter feeds its output back, so once a NaN enters, the lane stays NaN to the
            // end.
            EXPECT_TRUE (std::isnan (mixed.back().lane1)) << s.name << ", " << nameOf (instructions);
        }
    }
}

TEST (VectorKernels, AbsoluteMaximumMatchesPlainAndPassesOverNaN)
{
    for (const auto& s : signals())
        for (const auto& x : { s.samples, withNonFinite (s.samples) })
            for (int offset = 0; offset < 4; ++offset)
                for (int length : { 0, 1, 3, 4, 5, 13, 4096, (int) x.size() - offset })
                {
                    // The four start offsets vary the alignment, and the short lengths leave
                    // remainders around groups of four. The last length runs to the end of the
                    // signal. The comparison is exact because a maximum involves no rounding.
                    const auto* start = x.data() + offset;
                    const auto plain = VectorKernels::absoluteMaximum (Instructions::plain) (start, length);
                    for (auto instructions : vectorBuilds)
                        EXPECT_EQ (VectorKernels::absoluteMaximum (instructions) (start, length), plain)
                            << s.name << ", " << nameOf (instructions) << ", from " << offset << ", " << length;
                }

    const std::vector<float> nanOnly (9, quietNaN);
    // The largest magnitude here is a negative infinity with NaN on both sides; it must come back
    // positive.
    const std::vector<float> negativeInfinity { 0.5f, quietNaN, -infinity, 0.25f, quietNaN };
    for (auto instructions : { Instructions::plain, Instructions::baseline, Instructions::widestAvailable })
    {
        const auto kernel = VectorKernels::absoluteMaximum (instructions);
        EXPECT_EQ (kernel (nanOnly.data(), (int) nanOnly.size()), 0.0f) << nameOf (instructions);
        EXPECT_EQ (kernel (negativeInfinity.data(), 5), infinity) << nameOf (instructions);
        const auto dirty = withNonFinite (signals()[2].samples);
        // The run of nine NaN planted at 2000 fills the whole range, so nothing is left to raise
        // the maximum above 0.
        EXPECT_EQ (kernel (dirty.data() + 2000, 9), 0.0f) << "a run of NaN, " << nameOf (instructions);
    }
}

TEST (VectorKernels, TruePeakCandidatesAreTheOutputsAboveTheThreshold)
{
    for (const auto& s : signals())
    {
        const auto peak = absoluteMaximumOf (s.samples);
        // Outputs above the threshold are demanded only at half the peak. At 1.0 an output passes
        // only if a crest between samples exceeds the largest sample, which not every signal has.
        for (auto fraction : { 0.5f, 0.9f, 1.0f })
            expectFaithfulCandidates (s.samples, fraction * peak, fraction < 0.6f, s.name);
    }
}

TEST (VectorKernels, TruePeakCandidatesSkipNaNAndFollowPlainWhereInfinitiesMeet)
{
    // The threshold comes from the signal before the bad samples are put in; taken afterwards, it
    // would be infinite wherever infinities were planted.
    for (const auto& s : signals())
        for (bool nanOnly : { true, false })
            expectFaithfulCandidates (withNonFinite (s.samples, nanOnly), 0.25f * absoluteMaximumOf (s.samples), true,
                                      s.name + (nanOnly ? " with NaN" : " with NaN and infinity"));
}

TEST (VectorKernels, TruePeakMetersAgreeOnEveryBuild)
{
    // Whole meters from the vector kernels and from the plain ones, fed in
    // pieces that start and end anywhere: NaN is passed over, an infinity is
    // an infinite peak.
    struct Variant
    {
        const char* name;
        // A function pointer is enough because the lambdas in the table capture nothing. Finite
        // tells which outcome the last check expects.
        std::vector<float> (*make) (const std::vector<float>&);
        bool finite;
    };
    const Variant variants[] {
        { "clean", [] (const std::vector<float>& x) { return x; }, true },
        { "with NaN", [] (const std::vector<float>& x) { return withNonFinite (x, true); }, true },
        { "with NaN and infinity", [] (const std::vector<float>& x) { return withNonFinite (x); }, false },
    };
    const Instructions builds[] { Instructions::plain, Instructions::baseline, Instructions::widestAvailable };
    for (const auto& s : signals())
        for (const auto& variant : variants)
        {
            const auto x = variant.make (s.samples);
            const auto what = s.name + ", " + variant.name;
            float results[3] {};
            for (int b = 0; b < 3; ++b)
            {
                TruePeakMeter meter (1, s.rate, builds[b]);
                // The lengths repeat in turn and include 11 and 12, one less than the taps and
                // exactly the taps, so windows reach back over one or several earlier pieces.
                const int pieces[] { 1, 7, 11, 12, 256, 1000, 4093 };
                for (int at = 0, p = 0; at < (int) x.size(); ++p)
                {
                    const auto n = std::min (pieces[p % 7], (int) x.size() - at);
                    meter.addChannelPiece (0, x.data() + at, n);
                    at += n;
                }
                results[b] = meter.getMaximum();
            }
            // Exact equality, although the candidate finders may differ close to the threshold:
            // such differences must not reach the final maximum.
            EXPECT_EQ (results[1], results[0]) << what << ", " << nameOf (builds[1]);
            EXPECT_EQ (results[2], results[0]) << what << ", " << nameOf (builds[2]);
            EXPECT_TRUE (variant.finite ? std::isfinite (results[0]) && results[0] > 0.0f : results[0] == infinity)
                << what << ": " << results[0];
        }
}

TEST (VectorKernels, NonFiniteCheckFindsEveryKindAtEveryPosition)
{
    // The extremes of the finite range, including negative zero and the smallest denormal, none of
    // which may be taken for infinity or NaN.
    const float finite[] { 1.0f, -0.0f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::min() };
    const float bad[] { quietNaN, -quietNaN, infinity, -infinity, std::numeric_limits<float>::signaling_NaN() };
    // Forty samples leave room for the furthest write, index 3 + 19 = 22, so the position just
    // past the end is still inside the vector.
    std::vector<float> x (40);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = finite[i % 6];

    for (int offset = 0; offset < 4; ++offset)
        for (int length = 0; length <= 19; ++length)
        {
            auto* start = x.data() + offset;
            // Checked before anything is planted, so a false alarm on finite values shows up on
            // its own. Length 0 must also give false.
            EXPECT_FALSE (VectorKernels::anyNonFinite (start, length)) << offset << ", " << length;
            EXPECT_FALSE (VectorKernels::plain::anyNonFinite (start, length)) << offset << ", " << length;
            for (auto value : bad)
                for (int at = 0; at <= length; ++at)
                {
                    const auto kept = start[at];
                    start[at] = value;
                    // Just past the end must not count.
                    const auto expected = at < length;
                    EXPECT_EQ (VectorKernels::anyNonFinite (start, length), expected)
                        << VectorKernels::baselineName() << ", " << value << " at " << at << " of " << length;
                    EXPECT_EQ (VectorKernels::plain::anyNonFinite (start, length), expected)
                        << "plain, " << value << " at " << at << " of " << length;
                    // Puts the finite value back, so that exactly one bad sample is present at a
                    // time.
                    start[at] = kept;
                }
        }
}
