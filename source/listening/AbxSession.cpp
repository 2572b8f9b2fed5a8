/*
 * Runs an ABX test from setup to verdict: start needs two different slots, slotFor turns a
 * listening choice into a slot, and answer feeds the run until its last trial ends it. The
 * finished run stays readable until abandon drops it or another start replaces it. The verdict
 * texts use only the numbers passed in, not the session.
 */
#include "AbxSession.h"

#include "BinomialTest.h"

#include <cmath>

bool AbxSession::start (ShuffleRandom random, double nowSeconds)
{
    if (! setup.isPair() || isRunning())
        return false;
    setup.trials = juce::jlimit (AbxRun::minTrials, AbxRun::maxTrials, setup.trials);
    run.emplace (setup.trials, random);
    startSeconds = nowSeconds;
    lastHeard = Listen::none;
    return true;
}

int AbxSession::slotFor (Listen which) const
{
    if (! isRunning())
        return -1;
    switch (which)
    {
        case Listen::a: return setup.slotA;
        case Listen::b: return setup.slotB;
        case Listen::x: return run->currentX() == AbxRun::Choice::a ? setup.slotA : setup.slotB;
        case Listen::none: break;
    }
    return -1;
}

void AbxSession::listen (Listen which)
{
    if (isRunning())
        lastHeard = which;
}

void AbxSession::answer (AbxRun::Choice choice, double nowSeconds)
{
    if (! isRunning())
        return;
    // A clock reading earlier than the start is recorded as 0 seconds.
    run->answer (choice, std::max (0.0, nowSeconds - startSeconds));
    // A new trial: nothing of it has been heard yet.
    lastHeard = Listen::none;
}

int AbxSession::trialNumber() const
{
    if (! run)
        return 0;
    const auto answered = (int) run->answeredTrials().size();
    return run->isFinished() ? answered : answered + 1;
}

std::optional<int> AbxSession::abandon()
{
    std::optional<int> answered;
    // Counted before the reset destroys the run; a finished run gives no value, a running one
    // without answers gives 0.
    if (isRunning())
        answered = (int) run->answeredTrials().size();
    run.reset();
    lastHeard = Listen::none;
    return answered;
}

juce::String AbxSession::shownPValue (double p)
{
    if (p >= 0.995)
        return "1.0";
    // Two significant digits however small (0.40, 0.0021), and more where
    // rounding would carry the figure across the 0.05 level of the verdict.
    auto places = p >= 0.1 ? 2 : juce::jlimit (2, 24, 1 - (int) std::floor (std::log10 (p)));
    // For p = 0.0496, places starts at 3 and would show 0.050, no longer below the level; one more
    // place gives 0.0496, which agrees with the verdict.
    while (places < 24 && (std::round (p * std::pow (10.0, places)) / std::pow (10.0, places) < BinomialTest::significanceLevel)
                              != (p < BinomialTest::significanceLevel))
        ++places;
    return juce::String (p, places);
}

juce::String AbxSession::verdictText (int correct, int trials)
{
    const auto p = " (p = " + shownPValue (BinomialTest::oneSidedPValue (correct, trials)) + ")";
    return (BinomialTest::isSignificant (correct, trials) ? "You can tell them apart" : "Not shown to be different") + p;
}
