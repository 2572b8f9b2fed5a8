#pragma once

#include <juce_core/juce_core.h>

/** Timeline positions (samples on the shared timeline) and x coordinates of
    the waveform area, linear and truncated both ways. */
struct TimelineMapping
{
    /** x of a position; positions outside the timeline sit at its ends, and
        an empty timeline maps everything to the area's left edge. */
    static int xForPosition (juce::int64 position, juce::int64 length, int areaX, int areaWidth);

    /** The position under x, clamped to the timeline; -1 when nothing maps
        (an empty timeline or an area without width). */
    static juce::int64 positionForX (int x, juce::int64 length, int areaX, int areaWidth);
};
