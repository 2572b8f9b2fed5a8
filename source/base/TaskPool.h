#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/** A fixed number of helper threads that run batches of tasks beside the
    calling thread. Helpers start when a batch first needs them and stay until
    the pool goes, so a pool that runs a batch per piece of a track starts its
    threads once, not once per piece. One thread at a time calls run; the pool
    is made and destroyed on that thread.
*/
class TaskPool
{
public:
    using Task = std::function<void()>;

    /** At most maxHelpers threads besides the caller (0: everything runs on
        the caller). */
    explicit TaskPool (int maxHelpers);
    /** Waits for the helpers to end. */
    ~TaskPool();

    /** Runs every task and returns once all have ended. tasks[0] runs on the
        calling thread; the others on the helpers, or on the calling thread
        after it when no helper took them (a thread cannot be had, or none was
        free). An exception thrown by any task is thrown here once every task
        has ended (tasks[0]'s before any other). */
    void run (const std::vector<Task>& tasks);

    /** How many threads every pool of this process has ever started. */
    static std::uint64_t threadsStarted() noexcept;

private:
    void startHelpers (size_t wanted);
    void helperLoop();
    /** Runs the next task of the batch with the lock released; lock is held
        on entry and on return. */
    void runNextTask (std::unique_lock<std::mutex>& lock);

    const size_t maxHelpers;
    std::vector<std::thread> helpers;

    std::mutex mutex;
    std::condition_variable taskAvailable, batchFinished;
    // Guarded by mutex.
    const std::vector<Task>* batch = nullptr;
    size_t nextTask = 0;
    size_t unfinished = 0;
    std::exception_ptr batchError;
    bool quitting = false;

    TaskPool (const TaskPool&) = delete;
    TaskPool& operator= (const TaskPool&) = delete;
};
