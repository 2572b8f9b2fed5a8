#include "AllocationGuard.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

namespace
{
thread_local bool guarding = false;
thread_local std::size_t count = 0;
thread_local std::size_t locks = 0;

using MutexLock = int (*) (pthread_mutex_t*);
std::atomic<MutexLock> realMutexLock { nullptr };

// No function-local static here: its guard may itself take a mutex.
MutexLock findRealMutexLock()
{
    auto fn = realMutexLock.load();
    if (fn == nullptr)
    {
        fn = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        realMutexLock = fn;
    }
    return fn;
}

// Resolved before main, while only one thread runs.
[[maybe_unused]] const MutexLock resolvedAtStart = findRealMutexLock();

#if QUILLANE_ALLOCATION_GUARD
void* allocate (std::size_t size)
{
    if (guarding)
        ++count;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
#endif
} // namespace

AllocationGuard::AllocationGuard()
{
    count = 0;
    locks = 0;
    guarding = true;
}

AllocationGuard::~AllocationGuard() { guarding = false; }

std::size_t AllocationGuard::allocations() const { return count; }
std::size_t AllocationGuard::blockingLocks() const { return locks; }

#if QUILLANE_ALLOCATION_GUARD
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (guarding)
        ++locks;
    return findRealMutexLock() (mutex);
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (guarding)
        ++count;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& t) noexcept { return operator new (size, t); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#endif
