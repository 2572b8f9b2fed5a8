#include "listening/AbxRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** X of every trial of consecutive runs, each run from its own seed, as a
    listener would meet them run after run. */
std::vector<int> drawnXs (int total, std::uint64_t firstSeed)
{
    std::vector<int> xs;
    for (auto seed = firstSeed; (int) xs.size() < total; ++seed)
    {
        AbxRun run (AbxRun::maxTrials, ShuffleRandom (seed));
        while (! run.isFinished() && (int) xs.size() < total)
        {
            xs.push_back (run.currentX() == AbxRun::Choice::b ? 1 : 0);
            run.answer (AbxRun::Choice::a, 0.0);
        }
    }
    return xs;
}
} // namespace

TEST (AbxRun, TenThousandDrawsOfXAreBalancedAndHaveNoRunsBeyondChance)
{
    // Fixed seeds, so the test cannot fail by chance; the thresholds are the
    // 0.1 % points, so a fair generator passes almost any seed.
    for (const std::uint64_t firstSeed : { 1u, 1000u, 77777u })
    {
        const auto xs = drawnXs (10000, firstSeed);
        const auto n = (double) xs.size();
        double ones = 0;
        for (auto x : xs)
            ones += x;
        const auto zeros = n - ones;

        // Chi-square of the two counts against n / 2 each, one degree of freedom.
        const auto chiSquare = std::pow (ones - n / 2, 2) / (n / 2) + std::pow (zeros - n / 2, 2) / (n / 2);
        EXPECT_LT (chiSquare, 10.83) << "seed " << firstSeed << ": " << ones << " B of " << n;

        // Pairs of neighbours (00, 01, 10, 11), three degrees of freedom:
        // catches an alternating or sticky generator that the counts miss.
        double pairs[4] {};
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            pairs[xs[i] * 2 + xs[i + 1]] += 1;
        const auto expectedPair = (n / 2) / 4;
        double pairChi = 0;
        for (auto count : pairs)
            pairChi += std::pow (count - expectedPair, 2) / expectedPair;
        EXPECT_LT (pairChi, 16.27) << "seed " << firstSeed;

        // Wald-Wolfowitz runs test: the number of runs against its mean.
        double runs = 1;
        for (size_t i = 1; i < xs.size(); ++i)
            runs += xs[i] != xs[i - 1] ? 1 : 0;
        const auto mean = 2 * ones * zeros / n + 1;
        const auto variance = (mean - 1) * (mean - 2) / (n - 1);
        EXPECT_LT (std::abs (runs - mean) / std::sqrt (variance), 3.29) << "seed " << firstSeed << ": " << runs << " runs";

        // The longest run: over 10,000 fair draws about log2(10,000) = 13, and
        // beyond 24 has a chance near 10,000 / 2^24.
        int longest = 1, current = 1;
        for (size_t i = 1; i < xs.size(); ++i)
        {
            current = xs[i] == xs[i - 1] ? current + 1 : 1;
            longest = std::max (longest, current);
        }
        EXPECT_LE (longest, 24) << "seed " << firstSeed;
    }
}

TEST (AbxRun, TheTrialCountIsFixedAndTheScoreCountsRightAnswers)
{
    struct Case
    {
        int asked, fixed;
    };
    for (const auto& c : { Case { 4, 8 }, Case { 8, 8 }, Case { 16, 16 }, Case { 64, 64 }, Case { 100, 64 } })
    {
        AbxRun run (c.asked, ShuffleRandom (42));
        EXPECT_EQ (run.numTrials(), c.fixed);
        int expectedCorrect = 0;
        for (int i = 0; i < c.fixed; ++i)
        {
            ASSERT_FALSE (run.isFinished());
            // Right on even trials, wrong on odd ones.
            const auto x = run.currentX();
            const auto wrong = x == AbxRun::Choice::a ? AbxRun::Choice::b : AbxRun::Choice::a;
            run.answer (i % 2 == 0 ? x : wrong, i * 1.5);
            expectedCorrect += i % 2 == 0 ? 1 : 0;
        }
        EXPECT_TRUE (run.isFinished());
        run.answer (AbxRun::Choice::a, 999.0); // after the end: ignored
        EXPECT_EQ ((int) run.answeredTrials().size(), c.fixed);
        EXPECT_EQ (run.correctCount(), expectedCorrect);
        EXPECT_EQ (run.answeredTrials().back().seconds, (c.fixed - 1) * 1.5);
    }
}
