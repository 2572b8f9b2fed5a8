/*
 * Checks the conversion between sample positions and pixel columns in both directions, including
 * places outside the area and an empty timeline or area.
 */
#include "ui/views/TimelineMapping.h"

#include <gtest/gtest.h>

TEST (TimelineMapping, PositionsAndPixelsMapLinearlyWithTruncationAndClamping)
{
    // Area 211 ... 1111 (900 wide) over a 96000-sample timeline.
    struct Case
    {
        juce::int64 position;
        int x;
    };
    // Sample 95999 lies 899.99 pixels in and is cut to 899, giving 1110. Backwards, one pixel is
    // 106.67 samples, so column 212 gives 106.
    const Case toX[] = { { 0, 211 }, { 48000, 661 }, { 95999, 1110 }, { 96000, 1111 }, { 200000, 1111 },
                         { -5, 211 } };
    for (const auto& c : toX)
        EXPECT_EQ (TimelineMapping::xForPosition (c.position, 96000, 211, 900), c.x) << c.position;

    const Case toPosition[] = { { 0, 211 }, { 48000, 661 }, { 106, 212 }, { 96000, 1111 }, { 96000, 5000 },
                                { 0, -40 } };
    for (const auto& c : toPosition)
        EXPECT_EQ (TimelineMapping::positionForX (c.x, 96000, 211, 900), c.position) << c.x;
}

TEST (TimelineMapping, AnEmptyTimelineSitsAtTheLeftEdgeAndCannotBeSought)
{
    EXPECT_EQ (TimelineMapping::xForPosition (500, 0, 211, 900), 211);
    EXPECT_EQ (TimelineMapping::positionForX (700, 0, 211, 900), -1);
    EXPECT_EQ (TimelineMapping::positionForX (700, 96000, 211, 0), -1);
}
