/*
 * Checks Aligner::align against tracks whose offset, polarity and gain are known because the tests
 * make them. One long stretch of seeded noise serves as the shared material: the reference is cut
 * from its middle, and a track is cut from a shifted place in it, resampled, or made from another
 * seed. A positive offset means the track has the content later than the reference. The tests
 * cover exact shifts, a one-sided stereo track, pairs that must be refused with a given reason, a
 * small speed change and a cancelled search. Fixed seeds make every run use the same samples.
 */
#include "analysis/Aligner.h"
#include "audiofile/TrackDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr int second = 44100;
// Room for the longest shift on either side of the reference.
constexpr int margin = 11 * second;
// With the margins the material is 11 + 30 + 11 = 52 s long. A shift of +10 s reads it from 1 s to
// 31 s and one of -10 s from 21 s to 51 s, so both stay inside.
constexpr int referenceLength = 30 * second;

/** Noise through three one-pole low-passes at 3 kHz, in notes of a few per
    second that swell and fade: broadband enough to pin a peak, with the
    falling spectrum and the dynamics of music. */
std::vector<float> musicLikeNoise (int length, int seed)
{
    // The seed decides the sequence: material, stereo width, unrelated track and added noise use
    // different seeds so that they don't correlate with each other.
    juce::Random random (seed);
    std::vector<float> samples ((size_t) length);
    const auto pole = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 3000.0 / rate);
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const auto noise = random.nextFloat() * 2.0f - 1.0f;
        // Each stage equals (1 - pole) * input + pole * previous, with pole about 0.65, so it
        // passes low frequencies at unity gain.
        s1 = noise + pole * (s1 - noise);
        s2 = s1 + pole * (s2 - s1);
        s3 = s2 + pole * (s3 - s2);
        const auto t = (double) i / rate;
        const auto swell = 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.13 * t);
        // Restarts at 1 every 0.37 s and decays to about 0.23, which makes the note factor below
        // run from 1 down to about 0.46.
        const auto note = std::exp (-4.0 * std::fmod (t, 0.37));
        samples[(size_t) i] = (float) (2.0 * (0.15 + 0.85 * swell) * (0.3 + 0.7 * note)) * s3;
    }
    return samples;
}

// A sinc under a Blackman window that is 1 at t = 0 and reaches zero at halfWidth. The centre is
// handled apart because sin (pi t) / (pi t) would be 0 / 0 there.
double blackmanSinc (double t, int halfWidth)
{
    if (std::abs (t) >= halfWidth)
        return 0.0;
    const auto pi = juce::MathConstants<double>::pi;
    const auto phase = pi * (t + halfWidth) / halfWidth; // 0..2 pi over the window
    const auto window = 0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase);
    return std::abs (t) < 1.0e-12 ? window : window * std::sin (pi * t) / (pi * t);
}

/** source read at start + n + delay for n = 0..length-1, between samples by a
    windowed sinc: a fractional delay. */
std::vector<float> readAt (const std::vector<float>& source, int start, double delay, int length)
{
    constexpr int halfWidth = 64;
    // floor rather than truncation keeps fraction in 0..1 for negative delays too: -0.23 becomes
    // whole -1 and fraction 0.77.
    const auto whole = (int) std::floor (delay);
    const auto fraction = delay - whole;
    std::vector<double> taps;
    // The 128 taps run from -63 to 64, not symmetrically, because the point read lies between k =
    // 0 and k = 1. Tap k is stored at index k + 63, which the sum below must match. Samples
    // outside the source count as zero.
    for (int k = -halfWidth + 1; k <= halfWidth; ++k)
        taps.push_back (blackmanSinc (fraction - k, halfWidth));
    std::vector<float> out ((size_t) length);
    for (int n = 0; n < length; ++n)
    {
        auto sum = 0.0;
        for (int k = -halfWidth + 1; k <= halfWidth; ++k)
            if (const auto index = start + n + whole + k; index >= 0 && index < (int) source.size())
                sum += (double) source[(size_t) index] * taps[(size_t) (k + halfWidth - 1)];
        out[(size_t) n] = (float) sum;
    }
    return out;
}

juce::AudioBuffer<float> stereo (const std::vector<float>& left, const std::vector<float>& right)
{
    juce::AudioBuffer<float> buffer (2, (int) left.size());
    buffer.copyFrom (0, 0, left.data(), (int) left.size());
    buffer.copyFrom (1, 0, right.data(), (int) right.size());
    return buffer;
}

juce::AudioBuffer<float> mono (const std::vector<float>& samples)
{
    juce::AudioBuffer<float> buffer (1, (int) samples.size());
    buffer.copyFrom (0, 0, samples.data(), (int) samples.size());
    return buffer;
}

/** The reference: one stretch of the material, stereo, its right channel
    widened by unrelated noise (which leaves the fold to mono undelayed). */
juce::AudioBuffer<float> referenceOf (const std::vector<float>& material)
{
    std::vector<float> left (material.begin() + margin, material.begin() + margin + referenceLength);
    auto right = left;
    const auto width = musicLikeNoise (referenceLength, 3);
    for (size_t i = 0; i < right.size(); ++i)
        right[i] = 0.9f * left[i] + 0.1f * width[i];
    return stereo (left, right);
}

/** The same stretch found offset samples later, at gainDb, inverted or not,
    with noise 60 dB under full scale. */
juce::AudioBuffer<float> shiftedCopy (const std::vector<float>& material, double offset, double gainDb, bool inverted)
{
    // Track sample n is material sample margin + n - offset. For 37 the copy starts 37 samples
    // early, so the reference's first sample lands at index 37. For -0.37, whole is -1 and the
    // read starts at margin + 1 with a delay of -0.63, which is margin + 0.37. Whole offsets are
    // copied directly, without any interpolation error.
    const auto whole = std::floor (offset);
    auto samples = offset == whole
                       ? std::vector<float> (material.begin() + margin - (int) whole,
                                             material.begin() + margin - (int) whole + referenceLength)
                       : readAt (material, margin - (int) whole, whole - offset, referenceLength);
    const auto gain = (float) (juce::Decibels::decibelsToGain (gainDb) * (inverted ? -1.0 : 1.0));
    // The noise is added after the gain, so its level stays the same while the content's changes:
    // at -12 dB it is relatively louder.
    juce::Random random (99);
    for (auto& s : samples)
        s = gain * s + 0.001f * (random.nextFloat() * 2.0f - 1.0f);
    return mono (samples);
}

// Built on the first call and kept for the whole run, so the costly noise is made once and the
// returned reference stays valid.
const std::vector<float>& material()
{
    static const auto samples = musicLikeNoise (referenceLength + 2 * margin, 1);
    return samples;
}

struct ShiftCase
{
    double offset; // samples
    bool inverted;
    double gainDb;
};

class AlignerShifts : public testing::TestWithParam<ShiftCase>
{
};
} // namespace

TEST_P (AlignerShifts, FindsTheWholeOffsetAndPolarityExactly)
{
    const auto& c = GetParam();
    const auto track = shiftedCopy (material(), c.offset, c.gainDb, c.inverted);
    const auto found = Aligner::align (referenceOf (material()), track, rate);
    // Stops the case here, since the offset and fraction checks mean nothing without a match, and
    // prints the aligner's own reason.
    ASSERT_TRUE (found.reliable) << found.reason;
    // The offset is the nearest whole sample and the fraction is signed: 44099.88 must give 44100
    // with a fraction near -0.12, and -0.37 must give 0 with about -0.37.
    EXPECT_EQ (found.offset, (int) std::round (c.offset));
    EXPECT_EQ (found.inverted, c.inverted);
    EXPECT_NEAR (found.offset + found.fraction, c.offset, 0.05);
    // Goes into the test report for information; nothing is asserted on it.
    RecordProperty ("error", juce::String (found.offset + found.fraction - c.offset, 4).toStdString());
    RecordProperty ("score", juce::String (found.score, 4).toStdString());
    // Below 1 for the noise added and the reference's width, which the track lacks.
    EXPECT_GT (found.score, 0.9);
    EXPECT_EQ (found.driftNote(), juce::String());
}

// The first eight shifts are whole samples and take the direct copy; the last five are fractional
// and go through readAt. Both signs, both polarities and gains from -12 to 12 dB occur.
INSTANTIATE_TEST_SUITE_P (AlignerTable, AlignerShifts,
                          testing::Values (ShiftCase { -10.0 * second, false, 0.0 },
                                           ShiftCase { -1.0 * second, true, -12.0 },
                                           ShiftCase { -1.0, false, 12.0 }, ShiftCase { 0.0, true, 0.0 },
                                           ShiftCase { 1.0, true, -12.0 }, ShiftCase { 37.0, false, -6.0 },
                                           ShiftCase { -12345.0, true, 6.0 }, ShiftCase { 10.0 * second, true, 12.0 },
                                           ShiftCase { 0.23, false, 0.0 }, ShiftCase { -0.37, true, -12.0 },
                                           ShiftCase { 1105.41, true, 0.0 }, ShiftCase { -2.05, false, 12.0 },
                                           ShiftCase { 44099.88, false, -6.0 }));

TEST (Aligner, AStereoTrackIsFoldedToMono)
{
    // The content on the left channel alone, the right one silent.
    auto track = shiftedCopy (material(), 501.0, 0.0, true);
    // The two flags keep the existing channel and clear the new one; without the second, the right
    // channel would hold undefined samples.
    track.setSize (2, track.getNumSamples(), true, true);
    const auto found = Aligner::align (referenceOf (material()), track, rate);
    ASSERT_TRUE (found.reliable) << found.reason;
    EXPECT_EQ (found.offset, 501);
    EXPECT_TRUE (found.inverted);
}

TEST (Aligner, UnrelatedSilentAndShortPairsHaveNoReliableMatch)
{
    const auto reference = referenceOf (material());
    const auto other = musicLikeNoise (referenceLength, 2);
    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> reference, track;
        // Compared as a prefix, because the score's digits may vary. "silent" and "the reference
        // is silent" start differently, so the table also checks which side is blamed.
        const char* reason; // the start of it
    };
    const Case cases[] = {
        { "unrelated", reference, mono (other), "no clear match (score 0." },
        { "silent track", reference, mono (std::vector<float> ((size_t) referenceLength, 0.0f)), "silent" },
        { "silent reference", mono (std::vector<float> ((size_t) referenceLength, 0.0f)), mono (other),
          "the reference is silent" },
        { "short track", reference, mono (std::vector<float> (other.begin(), other.begin() + second / 2)),
          "too short" },
        { "empty reference", juce::AudioBuffer<float> (2, 0), mono (other), "too short" },
    };
    for (const auto& c : cases)
    {
        const auto found = Aligner::align (c.reference, c.track, rate);
        EXPECT_FALSE (found.reliable) << c.what;
        EXPECT_TRUE (found.reason.startsWith (c.reason)) << c.what << ": " << found.reason;
        // A refused match must leave the offset at 0, so a caller that applies it moves nothing.
        EXPECT_EQ (found.offset, 0) << c.what;
    }
}

TEST (Aligner, ExcerptsThatDisagreeAreNoReliableMatch)
{
    // A 4 s reference searched in two excerpts: the track holds its first
    // half 5 s late and its second half 7 s late.
    const std::vector<float> reference (material().begin(), material().begin() + 4 * second);
    std::vector<float> track ((size_t) (12 * second), 0.0f);
    std::copy_n (reference.begin(), 2 * second, track.begin() + 5 * second);
    // Content from 2 s in the reference lands at 9 s, hence 7 s late, against 5 s for the first
    // half. Each half matches well on its own, so the refusal has to come from comparing them.
    std::copy_n (reference.begin() + 2 * second, 2 * second, track.begin() + 9 * second);
    const auto found = Aligner::align (mono (reference), mono (track), rate);
    EXPECT_FALSE (found.reliable);
    EXPECT_EQ (found.reason, "the excerpts disagree");
}

TEST (Aligner, ASpeedChangeOfOneTenThousandthIsReportedAsDrift)
{
    const auto reference = referenceOf (material());
    // Played 1.0001 times as fast: what the reference has at n comes at n / 1.0001.
    const auto length = referenceLength;
    std::vector<float> faster ((size_t) length, 0.0f);
    // Thirty seconds of output use up about 132 samples more than 30 s of input, which the extra
    // second supplies. A failed resampling ends the test, as the track would still be zeros.
    ASSERT_TRUE (TrackDecoder::resampleChannel (material().data() + margin, referenceLength + second, rate * 1.0001,
                                                rate, faster.data(), length));
    const auto found = Aligner::align (reference, mono (faster), rate);
    ASSERT_TRUE (found.reliable) << found.reason;
    // Reference sample n arrives at n / 1.0001, a shift of -n * 0.0001 / 1.0001. At the end, n =
    // 1323000, that is about -132.3 samples; the offset checked below is the middle's, about
    // -66.1.
    const auto expected = -1.0e-4 / 1.0001 * referenceLength;
    EXPECT_NEAR (found.drift, expected, 3.0);
    EXPECT_EQ (found.driftNote(),
               "drifts by " + juce::String ((int) std::round (found.drift)) + " samples over the track");
    // Halfway through, the track is that far behind the reference.
    EXPECT_NEAR (found.offset + found.fraction, expected / 2.0, 2.0);
}

TEST (Aligner, ASearchCanBeAbandoned)
{
    const auto reference = referenceOf (material());
    int polls = 0;
    // The callback returns true on the first poll and false on the second. A count of exactly 2
    // shows that the search polls more than once and does not call back after being told to stop.
    const auto found = Aligner::align (reference, shiftedCopy (material(), 5.0, 0.0, false), rate, [&polls] (double) {
        return ++polls < 2;
    });
    EXPECT_FALSE (found.reliable);
    EXPECT_EQ (found.reason, "was cancelled");
    EXPECT_EQ (polls, 2);
}
