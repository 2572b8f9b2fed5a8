#pragma once

#include <cstddef>

// AddressSanitizer and ThreadSanitizer own the heap: a malloc defined in the
// executable would bypass their allocator, so there the guard counts through
// their allocation hooks instead. ThreadSanitizer also watches every mutex
// lock through its own pthread_mutex_lock, and replacing that would blind its
// race detection: its build counts no locks.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QUILLANE_GUARD_SANITIZER_HEAP 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define QUILLANE_GUARD_SANITIZER_HEAP 1
 #endif
#endif
#ifndef QUILLANE_GUARD_SANITIZER_HEAP
 #define QUILLANE_GUARD_SANITIZER_HEAP 0
#endif

#if defined(__SANITIZE_THREAD__)
 #define QUILLANE_GUARD_COUNTS_LOCKS 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define QUILLANE_GUARD_COUNTS_LOCKS 0
 #endif
#endif
#ifndef QUILLANE_GUARD_COUNTS_LOCKS
 #define QUILLANE_GUARD_COUNTS_LOCKS 1
#endif

/** Counts what an audio callback must never do, on the current thread only,
    while a guard lives: heap allocations (malloc, calloc, realloc,
    aligned_alloc, and operator new, which goes through them), heap frees,
    and blocking mutex locks. Try-locks are not counted, nor is free of a null
    pointer. A realloc that moves or resizes a block counts as one allocation
    and one free, as the sanitizers' allocators report it.

    Outside the sanitizer builds the test executable defines malloc, calloc,
    realloc, aligned_alloc (libstdc++'s aligned operator new), free and
    pthread_mutex_lock, passing each call on to the C library's;
    posix_memalign and memalign, which neither JUCE nor libstdc++ calls, go
    uncounted. Under ThreadSanitizer, aligned_alloc and posix_memalign are not
    reported to the hooks and go uncounted. */
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();
    std::size_t allocations() const;
    std::size_t deallocations() const;
    std::size_t blockingLocks() const;

    /** False in the ThreadSanitizer build, where blockingLocks() stays 0. */
    static constexpr bool countsLocks = QUILLANE_GUARD_COUNTS_LOCKS != 0;

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;
};
