#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The ways of listening to the output, as every folder names them: the
    session's state, a results file, the window and quillane-cli. The sound
    itself is engine/MonitorMix's. Pure; any thread. */
struct MonitorMode
{
    enum class Mode
    {
        stereo = 0,
        mono,
        side,
        left,
        right,
        low,
        mid,
        high
    };
    static constexpr int numModes = 8;

    /** The word a session, a results file and quillane-cli use ("stereo",
        "mono", "side", "left", "right", "low", "mid", "high"), and back. */
    static const char* keyOf (Mode mode) noexcept;
    static std::optional<Mode> modeForKey (const juce::String& key);
    /** As the window shows it ("Stereo", "Mono", "Side", "Left", "Right",
        "Low band", "Mid band", "High band"). */
    static juce::String labelOf (Mode mode);
    static bool isBand (Mode mode) noexcept { return mode == Mode::low || mode == Mode::mid || mode == Mode::high; }

    /** The crossover's split points in whole Hz: their defaults and the range
        the window and a saved session may set. The high split is at least
        twice the low one, so the mid band is never empty. */
    static constexpr float defaultLowSplitHz = 250.0f, defaultHighSplitHz = 2500.0f;
    static constexpr float lowestSplitHz = 40.0f, highestSplitHz = 16000.0f;
    static constexpr float minSplitRatio = 2.0f;
    static bool areValidSplits (float lowHz, float highHz) noexcept;
    struct Splits
    {
        float lowHz = defaultLowSplitHz;
        float highHz = defaultHighSplitHz;
        bool operator== (const Splits& other) const noexcept { return lowHz == other.lowHz && highHz == other.highHz; }
    };
};
