#pragma once

/** The statistics of a forced choice between two answers: how likely a score
    is from guessing alone. */
namespace BinomialTest
{
constexpr int maxTrials = 64;
constexpr double significanceLevel = 0.05;

/** The chance of at least `correct` right answers in `trials` fair coin
    tosses: the sum over i >= correct of C(trials, i) / 2^trials, summed in
    exact integers and rounded once. 1 for correct <= 0, 0 for correct >
    trials. trials from 0 to maxTrials. */
double oneSidedPValue (int correct, int trials);

/** Whether the score is unlikely enough from guessing (p below the 0.05 level). */
bool isSignificant (int correct, int trials);
} // namespace BinomialTest
