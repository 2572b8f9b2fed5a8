/*
 * Computes one gain per track in two steps: first each measured track is lowered to the quietest
 * one's loudness, then a single shift moves all loaded tracks so that the highest predicted peak
 * meets the target. Because the shift is common, it keeps the loudness match. Loaded tracks
 * without a loudness skip the first step but still count for the peak and take the shift.
 */
#include "LoudnessMatch.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double targetPeakDb = -0.1;

bool isMeasured (const MatchTrack& t) { return t.loaded && t.lufs > quillane::noValue; }

double highestPredictedPeak (const std::array<MatchTrack, quillane::numRows>& tracks,
                             const std::array<double, quillane::numRows>& gainDb)
{
    // Also the result when no track is loaded.
    double peak = -200.0;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].loaded)
            peak = std::max (peak, tracks[i].truePeakDb + gainDb[i]);
    return peak;
}
} // namespace

MatchResult computeLoudnessMatch (const std::array<MatchTrack, quillane::numRows>& tracks)
{
    MatchResult result;

    bool anyMeasured = false;
    double reference = 0.0;
    for (const auto& t : tracks)
    {
        if (isMeasured (t))
        {
            reference = anyMeasured ? std::min (reference, t.lufs) : t.lufs;
            anyMeasured = true;
            ++result.measuredTracks;
        }
    }
    if (! anyMeasured)
        reference = -23.0;

    for (size_t i = 0; i < tracks.size(); ++i)
        result.gainDb[i] = isMeasured (tracks[i]) ? reference - tracks[i].lufs : 0.0;

    // Tracks at -14 and -20 LUFS with peaks of -1 and -3 dB first get -6 and 0. The highest peak
    // is then -3, so the shift is +2.9 and both end at -17.1 LUFS.
    auto shift = targetPeakDb - highestPredictedPeak (tracks, result.gainDb);

    // With nothing measurable (silence, dither) the peaks alone would raise the
    // set by up to +95 dB: never boost what has no loudness.
    if (! anyMeasured)
        shift = std::min (shift, 0.0);

    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].loaded)
            result.gainDb[i] += shift;

    result.matchedLufs = anyMeasured ? reference + shift : quillane::noValue;

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto db = result.gainDb[i];
        // Gains of -100 dB or less become plain zero, as do empty tracks, whose gainDb stays 0.
        result.gains[i] = (tracks[i].loaded && db > -100.0) ? (float) std::pow (10.0, db / 20.0) : 0.0f;
    }

    const auto peakAfter = highestPredictedPeak (tracks, result.gainDb);
    // Clamped at zero, so the ceiling never falls below 1; without a measured track it is exactly
    // 1.
    const auto headroomDb = anyMeasured ? std::max (0.0, targetPeakDb - peakAfter) : 0.0;
    result.ceiling = (float) std::pow (10.0, headroomDb / 20.0);
    return result;
}
