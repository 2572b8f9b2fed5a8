/*
 * Checks the one-sided p-value, the chance of at least k right answers in n fair guesses, first
 * against a table from a second implementation and then against fractions worked out by hand.
 */
#include "listening/BinomialTest.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>

TEST (BinomialTest, EveryScoreOfEightToSixtyFourTrialsMatchesSciPy)
{
    // Written by tests/fixtures/make_binomial_table.py with SciPy's binomtest.
    const auto table = juce::File (QUILLANE_TEST_FIXTURES).getChildFile ("binomial_pvalues_scipy.csv");
    juce::StringArray lines;
    table.readLines (lines);
    lines.removeEmptyStrings();
    ASSERT_EQ (lines[0], "n,k,p");

    int compared = 0;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto cells = juce::StringArray::fromTokens (lines[i], ",", "");
        const auto n = cells[0].getIntValue(), k = cells[1].getIntValue();
        const auto expected = cells[2].getDoubleValue();
        const auto p = BinomialTest::oneSidedPValue (k, n);
        // The tolerance scales with the expected value. A fixed 1e-12 would accept nearly anything
        // for 64 of 64, where p is about 5.4e-20.
        EXPECT_NEAR (p, expected, expected * 1e-12) << k << " of " << n;
        ++compared;
    }
    // Every k of every n from 8 to 64, so no row was skipped by a short read.
    EXPECT_EQ (compared, 2109); // 9 + 10 + ... + 65 rows
}

TEST (BinomialTest, ExtremesAndTheVerdictAtFivePercent)
{
    struct Case
    {
        int correct, trials;
        double p;
        bool significant;
    };
    // The fractions have powers of two below the line, so doubles can be compared exactly: 7 of 8
    // is (8 + 1) / 256. For 1 of 64 the expected value itself rounds to 1.0.
    const Case cases[] = {
        { 0, 16, 1.0, false },
        { 16, 16, 1.0 / 65536.0, true },
        { 17, 16, 0.0, true },
        { 12, 16, 2517.0 / 65536.0, true },  // 0.0384
        { 11, 16, 6885.0 / 65536.0, false }, // 0.105
        { 64, 64, std::ldexp (1.0, -64), true },
        { 1, 64, 1.0 - std::ldexp (1.0, -64), false },
        { 7, 8, 9.0 / 256.0, true },
        { 6, 8, 37.0 / 256.0, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (BinomialTest::oneSidedPValue (c.correct, c.trials), c.p) << c.correct << " of " << c.trials;
        EXPECT_EQ (BinomialTest::isSignificant (c.correct, c.trials), c.significant) << c.correct << " of " << c.trials;
    }
}
