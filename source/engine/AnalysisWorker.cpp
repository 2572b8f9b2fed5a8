/*
 * Measures the loaded slots one after another, then has the session compute the match and
 * publishes it. A stop request is checked around each measurement and also handed into it; once
 * seen, the job ends without publishing.
 */
#include "engine/AnalysisWorker.h"

#include "analysis/LoudnessAnalyzer.h"
#include "engine/Session.h"

AnalysisWorker::AnalysisWorker (Session& owner, AnalysisTask taskToRun, double rate)
    : juce::Thread ("QEL Analysis"), session (owner), task (taskToRun), sampleRate (rate)
{
}

void AnalysisWorker::run()
{
    switch (task)
    {
        case AnalysisTask::Match:
            runMatch();
            break;
    }
}

void AnalysisWorker::runMatch()
{
    const auto shouldStop = [this] { return threadShouldExit(); };

    for (auto& slot : session.slots)
    {
        if (threadShouldExit())
            return;
        if (! slot.loaded)
            continue;

        const auto measured = LoudnessAnalyzer::measure (slot.buffer, sampleRate, shouldStop);
        // A measurement cut short is not a measurement.
        if (threadShouldExit())
            return;
        // Stored slot by slot: a job stopped later leaves the slots already measured with their
        // new values.
        slot.lufs = measured.integratedLUFS;
        slot.truePeakDb = measured.truePeakDBTP;
    }

    const auto result = session.computeMatch();
    if (threadShouldExit())
        return;
    session.publishMatch (result);
}
