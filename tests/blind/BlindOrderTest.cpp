#include "blind/BlindOrder.h"

#include "AudioFixtures.h"
#include "engine/Session.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
std::array<bool, 10> loadedSet (std::initializer_list<int> slots)
{
    std::array<bool, 10> loaded {};
    for (auto s : slots)
        loaded[(size_t) s] = true;
    return loaded;
}

/** Pearson's statistic of counts against equal expected counts over cells
    cells (cells missing from counts count as 0). */
double chiSquare (const std::map<std::array<int, 10>, int>& counts, int cells, int draws)
{
    const auto expected = (double) draws / cells;
    double sum = (double) (cells - (int) counts.size()) * expected;
    for (const auto& entry : counts)
        sum += (entry.second - expected) * (entry.second - expected) / expected;
    return sum;
}

// The chi-square distribution's upper points for 23 degrees of freedom (24
// orders of four tracks): exceeded by chance with probability 0.001 and 3e-11.
constexpr double chiSquare23At0001 = 49.73;
constexpr double chiSquare23At3e11 = 98.0;
} // namespace

TEST (BlindOrder, EmptyRowsStayAndLoadedRowsGetLoadedSlots)
{
    const std::vector<std::array<bool, 10>> patterns {
        loadedSet ({}), loadedSet ({ 3 }), loadedSet ({ 0, 1, 4 }), loadedSet ({ 9, 0 }),
        loadedSet ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }),
    };
    for (size_t p = 0; p < patterns.size(); ++p)
    {
        for (std::uint64_t seed = 1; seed <= 200; ++seed)
        {
            ShuffleRandom random (seed);
            const auto order = BlindOrder::makeBlindPermutation (patterns[p], random);
            std::set<int> seen;
            for (int row = 0; row < 10; ++row)
            {
                const auto slot = order[(size_t) row];
                seen.insert (slot);
                if (! patterns[p][(size_t) row])
                    EXPECT_EQ (slot, row) << "pattern " << p << " seed " << seed;
                else
                    EXPECT_TRUE (patterns[p][(size_t) slot]) << "pattern " << p << " seed " << seed;
            }
            EXPECT_EQ (seen.size(), 10u) << "pattern " << p << " seed " << seed;
        }
    }
}

TEST (BlindOrder, DrawsFromTheLastPositionDown)
{
    // Loaded slots 0, 1 and 4: the shuffle draws below (3), then below (2).
    for (std::uint64_t seed = 1; seed <= 50; ++seed)
    {
        ShuffleRandom draws (seed);
        std::array<int, 3> s { 0, 1, 4 };
        const auto j2 = draws.below (3);
        std::swap (s[2], s[j2]);
        const auto j1 = draws.below (2);
        std::swap (s[1], s[j1]);

        ShuffleRandom random (seed);
        const auto order = BlindOrder::makeBlindPermutation (loadedSet ({ 0, 1, 4 }), random);
        EXPECT_EQ (order[0], s[0]);
        EXPECT_EQ (order[1], s[1]);
        EXPECT_EQ (order[4], s[2]);
    }
}

TEST (BlindOrder, EveryArrangementOfThreeTracksComesUp)
{
    std::map<std::array<int, 10>, int> counts;
    ShuffleRandom random (42);
    constexpr int draws = 6000;
    for (int i = 0; i < draws; ++i)
        ++counts[BlindOrder::makeBlindPermutation (loadedSet ({ 2, 5, 7 }), random)];

    EXPECT_EQ (counts.size(), 6u);
    for (const auto& [order, count] : counts)
    {
        EXPECT_GT (count, draws / 6 - 200);
        EXPECT_LT (count, draws / 6 + 200);
    }
}

// A seed picks an order as if at random: seeds 0 to 999 (one fresh draw each,
// as one export with --seed N makes) cover all 24 orders of four tracks evenly.
TEST (BlindOrder, ConsecutiveSeedsGiveUniformOrders)
{
    std::map<std::array<int, 10>, int> counts;
    constexpr int seeds = 1000;
    for (std::uint64_t seed = 0; seed < (std::uint64_t) seeds; ++seed)
    {
        ShuffleRandom random (seed);
        ++counts[BlindOrder::makeBlindPermutation (loadedSet ({ 0, 1, 2, 3 }), random)];
    }
    EXPECT_EQ (counts.size(), 24u);
    // Fixed seeds: the statistic is the same on every run.
    EXPECT_LT (chiSquare (counts, 24, seeds), chiSquare23At0001);
}

// Every bit of the seed counts, the high ones too, and seeds that differ a
// little give unrelated orders: one input is not always last, and a round
// seed still shuffles.
TEST (BlindOrder, EveryBitOfTheSeedChangesTheOrder)
{
    const auto all = loadedSet ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    const auto draw = [&all] (std::uint64_t seed) {
        ShuffleRandom random (seed);
        return BlindOrder::makeBlindPermutation (all, random);
    };
    std::set<std::array<int, 10>> orders;
    orders.insert (draw (0));
    for (int bit = 0; bit < 64; ++bit)
        orders.insert (draw ((std::uint64_t) 1 << bit));
    EXPECT_EQ (orders.size(), 65u) << "10! orders: two of 65 seeds alike would be a 1 in 5,000 chance";

    const std::array<int, 10> unshuffled { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    for (const std::uint64_t seed : { 10000u, 65535u, 65536u, 100000u })
        EXPECT_NE (draw (seed), unshuffled) << seed;

    std::map<int, int> lastSlot;
    for (std::uint64_t seed = 0; seed < 200; ++seed)
    {
        ShuffleRandom random (seed);
        ++lastSlot[BlindOrder::makeBlindPermutation (loadedSet ({ 0, 1, 2, 3 }), random)[3]];
    }
    EXPECT_EQ (lastSlot.size(), 4u) << "every track comes last for some seed";
}

TEST (BlindOrder, BelowIsUnbiasedAtTheEdges)
{
    ShuffleRandom random (7);
    for (const std::uint32_t bound : { 1u, 2u, 3u, 10u, 0x80000001u, 0xFFFFFFFFu })
        for (int i = 0; i < 1000; ++i)
            EXPECT_LT (random.below (bound), bound);

    // A bound just above 2^31: a modulo of 32 random bits would give the
    // lower half twice as often as the upper.
    constexpr std::uint32_t bound = 0xC0000000u;
    int low = 0;
    constexpr int draws = 100000;
    for (int i = 0; i < draws; ++i)
        low += random.below (bound) < bound / 2 ? 1 : 0;
    EXPECT_NEAR ((double) low / draws, 0.5, 0.01);
}

// The plug-in's Shuffle button draws from the system's entropy through the
// same generator; its orders are uniform too. 24,000 draws: the bound is
// crossed by chance once in 3 x 10^10 runs.
TEST (BlindOrder, TheSessionsUnseededShuffleIsUniform)
{
    fixtures::TempFolder temp;
    Session session;
    session.prepare (48000.0);
    for (int i = 0; i < 4; ++i)
    {
        const auto file = temp.file ("t" + juce::String (i) + ".wav");
        ASSERT_TRUE (fixtures::writeAudioFile (file, fixtures::makeSine (1, 480, 48000.0, 440.0, 0.1), 48000.0, "WAV", 16));
        juce::String whyNot;
        ASSERT_TRUE (session.loadFileIntoSlot (i, file, whyNot)) << whyNot;
    }

    std::map<std::array<int, 10>, int> counts;
    constexpr int draws = 24000;
    for (int i = 0; i < draws; ++i)
    {
        session.drawBlindOrder();
        std::array<int, 10> order {};
        std::copy_n (session.blindOrder.begin(), 10, order.begin());
        ++counts[order];
    }
    EXPECT_EQ (counts.size(), 24u);
    EXPECT_LT (chiSquare (counts, 24, draws), chiSquare23At3e11);
}

TEST (BlindOrder, ARedrawKeepsTheRowsThatShowATrackAndReachesEveryDealOfThem)
{
    // Rows B, E and H show slots 4, 0 and 7 (after clears while blind); the
    // other rows keep their slots whatever the draw.
    const BlindOrder::Order current { 3, 4, 2, 1, 0, 5, 6, 7, 8, 9 };
    const auto loaded = loadedSet ({ 0, 4, 7 });
    std::set<BlindOrder::Order> deals;
    for (std::uint64_t seed = 1; seed <= 300; ++seed)
    {
        ShuffleRandom random (seed);
        const auto order = BlindOrder::redraw (current, loaded, random);
        for (int row : { 0, 2, 3, 5, 6, 8, 9 })
            EXPECT_EQ (order[(size_t) row], current[(size_t) row]) << "row " << row << " seed " << seed;
        EXPECT_EQ ((std::set<int> { order[1], order[4], order[7] }), (std::set<int> { 0, 4, 7 })) << "seed " << seed;
        deals.insert (order);
    }
    EXPECT_EQ (deals.size(), 6u);
}
