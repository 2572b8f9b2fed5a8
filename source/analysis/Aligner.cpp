/*
 * Estimates how far a track is shifted against a reference, whether its polarity is flipped and
 * how the shift drifts. Both are folded to mono, loud excerpts of the reference are each
 * cross-correlated with the track through an FFT, and the resulting matches vote. Running energy
 * sums, built once per signal, serve the choice of excerpts, the silence tests and the scores. The
 * largest group of agreeing matches supplies the mean offset, and a line fitted through it
 * supplies the drift. Each early exit returns an unreliable result with its reason.
 */
#include "analysis/Aligner.h"

#include "analysis/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace
{
// Long enough for a peak far above chance, short enough that a clock running
// 0.01 % off smears it by a few samples only.
constexpr double excerptSeconds = 2.0;
constexpr int maxExcerpts = 6;
constexpr double shortestSeconds = 1.0;
// -80 dBFS: nothing below it is heard, so nothing below it can be matched.
constexpr double silentRms = 1.0e-4;
// Interpolation reads this many correlation values on each side of a peak. ExcerptSearch widens
// its window by this plus one, so a peak at the very end of the lag range still has them all.
constexpr int sincHalfWidth = 24;
// Two versions' clocks differ by far less than 0.1 %: excerpts whose offsets
// differ by no more than that over the distance between them agree.
constexpr double driftTolerance = 0.001;
// The slack left for two excerpts at the same place, where driftTolerance allows nothing.
constexpr double agreementSamples = 2.0;

// Averages the channels, so the level does not grow with their number. A buffer without channels
// gives zeros of the same length, which later count as silent.
std::vector<float> foldToMono (const juce::AudioBuffer<float>& buffer)
{
    const auto channels = buffer.getNumChannels();
    std::vector<float> mono ((size_t) buffer.getNumSamples(), 0.0f);
    if (channels == 0)
        return mono;
    const auto scale = 1.0f / (float) channels;
    for (int c = 0; c < channels; ++c)
    {
        const auto* samples = buffer.getReadPointer (c);
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] += samples[i] * scale;
    }
    return mono;
}

/** Running sums of squares, so the energy of any window costs two reads. */
class Energy
{
public:
    // sums[i] is the energy of the first i samples, hence the extra element. The sums are double
    // because a quiet window late in a long track is a small difference of two large numbers.
    explicit Energy (const std::vector<float>& samples) : sums (samples.size() + 1, 0.0)
    {
        for (size_t i = 0; i < samples.size(); ++i)
            sums[i + 1] = sums[i] + (double) samples[i] * (double) samples[i];
    }

    /** Of [start, start + length), the part outside the samples counting as silence. */
    double of (juce::int64 start, juce::int64 length) const
    {
        const auto size = (juce::int64) sums.size() - 1;
        // Clamping both ends is what makes the outside silent: start -100 with length 300 reads
        // sums[200] - sums[0].
        const auto from = std::clamp<juce::int64> (start, 0, size);
        const auto to = std::clamp<juce::int64> (start + length, 0, size);
        return std::max (0.0, sums[(size_t) to] - sums[(size_t) from]);
    }

    /** The start of the loudest window of length starting within [first, last]. */
    int loudestStart (int first, int last, int length) const
    {
        // Windows overlap by seven eighths, so the result is the loudest on that grid, not of
        // every possible start. The lower limit of 1 keeps the loop moving for lengths below 8.
        const auto hop = std::max (1, length / 8);
        auto best = first;
        auto bestEnergy = -1.0;
        for (auto start = first; start <= last; start += hop)
            if (const auto e = of (start, length); e > bestEnergy)
            {
                best = start;
                bestEnergy = e;
            }
        return best;
    }

private:
    std::vector<double> sums;
};

bool isSilent (const Energy& energy, int start, int length)
{
    // Compares sums rather than levels, which avoids a root and a division: 88200 samples are
    // silent below 1e-8 * 88200 = 0.000882.
    return energy.of (start, length) < silentRms * silentRms * (double) length;
}

// A sinc under a Hann window that falls to zero at 25 samples, one past the last term used, so
// cutting the sum off there leaves no step.
double windowedSinc (double t)
{
    constexpr auto reach = (double) sincHalfWidth + 1.0;
    if (std::abs (t) >= reach)
        return 0.0;
    const auto window = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * t / reach);
    // The sinc's limit at 0 is 1; the formula below would divide zero by zero.
    if (std::abs (t) < 1.0e-12)
        return window;
    const auto x = juce::MathConstants<double>::pi * t;
    return window * std::sin (x) / x;
}

/** The correlation between whole lags: sampled from band-limited signals, it
    is itself band-limited, so sinc interpolation reads it between samples. */
double correlationAt (const std::vector<float>& correlation, int lags, int peak, double fraction)
{
    auto sum = 0.0;
    for (int k = -sincHalfWidth; k <= sincHalfWidth; ++k)
    {
        const auto index = peak + k;
        if (index >= 0 && index < lags)
            sum += (double) correlation[(size_t) index] * windowedSinc (fraction - (double) k);
    }
    return sum;
}

/** The place of the interpolated peak within a sample of the whole one. */
double subSamplePeak (const std::vector<float>& correlation, int lags, int peak, double sign)
{
    // Golden-section search over one sample either side of the whole peak, assuming a single hump
    // there. sign turns the trough of an inverted match into a maximum. Each step keeps 0.618 of
    // the interval, so 48 steps shrink it from 2 to about 2e-10 samples.
    const auto golden = (std::sqrt (5.0) - 1.0) / 2.0;
    auto low = -1.0, high = 1.0;
    auto a = high - golden * (high - low), b = low + golden * (high - low);
    auto fa = sign * correlationAt (correlation, lags, peak, a), fb = sign * correlationAt (correlation, lags, peak, b);
    for (int i = 0; i < 48; ++i)
    {
        // The higher inner point decides which end is dropped. By the golden ratio the surviving
        // inner point lies where the smaller interval needs one, so each step costs a single new
        // correlationAt.
        if (fa > fb)
        {
            high = b;
            b = a;
            fb = fa;
            a = high - golden * (high - low);
            fa = sign * correlationAt (correlation, lags, peak, a);
        }
        else
        {
            low = a;
            a = b;
            fa = fb;
            b = low + golden * (high - low);
            fb = sign * correlationAt (correlation, lags, peak, b);
        }
    }
    return 0.5 * (low + high);
}

struct ExcerptMatch
{
    double centre = 0.0; // in the reference, samples
    double offset = 0.0; // whole and fraction
    bool inverted = false;
    double score = 0.0;
};

/** Correlates excerpts of the reference with the track over every lag in
    +-maxLag, and a little beyond, so that a peak at the end of the range is
    interpolated from both sides. One FFT size for all. */
class ExcerptSearch
{
public:
    // The FFT must hold the excerpt plus reach on both sides, or lags within the range would wrap
    // around. At 44.1 kHz with 2 s excerpts and 10 s of lag, reach is 441000 + 25 and the size at
    // least 88200 + 882050 = 970250.
    ExcerptSearch (const std::vector<float>& referenceSamples, const Energy& referenceEnergyToUse,
                   const std::vector<float>& trackSamples, const Energy& trackEnergyToUse, int excerptLengthToUse,
                   int maxLagToUse)
        : reference (referenceSamples), referenceEnergy (referenceEnergyToUse), track (trackSamples),
          trackEnergy (trackEnergyToUse), excerptLength (excerptLengthToUse), maxLag (maxLagToUse),
          reach (maxLag + sincHalfWidth + 1), fft (Fft::fastSizeAtLeast (excerptLength + 2 * reach)),
          excerpt ((size_t) fft.getSize()),
          window ((size_t) fft.getSize()), correlation ((size_t) fft.getSize()),
          excerptBins ((size_t) fft.getSize() / 2 + 1), windowBins ((size_t) fft.getSize() / 2 + 1)
    {
    }

    // start + excerptLength must not pass the end of the reference. The work buffers are shared
    // between calls, so both inputs are zeroed before they are filled.
    ExcerptMatch match (int start)
    {
        std::fill (excerpt.begin(), excerpt.end(), 0.0f);
        std::copy_n (reference.begin() + start, excerptLength, excerpt.begin());

        // The track from reach before the excerpt to reach after its end.
        const auto windowStart = (juce::int64) start - reach;
        std::fill (window.begin(), window.end(), 0.0f);
        for (int m = 0; m < excerptLength + 2 * reach; ++m)
            if (const auto index = windowStart + m; index >= 0 && index < (juce::int64) track.size())
                window[(size_t) m] = track[(size_t) index];

        fft.forward (excerpt.data(), excerptBins.data());
        fft.forward (window.data(), windowBins.data());
        // Multiplying by the conjugate of the excerpt's spectrum gives correlation instead of
        // convolution. The product overwrites the track's bins, which are not needed again.
        for (size_t i = 0; i < windowBins.size(); ++i)
            windowBins[i] *= std::conj (excerptBins[i]);
        fft.inverse (windowBins.data(), correlation.data());
        // correlation[j] is the excerpt against the track lag j - reach later;
        // beyond 2 * reach it wraps around.
        const auto lags = 2 * reach + 1;

        // Only lags within +-maxLag compete; the margin outside serves interpolation alone.
        // Magnitudes are compared so that an inverted copy is found too.
        auto peak = reach - maxLag;
        for (int j = peak + 1; j <= reach + maxLag; ++j)
            if (std::abs (correlation[(size_t) j]) > std::abs (correlation[(size_t) peak]))
                peak = j;

        ExcerptMatch found;
        found.centre = (double) start + 0.5 * (double) excerptLength;
        // The inverse transform is unscaled, so the size is divided out here.
        const auto value = (double) correlation[(size_t) peak] / (double) fft.getSize();
        found.inverted = value < 0.0;
        // Dividing by both energies makes the score independent of gain: a track at half level
        // halves the correlation and the root alike. Zero energy scores 0, and the cap at 1
        // absorbs rounding.
        const auto energies = referenceEnergy.of (start, excerptLength)
                              * trackEnergy.of (windowStart + peak, excerptLength);
        found.score = energies > 0.0 ? std::min (1.0, std::abs (value) / std::sqrt (energies)) : 0.0;
        // Index reach is lag 0, so a peak at reach + 100 means the track is 100 samples late.
        found.offset = (double) (peak - reach) + subSamplePeak (correlation, lags, peak, found.inverted ? -1.0 : 1.0);
        return found;
    }

private:
    // Held by reference: the samples and energies must outlive the search.
    const std::vector<float>& reference;
    const Energy& referenceEnergy;
    const std::vector<float>& track;
    const Energy& trackEnergy;
    // Members are initialised in this order: reach uses maxLag, the FFT size uses reach, and the
    // buffers use the FFT size.
    const int excerptLength, maxLag, reach;
    Fft fft;
    std::vector<float> excerpt, window, correlation;
    std::vector<std::complex<float>> excerptBins, windowBins;
};

/** The loudest excerpt of each of a few equal parts of the reference, silent ones left out. */
std::vector<int> excerptStarts (const Energy& energy, int length, int excerptLength)
{
    // Needs 0 < excerptLength <= length. A 7 s reference with 2 s excerpts gives 3 parts, so an
    // excerpt fits inside each part.
    const auto parts = std::clamp (length / excerptLength, 1, maxExcerpts);
    std::vector<int> starts;
    for (int part = 0; part < parts; ++part)
    {
        // In 64 bits, as length * part can exceed an int.
        const auto partStart = (int) ((juce::int64) length * part / parts);
        const auto partEnd = (int) ((juce::int64) length * (part + 1) / parts);
        const auto last = std::clamp (partEnd - excerptLength, 0, length - excerptLength);
        const auto first = std::min (partStart, last);
        const auto start = energy.loudestStart (first, last, excerptLength);
        if (! isSilent (energy, start, excerptLength) && (starts.empty() || starts.back() != start))
            starts.push_back (start);
    }
    return starts;
}

juce::String twoDecimals (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f", value);
    return text;
}

Alignment unreliable (const juce::String& reason)
{
    Alignment result;
    result.reason = reason;
    return result;
}

/** The offset and polarity most excerpts agree on, with the drift between them. */
Alignment combine (const std::vector<ExcerptMatch>& matches, int referenceLength, int trackLength)
{
    std::vector<ExcerptMatch> matched;
    auto bestScore = 0.0;
    for (const auto& m : matches)
    {
        // Taken before the threshold, so a failure can report how close the best excerpt came.
        bestScore = std::max (bestScore, m.score);
        if (m.score >= Aligner::minScore)
            matched.push_back (m);
    }
    if (matched.empty())
        return unreliable ("no clear match (score " + twoDecimals (bestScore) + ")");

    // Excerpts 1000000 samples apart may differ by 2 + 1000 samples in offset, but must share one
    // polarity.
    const auto agree = [] (const ExcerptMatch& a, const ExcerptMatch& b) {
        return a.inverted == b.inverted
               && std::abs (a.offset - b.offset) <= agreementSamples + driftTolerance * std::abs (a.centre - b.centre);
    };
    std::vector<ExcerptMatch> group;
    auto groupScore = 0.0;
    // Each match in turn gathers those that agree with it. Members agree with that candidate, not
    // necessarily with one another. The larger group wins, and equal sizes are settled by total
    // score.
    for (const auto& candidate : matched)
    {
        std::vector<ExcerptMatch> members;
        auto score = 0.0;
        for (const auto& other : matched)
            if (agree (candidate, other))
            {
                members.push_back (other);
                score += other.score;
            }
        if (members.size() > group.size() || (members.size() == group.size() && score > groupScore))
        {
            group = members;
            groupScore = score;
        }
    }
    // A strict majority is required: 3 of 5 pass, 2 of 4 do not, and a lone match passes.
    if (group.size() * 2 <= matched.size())
        return unreliable ("the excerpts disagree");

    const auto count = (double) group.size();
    auto meanCentre = 0.0, meanOffset = 0.0;
    for (const auto& m : group)
    {
        meanCentre += m.centre / count;
        meanOffset += m.offset / count;
    }
    // Least-squares slope of offset against position, in samples per sample. Offsets 100 and 110
    // at centres 1000000 apart give 0.00001, a drift of 50 over an overlap of 5000000. A single
    // match has no spread and keeps slope 0.
    auto slope = 0.0;
    auto spread = 0.0, covariance = 0.0;
    for (const auto& m : group)
    {
        spread += (m.centre - meanCentre) * (m.centre - meanCentre);
        covariance += (m.centre - meanCentre) * (m.offset - meanOffset);
    }
    if (spread > 0.0)
        slope = covariance / spread;

    Alignment result;
    result.reliable = true;
    result.inverted = group.front().inverted;
    result.score = groupScore / count;

    const auto whole = std::round (meanOffset);
    // The overlap in reference samples: with a track of 9000 samples, a reference of 10000 and an
    // offset of -500, it runs from 500 to 9500.
    const auto overlapStart = std::max (0.0, -whole);
    const auto overlapEnd = std::min ((double) referenceLength, (double) trackLength - whole);
    result.drift = slope * std::max (0.0, overlapEnd - overlapStart);

    // Drifting, the offset is the one halfway through the overlap.
    const auto offset = std::abs (result.drift) > 1.0
                            ? meanOffset + slope * (0.5 * (overlapStart + overlapEnd) - meanCentre)
                            : meanOffset;
    // Rounding to nearest keeps the fraction within half a sample: 100.7 becomes 101 and -0.3.
    result.offset = (int) std::round (offset);
    result.fraction = offset - (double) result.offset;
    return result;
}
} // namespace

juce::String Alignment::driftNote() const
{
    if (! reliable || std::abs (drift) <= 1.0)
        return {};
    const auto samples = (juce::int64) std::round (drift);
    // Only the plus is added by hand; a negative number brings its own minus.
    return "drifts by " + juce::String (samples > 0 ? "+" : "") + juce::String (samples) + " samples over the track";
}

Alignment Aligner::align (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& track,
                          double sampleRate, const Poll& poll)
{
    const auto shortest = (int) std::ceil (shortestSeconds * sampleRate);
    if (sampleRate <= 0.0 || reference.getNumSamples() < shortest || track.getNumSamples() < shortest)
        return unreliable ("too short");

    const auto referenceSamples = foldToMono (reference);
    const auto trackSamples = foldToMono (track);
    const Energy referenceEnergy (referenceSamples), trackEnergy (trackSamples);
    const auto referenceLength = (int) referenceSamples.size();
    const auto trackLength = (int) trackSamples.size();

    // A reference shorter than two seconds becomes a single excerpt of its full length.
    const auto excerptLength = std::min (referenceLength, (int) std::round (excerptSeconds * sampleRate));
    const auto starts = excerptStarts (referenceEnergy, referenceLength, excerptLength);
    if (starts.empty())
        return unreliable ("the reference is silent");
    const auto trackExcerptLength = std::min (trackLength, excerptLength);
    // The loudest window is tested, so one audible passage is enough for a track to count as not
    // silent.
    if (isSilent (trackEnergy, trackEnergy.loudestStart (0, trackLength - trackExcerptLength, trackExcerptLength),
                  trackExcerptLength))
        return unreliable ("silent");

    ExcerptSearch search (referenceSamples, referenceEnergy, trackSamples, trackEnergy, excerptLength,
                          (int) std::round (maxOffsetSeconds * sampleRate));
    std::vector<ExcerptMatch> matches;
    for (size_t i = 0; i < starts.size(); ++i)
    {
        // Asked before each excerpt, so six excerpts report 0, 1/6 and so on up to 5/6, never 1.
        if (poll && ! poll ((double) i / (double) starts.size()))
            return unreliable ("was cancelled");
        matches.push_back (search.match (starts[i]));
    }
    return combine (matches, referenceLength, trackLength);
}
