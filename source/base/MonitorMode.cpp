/*
 * One table holds a row per mode: keys and labels are read from it by index, modes are found by
 * searching its keys, and a separate check accepts or rejects a pair of split points.
 */
#include "base/MonitorMode.h"

#include <cmath>

namespace
{
struct ModeNames
{
    MonitorMode::Mode mode;
    const char* key;
    const char* label;
};
// Rows follow the enum's order, because keyOf and labelOf index by the mode's value: low is 5, so
// row 5 names it.
constexpr ModeNames modeNames[] = {
    { MonitorMode::Mode::stereo, "stereo", "Stereo" }, { MonitorMode::Mode::mono, "mono", "Mono" },
    { MonitorMode::Mode::side, "side", "Side" },       { MonitorMode::Mode::left, "left", "Left" },
    { MonitorMode::Mode::right, "right", "Right" },    { MonitorMode::Mode::low, "low", "Low band" },
    { MonitorMode::Mode::mid, "mid", "Mid band" },     { MonitorMode::Mode::high, "high", "High band" },
};
// Compares only the counts; two swapped rows would still compile.
static_assert (std::size (modeNames) == MonitorMode::numModes);
} // namespace

const char* MonitorMode::keyOf (Mode mode) noexcept { return modeNames[(size_t) mode].key; }

// The match is exact, case included: "Stereo" gives nullopt.
std::optional<MonitorMode::Mode> MonitorMode::modeForKey (const juce::String& key)
{
    for (const auto& names : modeNames)
        if (key == names.key)
            return names.mode;
    return std::nullopt;
}

juce::String MonitorMode::labelOf (Mode mode) { return modeNames[(size_t) mode].label; }

bool MonitorMode::areValidSplits (float lowHz, float highHz) noexcept
{
    // Limits are inclusive: 250 with 500 passes, 250 with 499 fails. The ratio also keeps lowHz at
    // 8000 or below.
    return std::isfinite (lowHz) && std::isfinite (highHz) && lowHz >= lowestSplitHz && highHz <= highestSplitHz
           && highHz >= lowHz * minSplitRatio && lowHz == std::round (lowHz) && highHz == std::round (highHz);
}
