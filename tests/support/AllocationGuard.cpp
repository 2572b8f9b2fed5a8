/*
 * Counts heap and mutex calls on the current thread by standing in front of the C library's
 * functions. Each replacement adds to a thread-local count while a guard has raised the flag, then
 * passes the call to the real function, which dlsym finds and an atomic keeps. The heap lookup can
 * itself allocate, so that thread is served from a static buffer meanwhile, and realloc and free
 * tell its blocks by address. In sanitizer builds, allocation hooks feed the same counts instead
 * of the heap replacements.
 */
#include "AllocationGuard.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#if QUILLANE_GUARD_SANITIZER_HEAP
 #include <sanitizer/allocator_interface.h>
#endif

namespace
{
thread_local bool guarding = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t deallocationCount = 0;
thread_local std::size_t lockCount = 0;

void noteAllocation()
{
    if (guarding)
        ++allocationCount;
}

void noteDeallocation()
{
    if (guarding)
        ++deallocationCount;
}

// Uses write rather than stdio, which may allocate and so come back into malloc when its lookup
// has just failed.
[[noreturn]] void failToResolve (const char* name)
{
    constexpr char message[] = "AllocationGuard: the C library's function is not found: ";
    (void) ::write (STDERR_FILENO, message, sizeof (message) - 1);
    (void) ::write (STDERR_FILENO, name, std::strlen (name));
    (void) ::write (STDERR_FILENO, "\n", 1);
    std::abort();
}

template <typename Function>
Function findNext (const char* name)
{
    // RTLD_NEXT searches only the objects after this one; a default lookup could find the
    // replacement below, which would then call itself without end.
    auto* symbol = dlsym (RTLD_NEXT, name);
    if (symbol == nullptr)
        failToResolve (name);
    return reinterpret_cast<Function> (symbol);
}

using MutexLock = int (*) (pthread_mutex_t*);
std::atomic<MutexLock> realMutexLock { nullptr };

// No function-local static here: its guard may itself take a mutex.
MutexLock findRealMutexLock()
{
    auto fn = realMutexLock.load();
    if (fn == nullptr)
    {
        fn = findNext<MutexLock> ("pthread_mutex_lock");
        realMutexLock = fn;
    }
    return fn;
}

// Resolved before main, while only one thread runs.
[[maybe_unused]] const MutexLock resolvedAtStart = findRealMutexLock();

#if QUILLANE_GUARD_SANITIZER_HEAP
void onSanitizerMalloc (const volatile void*, std::size_t) { noteAllocation(); }
void onSanitizerFree (const volatile void*) { noteDeallocation(); }

// A zero here leaves allocations uncounted: the guard's own test then fails.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree);
#else
using Malloc = void* (*) (std::size_t);
using Calloc = void* (*) (std::size_t, std::size_t);
using Realloc = void* (*) (void*, std::size_t);
using Free = void (*) (void*);
using AlignedAlloc = void* (*) (std::size_t, std::size_t);

std::atomic<Malloc> realMalloc { nullptr };
std::atomic<Calloc> realCalloc { nullptr };
std::atomic<Realloc> realRealloc { nullptr };
std::atomic<Free> realFree { nullptr };
std::atomic<AlignedAlloc> realAlignedAlloc { nullptr };
std::atomic<bool> heapResolved { false };
thread_local bool resolvingHeap = false;

/** False while this thread is inside dlsym looking the functions up: dlsym
    may allocate, and those calls cannot be passed on yet. */
bool resolveHeap()
{
    // Pairs with the release store below: a thread that reads true also sees the five pointers, so
    // callers can load them relaxed.
    if (heapResolved.load (std::memory_order_acquire))
        return true;
    if (resolvingHeap)
        return false;
    // Raised before the first dlsym, so a malloc from inside it gets false above instead of
    // starting the lookup again without end.
    resolvingHeap = true;
    realMalloc.store (findNext<Malloc> ("malloc"), std::memory_order_relaxed);
    realCalloc.store (findNext<Calloc> ("calloc"), std::memory_order_relaxed);
    realRealloc.store (findNext<Realloc> ("realloc"), std::memory_order_relaxed);
    realFree.store (findNext<Free> ("free"), std::memory_order_relaxed);
    realAlignedAlloc.store (findNext<AlignedAlloc> ("aligned_alloc"), std::memory_order_relaxed);
    heapResolved.store (true, std::memory_order_release);
    resolvingHeap = false;
    return true;
}

// What dlsym allocates before the real functions are known. Never reused and
// never given to the real free, which did not allocate it; static, so zeroed
// as calloc promises. Each block's size sits just before it, for realloc.
constexpr std::size_t bootstrapAlignment = 64;
alignas (bootstrapAlignment) unsigned char bootstrap[16384];
std::atomic<std::size_t> bootstrapUsed { 0 };

bool inBootstrap (const void* p)
{
    const auto address = reinterpret_cast<std::uintptr_t> (p);
    const auto start = reinterpret_cast<std::uintptr_t> (bootstrap);
    return address >= start && address < start + sizeof (bootstrap);
}

void* bootstrapAllocate (std::size_t size, std::size_t alignment = alignof (std::max_align_t))
{
    if (alignment < alignof (std::max_align_t))
        alignment = alignof (std::max_align_t);
    // The rounding mask below needs a power of two, and the buffer itself is aligned to no more
    // than 64. Bounding size first keeps start + size from wrapping.
    if (alignment > bootstrapAlignment || (alignment & (alignment - 1)) != 0 || size > sizeof (bootstrap))
        return nullptr;
    auto used = bootstrapUsed.load();
    std::size_t start = 0;
    do
    {
        // Leaves room for the size, then rounds up. With used 0, size 100, alignment 16 and an
        // 8-byte size_t, 23 is masked to 16: the size goes in bytes 8 to 15, the block in 16 to
        // 115, and used becomes 116. If another thread claims space first, the exchange reloads
        // used and start is worked out again.
        start = (used + sizeof (std::size_t) + alignment - 1) & ~(alignment - 1);
        if (start + size > sizeof (bootstrap))
            return nullptr;
    } while (! bootstrapUsed.compare_exchange_weak (used, start + size));
    std::memcpy (bootstrap + start - sizeof (std::size_t), &size, sizeof (std::size_t));
    return bootstrap + start;
}

std::size_t bootstrapSize (const void* p)
{
    std::size_t size = 0;
    std::memcpy (&size, static_cast<const unsigned char*> (p) - sizeof (std::size_t), sizeof (std::size_t));
    return size;
}
#endif
} // namespace

AllocationGuard::AllocationGuard()
{
    // One guard at a time per thread: a second would zero the first one's counts, and its end
    // would stop the counting for both.
    allocationCount = 0;
    deallocationCount = 0;
    lockCount = 0;
    guarding = true;
}

AllocationGuard::~AllocationGuard() { guarding = false; }

// These read the calling thread's counts, not the object's: ask on the thread that made the guard.
std::size_t AllocationGuard::allocations() const { return allocationCount; }
std::size_t AllocationGuard::deallocations() const { return deallocationCount; }
std::size_t AllocationGuard::blockingLocks() const { return lockCount; }

#if QUILLANE_GUARD_COUNTS_LOCKS
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (guarding)
        ++lockCount;
    return findRealMutexLock() (mutex);
}
#endif

#if ! QUILLANE_GUARD_SANITIZER_HEAP
extern "C" void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    if (! resolveHeap())
        return bootstrapAllocate (size);
    return realMalloc.load (std::memory_order_relaxed) (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    if (! resolveHeap())
    {
        std::size_t total = 0;
        return __builtin_mul_overflow (count, size, &total) ? nullptr : bootstrapAllocate (total);
    }
    return realCalloc.load (std::memory_order_relaxed) (count, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    if (! resolveHeap())
        return bootstrapAllocate (size, alignment);
    return realAlignedAlloc.load (std::memory_order_relaxed) (alignment, size);
}

extern "C" void* realloc (void* p, std::size_t size) noexcept
{
    // The real realloc does not know these addresses, so the contents move to a fresh block.
    // malloc counts that one; the old block stays behind and is not counted as freed.
    if (p != nullptr && inBootstrap (p))
    {
        if (size == 0)
            return nullptr;
        auto* moved = malloc (size);
        if (moved != nullptr)
            std::memcpy (moved, p, std::min (size, bootstrapSize (p)));
        return moved;
    }
    // The C library frees the block on a size of 0 and returns null.
    if (p != nullptr)
        noteDeallocation();
    // So realloc (null, 64) counts one allocation, realloc (p, 0) one free and realloc (p, 64) one
    // of each, whether or not the call then succeeds.
    if (p == nullptr || size != 0)
        noteAllocation();
    if (! resolveHeap())
        return p == nullptr ? bootstrapAllocate (size) : nullptr;
    return realRealloc.load (std::memory_order_relaxed) (p, size);
}

extern "C" void free (void* p) noexcept
{
    // Tested by address first, since a block handed out during the lookup may be freed long after
    // it, when the real free is already known.
    if (p == nullptr || inBootstrap (p))
        return;
    noteDeallocation();
    // A block of the C library freed from inside dlsym, before free is known,
    // is left to leak.
    if (resolveHeap())
        realFree.load (std::memory_order_relaxed) (p);
}
#endif
