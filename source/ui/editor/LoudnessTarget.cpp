/*
 * Converts between the loudness shown to the user and the master gain that produces it. Both
 * directions measure the gain against the ceiling, where the output sits exactly at the matched
 * loudness.
 */
#include "ui/editor/LoudnessTarget.h"

#include "ui/editor/PlainNumber.h"

#include <algorithm>
#include <cmath>

double LoudnessTarget::shownLoudness (double matchedLufs, float masterGain, float gainCeiling)
{
    // A master gain at half the ceiling shows about 6.02 below the match. Flooring both gains
    // keeps a zero out of the logarithm and the division.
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
    // Dragging up 30 pixels from -16.5 adds 1.5 and gives -15.0.
    return std::round (raw * 10.0) / 10.0;
}

float LoudnessTarget::storedTrackGain (bool loaded, double matchGainDb)
{
    if (! loaded || ! (matchGainDb > -100.0))
        return 0.0f;
    return (float) std::pow (10.0, matchGainDb / 20.0);
}

LoudnessTarget::Typed LoudnessTarget::readTyped (const juce::String& text, double matchedLufs)
{
    const auto typed = PlainNumber::read (text, "LUFS");
    if (! typed)
        return { std::nullopt, "\"" + text.trim() + "\" is not a level: type a number of LUFS such as -16.5" };
    const auto value = *typed;
    // The floor of 1.0e-6 is -120 dB, so a match of -14 LUFS accepts entries down to -134.
    const auto lowest = matchedLufs + 20.0 * std::log10 (gainFloor);
    // The read-out shows two decimals: what it shows can be typed back.
    if (value > matchedLufs + 0.005)
        return { std::nullopt, juce::String (value, 2) + " LUFS is above the ceiling: the loudest peak allows at most "
                                   + juce::String (matchedLufs, 2) + " LUFS" };
    if (value < lowest - 0.005)
        return { std::nullopt, juce::String (value, 2) + " LUFS is below the lowest level, " + juce::String (lowest, 2)
                                   + " LUFS" };
    // Within the read-out's rounding of the match: the match itself.
    if (std::abs (value - matchedLufs) < 0.005)
        return { matchedLufs, {} };
    // An entry inside the tolerance but under the limit is raised to the limit.
    return { std::max (value, lowest), {} };
}
