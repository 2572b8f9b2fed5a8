#pragma once

#include "AbxRun.h"
#include "blind/ShuffleRandom.h"

#include <juce_core/juce_core.h>

#include <optional>

/** One ABX test as the listener meets it: the pair of slots and the choices
    made before the start, the run itself, and what the listener last asked
    to hear. It says which slot each of A, B and X plays; X is only ever the
    slot of A or of B, so whoever plays it goes through the same switch.
    Pure logic; the control thread alone. */
class AbxSession
{
public:
    enum class Listen
    {
        none,
        a,
        b,
        x
    };

    struct Setup
    {
        int slotA = -1;
        int slotB = -1;
        int trials = AbxRun::defaultTrials;
        bool hideScore = true;

        bool isPair() const { return slotA >= 0 && slotB >= 0 && slotA != slotB; }
    };

    /** The choices of the next run; kept after it, for the one after. */
    Setup setup;

    /** Starts a run over setup's pair (trials clamped to the allowed range):
        false, changing nothing, without two different slots or while a run
        is active. nowSeconds: any clock the later calls share. */
    bool start (ShuffleRandom random, double nowSeconds);

    bool isRunning() const { return run.has_value() && ! run->isFinished(); }
    bool isFinished() const { return run.has_value() && run->isFinished(); }
    /** The run in progress or the last finished one. */
    const AbxRun* currentRun() const { return run ? &*run : nullptr; }

    /** The slot that plays for a button while a run is active; -1 otherwise. */
    int slotFor (Listen which) const;
    /** Remembers what the listener chose to hear (the button shown lit). */
    void listen (Listen which);
    Listen heard() const { return lastHeard; }

    /** The answer of the current trial; seconds from the start are taken
        from nowSeconds. Ignored unless running. */
    void answer (AbxRun::Choice choice, double nowSeconds);

    /** The trial being answered, from 1; the count once finished. */
    int trialNumber() const;

    /** Drops the run (finished or not), keeping the setup. Returns how many
        trials the dropped run had answered, when it was still running. */
    std::optional<int> abandon();

    /** "You can tell them apart (p = 0.0021)" or "Not shown to be different
        (p = 0.40)": the verdict at the 0.05 level with its exact p-value. */
    static juce::String verdictText (int correct, int trials);
    /** A p-value as the window shows it: two significant digits, more below 0.01. */
    static juce::String shownPValue (double p);

private:
    std::optional<AbxRun> run;
    double startSeconds = 0.0;
    Listen lastHeard = Listen::none;
};
