#include "ui/editor/LoudnessTarget.h"

#include <algorithm>
#include <cmath>

double LoudnessTarget::shownLoudness (double matchedLufs, float masterGain, float gainCeiling)
{
    return matchedLufs
           + 20.0 * std::log10 (std::max ((double) masterGain, gainFloor) / std::max ((double) gainCeiling, gainFloor));
}

float LoudnessTarget::masterGainFor (double target, double matchedLufs, float gainCeiling)
{
    const auto ceiling = std::max ((double) gainCeiling, gainFloor);
    const auto g = std::pow (10.0, (target - matchedLufs) / 20.0) * ceiling;
    if (! (g > 0.0)) // also NaN
        return 0.0f;
    return (float) std::min ((double) gainCeiling, g);
}

double LoudnessTarget::dragTarget (double startValue, int startY, int y)
{
    const auto raw = startValue + (double) (startY - y) / pixelsPerUnit;
    return std::round (raw * 10.0) / 10.0;
}

float LoudnessTarget::storedTrackGain (bool loaded, double matchGainDb)
{
    if (! loaded || ! (matchGainDb > -100.0))
        return 0.0f;
    return (float) std::pow (10.0, matchGainDb / 20.0);
}
