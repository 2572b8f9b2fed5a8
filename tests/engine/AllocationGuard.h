#pragma once

#include <cstddef>

/** Counts heap allocations and blocking mutex locks made on the current
    thread while a guard lives: what an audio callback must never do. Replaces
    the global operator new and pthread_mutex_lock of the test executable;
    try-locks are not counted. */
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();
    std::size_t allocations() const;
    std::size_t blockingLocks() const;

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;
};
