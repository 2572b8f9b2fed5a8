#pragma once

#include <juce_core/juce_core.h>

class Session;

enum class AnalysisTask
{
    Match
};

/** Runs one analysis job of a session on its own thread ("QEL Analysis"). It
    reads the slots' buffers, which the control thread leaves alone while it
    runs, and publishes through the session's atomics, the status last. */
class AnalysisWorker : public juce::Thread
{
public:
    /** rate: the host rate the slot buffers are at, fixed for the job.
        Control thread. */
    AnalysisWorker (Session& owner, AnalysisTask task, double rate);
    /** Analysis thread. */
    void run() override;

private:
    void runMatch();

    Session& session;
    const AnalysisTask task;
    const double sampleRate;
};
