/*
 * Drives an AbxSession through its whole life: fill setup, start it with a seeded shuffle and a
 * clock time, answer trial by trial, then abandon. The session holds one run at a time, so the old
 * run has to be dropped before another start succeeds. Fixed seeds make the draws repeatable, and
 * times are handed in as plain seconds, so no test has to wait.
 */
#include "listening/AbxSession.h"

#include <gtest/gtest.h>

TEST (AbxSession, XPlaysTheSlotOfAOrOfBAsDrawnAndTheAnswersAreRecorded)
{
    AbxSession test;
    test.setup = { 7, 2, 8, true };
    ASSERT_TRUE (test.start (ShuffleRandom (5), 100.0));
    EXPECT_FALSE (test.start (ShuffleRandom (6), 100.0)) << "one run at a time";
    EXPECT_EQ (test.slotFor (AbxSession::Listen::a), 7);
    EXPECT_EQ (test.slotFor (AbxSession::Listen::b), 2);

    // The product checked below is zero as soon as one side never came up: 7 and 1 pass, 8 and 0
    // fail.
    int seenA = 0, seenB = 0;
    for (int trial = 1; trial <= 8; ++trial)
    {
        ASSERT_TRUE (test.isRunning());
        EXPECT_EQ (test.trialNumber(), trial);
        // Read before answer(), which moves on to the next draw.
        const auto x = test.currentRun()->currentX();
        EXPECT_EQ (test.slotFor (AbxSession::Listen::x), x == AbxRun::Choice::a ? 7 : 2);
        (x == AbxRun::Choice::a ? seenA : seenB)++;
        test.listen (AbxSession::Listen::x);
        EXPECT_EQ (test.heard(), AbxSession::Listen::x);
        test.answer (x, 100.0 + trial);
        EXPECT_EQ (test.heard(), AbxSession::Listen::none) << "a new trial starts unheard";
    }
    EXPECT_GT (seenA * seenB, 0) << "seed 5 draws both in eight trials";
    EXPECT_TRUE (test.isFinished());
    EXPECT_EQ (test.slotFor (AbxSession::Listen::x), -1) << "nothing to play once finished";
    EXPECT_EQ (test.currentRun()->correctCount(), 8);
    EXPECT_DOUBLE_EQ (test.currentRun()->answeredTrials().back().seconds, 8.0) << "seconds from the start";

    // No count comes back for a finished run, yet the call still drops it, so currentRun() turns
    // null.
    EXPECT_FALSE (test.abandon().has_value()) << "a finished run is not abandoned";
    EXPECT_EQ (test.currentRun(), nullptr);
    EXPECT_EQ (test.setup.slotA, 7) << "the choices stay for the next run";
}

TEST (AbxSession, OnlyTwoDifferentSlotsStartAndTheTrialCountIsKeptInRange)
{
    AbxSession test;
    for (const auto& [a, b] : { std::pair { -1, 2 }, { 3, -1 }, { 4, 4 } })
    {
        test.setup = { a, b, 16, true };
        EXPECT_FALSE (test.start (ShuffleRandom (1), 0.0)) << a << " " << b;
        EXPECT_EQ (test.slotFor (AbxSession::Listen::a), -1);
    }
    for (const auto& [asked, kept] : { std::pair { 2, 8 }, { 8, 8 }, { 64, 64 }, { 99, 64 } })
    {
        test.setup = { 0, 1, asked, true };
        ASSERT_TRUE (test.start (ShuffleRandom (1), 0.0));
        EXPECT_EQ (test.currentRun()->numTrials(), kept);
        EXPECT_EQ (test.setup.trials, kept);
        // One answer, then abandon() gives 1 and frees the session; without that the next round's
        // start would be refused.
        test.answer (AbxRun::Choice::a, 1.0);
        EXPECT_EQ (test.abandon(), std::optional<int> (1)) << "abandoned with the trials it had answered";
        EXPECT_FALSE (test.isRunning());
    }
}

// Small values are spelled out in plain decimals without an exponent, and trailing zeros stay:
// 39203/65536 = 0.598 reads 0.60.
TEST (AbxSession, TheVerdictSaysTheExactPValueWithTwoSignificantDigits)
{
    // The sums by hand: 12 of 16 is 2517/65536, 8 of 16 is 39203/65536, 8 of 10 is 56/1024.
    const struct
    {
        int correct, trials;
        const char* text;
    } cases[] = {
        { 12, 16, "You can tell them apart (p = 0.038)" },
        { 16, 16, "You can tell them apart (p = 0.000015)" },
        { 8, 16, "Not shown to be different (p = 0.60)" },
        { 0, 16, "Not shown to be different (p = 1.0)" },
        { 8, 10, "Not shown to be different (p = 0.055)" },
        { 20, 30, "You can tell them apart (p = 0.049)" },
        { 64, 64, "You can tell them apart (p = 0.000000000000000000054)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AbxSession::verdictText (c.correct, c.trials), juce::String (c.text)) << c.correct << "/" << c.trials;
}
