/*
 * Runs batches of counting and throwing tasks through a pool and checks that run returns or
 * rethrows only after every task has ended. The tasks write to locals of the test by reference, so
 * a late task would touch dead variables.
 */
#include "base/TaskPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>

TEST (TaskPool, EveryTaskRunsOnceTheFirstOnTheCallerOnThreadsStartedOnce)
{
    struct Case { int helpers; size_t tasks; };
    const Case cases[] = { { 0, 5 }, { 1, 1 }, { 1, 2 }, { 2, 7 }, { 4, 2 } };
    for (const auto& c : cases)
    {
        const auto label = std::to_string (c.helpers) + " helpers, " + std::to_string (c.tasks) + " tasks";
        // The counter is static and covers other pools too, so only the difference counts. With 4
        // helpers and 2 tasks at most min (4, 1) = 1 thread may start, since the caller takes a
        // task; no helpers means none.
        const auto startedBefore = TaskPool::threadsStarted();
        TaskPool pool (c.helpers);
        // Many batches, as a meter fed piece by piece runs them.
        for (int batch = 0; batch < 50; ++batch)
        {
            std::vector<std::atomic<int>> runs (c.tasks);
            std::thread::id firstRanOn;
            std::vector<TaskPool::Task> tasks;
            for (size_t t = 0; t < c.tasks; ++t)
                tasks.push_back ([&, t] {
                    // Needs no lock: only task 0 writes it, and it is read after run returns.
                    if (t == 0)
                        firstRanOn = std::this_thread::get_id();
                    ++runs[t];
                });
            pool.run (tasks);
            for (size_t t = 0; t < c.tasks; ++t)
                EXPECT_EQ (runs[t].load(), 1) << label << ", task " << t;
            EXPECT_EQ (firstRanOn, std::this_thread::get_id()) << label;
        }
        EXPECT_LE (TaskPool::threadsStarted() - startedBefore, std::min ((size_t) c.helpers, c.tasks - 1)) << label;
    }
}

TEST (TaskPool, AThrowingTaskIsRethrownOnlyOnceEveryTaskHasEnded)
{
    for (const size_t thrower : { (size_t) 0, (size_t) 1, (size_t) 3 })
    {
        TaskPool pool (2);
        std::vector<std::atomic<bool>> ended (4);
        std::vector<TaskPool::Task> tasks;
        for (size_t t = 0; t < ended.size(); ++t)
            tasks.push_back ([&, t] {
                // Set before the throw, so the throwing task counts as ended too.
                ended[t] = true;
                if (t == thrower)
                    throw std::bad_alloc();
            });
        EXPECT_THROW (pool.run (tasks), std::bad_alloc) << "task " << thrower;
        for (size_t t = 0; t < ended.size(); ++t)
            EXPECT_TRUE (ended[t].load()) << "task " << thrower << " threw; task " << t;

        // The pool stays usable.
        std::atomic<int> runs { 0 };
        pool.run ({ [&] { ++runs; }, [&] { ++runs; } });
        EXPECT_EQ (runs.load(), 2);
    }
}
