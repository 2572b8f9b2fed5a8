#pragma once

#include "export/ExportRecord.h"
#include "export/ExportWriter.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>


/** One export written on a thread of its own ("QEL Export"), so that the
    window stays responsive while minutes of audio reach the disk. Started
    and collected on the control thread; cancelled from any thread (a new
    host rate may come on the host's). A cancel stops the writing within one
    block, waits for the thread and takes back everything the run made, so
    no file of it stays, whole or half-written.
*/
class ExportJob
{
public:
    ExportJob() = default;
    /** Cancels a run still going or not yet collected. */
    ~ExportJob();

    /** Starts writing plan into folder; false, starting nothing, while
        another run is going or waits to be collected. The slot buffers the
        plan points into must stay as they are until the run is collected or
        cancelled. Control thread. */
    bool start (ExportWriter::Plan plan, const juce::File& folder);

    /** Started and neither collected nor cancelled. Any thread. */
    bool isActive() const;
    /** The run has ended and waits to be collected. Any thread. */
    bool hasFinished() const { return finished.load(); }
    /** Frames written over the frames of every file of the run, 0 to 1. Any thread. */
    double progress() const;

    /** The result of a run that has ended, what it wrote kept; nothing while
        none has (none started, still going, or cancelled). Control thread. */
    std::optional<ExportWriter::Result> collect();

    /** Stops the run and removes what it made; true when there was one. Any thread. */
    bool cancel();

private:
    void run (juce::File folder);

    /** Guards the thread, the plan and the record against a cancel from another thread. */
    mutable std::mutex lock;
    std::thread thread;
    ExportWriter::Plan plan;
    std::unique_ptr<ExportRecord> record;
    ExportWriter::Progress written;
    juce::int64 totalFrames = 0;
    /** The thread's; read once finished is set. */
    ExportWriter::Result result;
    std::atomic<bool> finished { false };

    JUCE_DECLARE_NON_COPYABLE (ExportJob)
};
