#pragma once

#include "listening/AbxRun.h"
#include "listening/ResultsLog.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** Writes one finished ABX run's results file on its own thread ("QEL
    Results"), since hashing long tracks takes seconds: each track's SHA-256
    goes into the context, then the log is written under a temporary name in
    the folder and renamed, so no half-written log is ever found under a
    results name. The name tells the date alone, never which file is which.
    Made and polled on the message thread; joined when destroyed. */
class AbxResultsWriter : private juce::Thread
{
public:
    /** context's tracks are the pair, A then B, and files[i] is track i's file. */
    AbxResultsWriter (ResultsLog::Context context, std::vector<juce::File> files, AbxRun run, juce::File folder);
    ~AbxResultsWriter() override;

    bool isDone() const { return done.load (std::memory_order_acquire); }
    /** Once done: the file written, or nothing when writing failed. */
    const juce::File& writtenFile() const { return written; }
    /** Once done and failed: why, as a phrase. */
    const juce::String& failure() const { return whyNot; }

    /** "ABX 2026-12-13 08-30-05.txt": the moment the run ended. */
    static juce::String fileNameFor (juce::Time date);

private:
    void run() override;
    juce::File write (const std::string& text);

    ResultsLog::Context context;
    const std::vector<juce::File> files;
    const AbxRun abxRun;
    const juce::File folder;
    juce::File written;
    juce::String whyNot;
    std::atomic<bool> done { false };
};
