#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The arithmetic behind the loudness read-out, its drag and its typed entry.
    Every one of them only lowers the output below the matched level, through
    the master gain, and never raises it above the gain ceiling. */
struct LoudnessTarget
{
    /** Gains below this count as silence when converted to decibels. */
    static constexpr double gainFloor = 1.0e-6;
    /** Pixels of vertical drag per loudness unit. */
    static constexpr double pixelsPerUnit = 20.0;

    /** The output loudness the read-out shows: the matched loudness, lowered
        by how far the master gain sits below the ceiling. */
    static double shownLoudness (double matchedLufs, float masterGain, float gainCeiling);

    /** The master gain that puts the output at target LUFS: 0 up to the
        ceiling. Limited in double precision before it becomes a float, since a
        typed target far above the matched loudness gives a gain beyond any
        float. Anything that is not a number gives silence. */
    static float masterGainFor (double target, double matchedLufs, float gainCeiling);

    /** The target after dragging from startY to y: one unit per 20 pixels,
        upward raises, rounded to one decimal with halves away from zero. */
    static double dragTarget (double startValue, int startY, int y);

    /** What the read-out's typed text asks for: a target in LUFS, or why it
        is refused (a phrase for the info line), the level then unchanged.
        A plain decimal number only, with a point or a comma; from the
        lowest level the read-out shows (120 dB below the match) up to the
        matched loudness, which the loudest true peak allows at most. */
    struct Typed
    {
        std::optional<double> target;
        juce::String refusal;
    };
    static Typed readTyped (const juce::String& text, double matchedLufs);

    /** Gain of a slot when a stored match is switched back on without
        measuring: silent when empty or without a usable gain. */
    static float storedTrackGain (bool loaded, double matchGainDb);
};
