/*
 * Holds one pending X at a time: each accepted answer stores it with the choice, and the score is
 * counted from those stored trials.
 */
#include "AbxRun.h"

#include <algorithm>

// Members initialise in declaration order: random must stay declared before x, whose first draw()
// uses it.
AbxRun::AbxRun (int trials, ShuffleRandom randomToUse)
    : random (randomToUse),
      total (std::clamp (trials, minTrials, maxTrials)),
      x (draw())
{
    answered.reserve ((size_t) total);
}

AbxRun::Choice AbxRun::draw()
{
    // The top bit: xoshiro256**'s best-mixed output bits.
    return (random.next() >> 63) == 0 ? Choice::a : Choice::b;
}

void AbxRun::answer (Choice choice, double secondsFromStart)
{
    if (isFinished())
        return;
    answered.push_back ({ x, choice, secondsFromStart });
    if (! isFinished())
        x = draw();
}

int AbxRun::correctCount() const
{
    return (int) std::count_if (answered.begin(), answered.end(), [] (const Trial& t) { return t.isCorrect(); });
}
