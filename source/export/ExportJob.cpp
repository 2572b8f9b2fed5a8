/*
 * Runs one export at a time on a worker thread. A joinable thread is what marks a run as active,
 * so start refuses until collect or cancel has joined it; collect keeps the files, while cancel
 * has the record remove them.
 */
#include "export/ExportJob.h"


ExportJob::~ExportJob() { cancel(); }

bool ExportJob::start (ExportWriter::Plan newPlan, const juce::File& folder)
{
    const std::scoped_lock guard (lock);
    if (thread.joinable())
        return false;
    plan = std::move (newPlan);
    record = std::make_unique<ExportRecord>();
    written.framesWritten = 0;
    written.stop = false;
    totalFrames = plan.totalFrames();
    result = {};
    finished = false;
    thread = std::thread ([this, folder] { run (folder); });
    return true;
}

void ExportJob::run (juce::File folder)
{
    juce::Thread::setCurrentThreadName ("QEL Export");
    // Stored before finished is set, so a thread that sees finished true can read the whole
    // result.
    result = ExportWriter::write (plan, folder, record.get(), &written);
    finished = true;
}

bool ExportJob::isActive() const
{
    const std::scoped_lock guard (lock);
    return thread.joinable();
}

double ExportJob::progress() const
{
    const auto total = totalFrames;
    if (total <= 0)
        return 0.0;
    return juce::jlimit (0.0, 1.0, (double) written.framesWritten.load() / (double) total);
}

std::optional<ExportWriter::Result> ExportJob::collect()
{
    const std::scoped_lock guard (lock);
    if (! thread.joinable() || ! finished.load())
        return std::nullopt;
    thread.join();
    record->keep();
    record.reset();
    plan = {};
    finished = false;
    return std::move (result);
}

bool ExportJob::cancel()
{
    const std::scoped_lock guard (lock);
    if (! thread.joinable())
        return false;
    // run never takes this lock, so waiting for its thread while holding the lock does not
    // deadlock.
    written.stop = true;
    // The writer checks the stop before every block, so this is one block's wait.
    thread.join();
    // Also a run that ended before the stop was seen: the user asked for none of it.
    record->abandon();
    record.reset();
    plan = {};
    finished = false;
    return true;
}
