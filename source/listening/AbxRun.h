#pragma once

#include "blind/ShuffleRandom.h"

#include <vector>

/** One ABX run: a number of trials fixed before the start; in each, X is A
    or B, drawn when the trial begins with one fair bit of ShuffleRandom (no
    pattern, nothing known of later trials), and the listener says which.
    Pure logic; the control thread alone. */
class AbxRun
{
public:
    enum class Choice
    {
        a,
        b
    };

    struct Trial
    {
        Choice x = Choice::a;
        Choice answer = Choice::a;
        /** From the start of the run to the answer. */
        double seconds = 0.0;

        bool isCorrect() const { return x == answer; }
    };

    static constexpr int minTrials = 8;
    static constexpr int maxTrials = 64;
    static constexpr int defaultTrials = 16;

    /** trials is clamped to minTrials..maxTrials. The run keeps `random`. */
    AbxRun (int trials, ShuffleRandom random);

    int numTrials() const { return total; }
    const std::vector<Trial>& answeredTrials() const { return answered; }
    bool isFinished() const { return (int) answered.size() >= total; }

    /** What X plays in the trial being answered; meaningless once finished. */
    Choice currentX() const { return x; }

    /** Records the answer of the current trial and draws the next X. Ignored
        once finished. */
    void answer (Choice choice, double secondsFromStart);

    int correctCount() const;

    static char letterOf (Choice choice) { return choice == Choice::a ? 'A' : 'B'; }

private:
    Choice draw();

    ShuffleRandom random;
    int total;
    Choice x;
    std::vector<Trial> answered;
};
