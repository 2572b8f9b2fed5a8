#pragma once

#include <cstddef>

// ThreadSanitizer brings its own operator new and watches every mutex lock
// through its own pthread_mutex_lock: replacing them there would break its
// race detection, so its build counts nothing. The checks run in every other
// build.
#if defined(__SANITIZE_THREAD__)
 #define QUILLANE_ALLOCATION_GUARD 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define QUILLANE_ALLOCATION_GUARD 0
 #endif
#endif
#ifndef QUILLANE_ALLOCATION_GUARD
 #define QUILLANE_ALLOCATION_GUARD 1
#endif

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

    /** False where the guard cannot count (the ThreadSanitizer build). */
    static constexpr bool counts = QUILLANE_ALLOCATION_GUARD != 0;

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;
};
