#include "ui/editor/LoudnessTarget.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (LoudnessTarget, TypedTargetsLowerTheOutputAndNeverRaiseItAboveTheCeiling)
{
    const auto ceiling = 0.7f;
    struct Case
    {
        double target;
        double expected;
    };
    const Case cases[] = {
        { -20.0, 0.7 },                                  // the matched level itself
        { -23.0, 0.7 * std::pow (10.0, -3.0 / 20.0) },   // 3 LU below
        { -15.0, 0.7 },                                  // 5 LU above: held at the ceiling
        { 1000.0, 0.7 },                                 // 10^51: beyond any float, limited first
        { 99999999.0, 0.7 },                             // eight digits: infinite in double
        { -1000.0, 0.0 },                                // far below: silence
        { std::nan (""), 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto g = LoudnessTarget::masterGainFor (c.target, -20.0, ceiling);
        EXPECT_TRUE (std::isfinite (g)) << c.target;
        EXPECT_NEAR (g, c.expected, 1.0e-6) << c.target;
        EXPECT_LE (g, ceiling) << c.target;
    }
}

TEST (LoudnessTarget, TheReadOutFollowsTheMasterGainBelowTheCeiling)
{
    EXPECT_NEAR (LoudnessTarget::shownLoudness (-18.5, 0.5f, 0.5f), -18.5, 1.0e-9);
    EXPECT_NEAR (LoudnessTarget::shownLoudness (-18.5, 0.25f, 0.5f), -18.5 - 6.0206, 1.0e-4);
    // A silent output reads as far below, not as minus infinity.
    EXPECT_NEAR (LoudnessTarget::shownLoudness (-18.5, 0.0f, 1.0f), -18.5 - 120.0, 1.0e-9);
}

TEST (LoudnessTarget, DragMovesOneUnitPerTwentyPixelsWithRealDivision)
{
    struct Case
    {
        double start;
        int startY, y;
        double expected;
    };
    const Case cases[] = {
        { -20.0, 100, 120, -21.0 },  // 20 pixels down
        { -20.0, 100, 110, -20.5 },  // half a unit: 10 / 20, not 0
        { -20.0, 100, 94, -19.7 },   // 6 up
        { -20.0, 100, 102, -20.1 },  // 2 down
        { -20.13, 100, 99, -20.1 },  // 0.05 up, rounded to one decimal
        { -14.33, 200, 200, -14.3 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (LoudnessTarget::dragTarget (c.start, c.startY, c.y), c.expected, 1.0e-9) << c.y;
}

TEST (LoudnessTarget, StoredGainsComeBackOnlyForLoadedSlotsWithAUsableGain)
{
    EXPECT_FLOAT_EQ (LoudnessTarget::storedTrackGain (true, -6.0), (float) std::pow (10.0, -6.0 / 20.0));
    EXPECT_FLOAT_EQ (LoudnessTarget::storedTrackGain (true, 0.0), 1.0f);
    EXPECT_EQ (LoudnessTarget::storedTrackGain (false, -6.0), 0.0f);
    EXPECT_EQ (LoudnessTarget::storedTrackGain (true, -100.0), 0.0f);
    EXPECT_EQ (LoudnessTarget::storedTrackGain (true, std::nan ("")), 0.0f);
}
