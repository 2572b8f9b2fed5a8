#include "base/TaskPool.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>

namespace
{
std::atomic<std::uint64_t> startedThreads { 0 };
} // namespace

TaskPool::TaskPool (int maxHelperCount) : maxHelpers ((size_t) std::max (0, maxHelperCount))
{
    // Starting a helper never moves the others: a vector that grew while a
    // thread ran would otherwise have to move joinable threads.
    helpers.reserve (maxHelpers);
}

TaskPool::~TaskPool()
{
    {
        const std::lock_guard lock (mutex);
        quitting = true;
    }
    taskAvailable.notify_all();
    for (auto& helper : helpers)
        helper.join();
}

std::uint64_t TaskPool::threadsStarted() noexcept { return startedThreads.load(); }

void TaskPool::startHelpers (size_t wanted)
{
    while (helpers.size() < std::min (wanted, maxHelpers))
    {
        try
        {
            helpers.emplace_back ([this] { helperLoop(); });
        }
        catch (const std::system_error&)
        {
            return; // no thread to be had: the caller runs what the helpers would have
        }
        catch (const std::bad_alloc&)
        {
            return;
        }
        ++startedThreads;
    }
}

void TaskPool::run (const std::vector<Task>& tasks)
{
    if (tasks.empty())
        return;
    {
        const std::lock_guard lock (mutex);
        batch = &tasks;
        nextTask = 1;
        unfinished = tasks.size() - 1;
        batchError = nullptr;
    }
    startHelpers (tasks.size() - 1);
    taskAvailable.notify_all();

    std::exception_ptr callerError;
    try
    {
        tasks[0]();
    }
    catch (...)
    {
        callerError = std::current_exception();
    }

    std::unique_lock lock (mutex);
    while (nextTask < tasks.size())
        runNextTask (lock);
    // The tasks may refer to the caller's stack: nothing returns or throws
    // before every one of them has ended.
    batchFinished.wait (lock, [this] { return unfinished == 0; });
    batch = nullptr;
    const auto error = callerError != nullptr ? callerError : batchError;
    batchError = nullptr;
    lock.unlock();
    if (error != nullptr)
        std::rethrow_exception (error);
}

void TaskPool::runNextTask (std::unique_lock<std::mutex>& lock)
{
    const auto& task = (*batch)[nextTask++];
    lock.unlock();
    std::exception_ptr error;
    try
    {
        task();
    }
    catch (...)
    {
        error = std::current_exception();
    }
    lock.lock();
    if (error != nullptr && batchError == nullptr)
        batchError = error;
    if (--unfinished == 0)
        batchFinished.notify_all();
}

void TaskPool::helperLoop()
{
    std::unique_lock lock (mutex);
    for (;;)
    {
        taskAvailable.wait (lock, [this] { return quitting || (batch != nullptr && nextTask < batch->size()); });
        if (quitting)
            return;
        runNextTask (lock);
    }
}
