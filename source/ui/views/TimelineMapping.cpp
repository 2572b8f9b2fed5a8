/*
 * Converts both ways through a fraction of the timeline, held to 0..1 and computed in double.
 */
#include "ui/views/TimelineMapping.h"

int TimelineMapping::xForPosition (juce::int64 position, juce::int64 length, int areaX, int areaWidth)
{
    if (length <= 0)
        return areaX;
    const auto fraction = juce::jlimit (0.0, 1.0, (double) position / (double) length);
    // Position 250 of 1000, in an area 400 wide starting at 10, gives 10 + 100 = 110.
    return areaX + (int) ((double) areaWidth * fraction);
}

juce::int64 TimelineMapping::positionForX (int x, juce::int64 length, int areaX, int areaWidth)
{
    if (length <= 0 || areaWidth <= 0)
        return -1;
    const auto fraction = juce::jlimit (0.0, 1.0, (double) (x - areaX) / (double) areaWidth);
    return (juce::int64) ((double) length * fraction);
}
