/*
 * Checks the guard itself: countWhile runs a small piece of work under an AllocationGuard, and
 * each test compares the counts with what that work must cost. The pieces range from JUCE buffers,
 * heap blocks and locks to a standard vector, plain arithmetic and work on a second thread.
 * Objects that are not meant to be counted are built before countWhile is called.
 */
#include "AllocationGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// The audio-path tests trust a count of zero only if the guard sees what JUCE
// and the standard library really do to the heap.
namespace
{
struct Counts
{
    std::size_t allocations = 0;
    std::size_t deallocations = 0;
    std::size_t blockingLocks = 0;
};

/** What the guard counted while fn ran on this thread. */
template <typename Fn>
Counts countWhile (Fn&& fn)
{
    // The guard has to be constructed before fn runs, and the counts are read while it still
    // lives.
    const AllocationGuard guard;
    fn();
    return { guard.allocations(), guard.deallocations(), guard.blockingLocks() };
}

// The optimiser may drop a block that nothing reads, and its malloc with it.
void keep (const void* p) { asm volatile ("" : : "r"(p) : "memory"); }
} // namespace

TEST (AllocationGuard, SeesAnAudioBufferGrowButNotResizeWithinItsRoom)
{
    // Built outside the counted part, so the buffer's first allocation does not show up below.
    juce::AudioBuffer<float> buffer (2, 512);
    const auto within = countWhile ([&] {
        // The last argument asks JUCE to avoid reallocating; 64 samples fit in the room made for
        // 512.
        buffer.setSize (2, 64, false, false, true);
        keep (buffer.getReadPointer (0));
    });
    EXPECT_EQ (within.allocations, 0u);
    EXPECT_EQ (within.deallocations, 0u);

    const auto growing = countWhile ([&] {
        // The same flag cannot help here: 4096 samples exceed the room for 512, so a new block is
        // needed.
        buffer.setSize (2, 4096, false, false, true);
        keep (buffer.getReadPointer (0));
    });
    EXPECT_GE (growing.allocations, 1u);
    EXPECT_GE (growing.deallocations, 1u) << "the smaller block is given back";
    EXPECT_EQ (buffer.getNumSamples(), 4096);
}

TEST (AllocationGuard, SeesHeapBlocksAllocateAndFree)
{
    juce::HeapBlock<float> block;
    const auto allocating = countWhile ([&] {
        block.allocate (1024, false);
        keep (block.get());
    });
    EXPECT_EQ (allocating.allocations, 1u);
    EXPECT_EQ (allocating.deallocations, 0u) << "freeing the null block is harmless";

    const auto cleared = countWhile ([&] {
        // The block still holds the 1024 floats from above, so this costs one free for the old
        // memory and one allocation for the new.
        block.calloc (2048);
        keep (block.get());
    });
    EXPECT_EQ (cleared.allocations, 1u);
    EXPECT_EQ (cleared.deallocations, 1u);

    const auto freeing = countWhile ([&] { block.free(); });
    EXPECT_EQ (freeing.allocations, 0u);
    EXPECT_EQ (freeing.deallocations, 1u);
}

TEST (AllocationGuard, SeesMemoryBlocksAllocateAndReallocate)
{
    juce::MemoryBlock memory;
    const auto first = countWhile ([&] {
        memory.setSize (1000, true);
        keep (memory.getData());
    });
    EXPECT_EQ (first.allocations, 1u);

    const auto growing = countWhile ([&] {
        // Growing existing memory goes through a reallocation, which is expected to count as one
        // of each, even if the system could extend the block in place.
        memory.setSize (100000, true);
        keep (memory.getData());
    });
    EXPECT_EQ (growing.allocations, 1u);
    EXPECT_EQ (growing.deallocations, 1u);
    EXPECT_EQ (memory.getSize(), (size_t) 100000);
}

TEST (AllocationGuard, SeesTheStandardLibraryAllocate)
{
    std::vector<int> values;
    // An empty vector has no storage yet, so the first push_back allocates and has nothing to give
    // back.
    const auto pushed = countWhile ([&] {
        values.push_back (1);
        keep (values.data());
    });
    EXPECT_EQ (pushed.allocations, 1u);
    EXPECT_EQ (pushed.deallocations, 0u);
}

TEST (AllocationGuard, SeesBlockingLocksButNotTryLocks)
{
    juce::CriticalSection lock;
    // The lock is free, so the try must succeed; a failed one would prove less. Its allocations
    // are not checked, as the EXPECT runs inside the counted part.
    const auto tried = countWhile ([&] {
        const juce::ScopedTryLock held (lock);
        EXPECT_TRUE (held.isLocked());
    });
    EXPECT_EQ (tried.blockingLocks, 0u);

    const auto entered = countWhile ([&] { const juce::ScopedLock held (lock); });
    // Whether locks can be counted depends on the build, so the expected number follows
    // countsLocks.
    EXPECT_EQ (entered.blockingLocks, AllocationGuard::countsLocks ? 1u : 0u);
    EXPECT_EQ (entered.allocations, 0u);
}

TEST (AllocationGuard, CountsNothingForArithmeticOnReadyBuffers)
{
    // Filled with 0, 1, 2 and so on before counting starts, so that the result can be checked by
    // hand below.
    juce::AudioBuffer<float> buffer (2, 256);
    for (int s = 0; s < buffer.getNumSamples(); ++s)
        buffer.setSample (0, s, (float) s);
    const auto working = countWhile ([&] {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        // right takes half of left before the loop overwrites left, so the order of these two
        // steps decides the result.
        juce::FloatVectorOperations::copyWithMultiply (right, left, 0.5f, buffer.getNumSamples());
        for (int s = 0; s < buffer.getNumSamples(); ++s)
            left[s] = std::sqrt (left[s]) + right[s];
        keep (left);
    });
    EXPECT_EQ (working.allocations, 0u);
    EXPECT_EQ (working.deallocations, 0u);
    EXPECT_EQ (working.blockingLocks, 0u);
    // Sample 16 held 16: its root is 4 and its half, from the right channel, is 8. This shows that
    // the work was really done and not optimised away.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 16), 4.0f + 8.0f);
}

TEST (AllocationGuard, CountsOnlyItsOwnThread)
{
    // stage ties the two threads together: 1 tells the other thread to start, 2 says that it has
    // allocated and locked. Both happen between the two stores, so they surely fall within the
    // life of this thread's guard.
    std::atomic<int> stage { 0 };
    juce::CriticalSection lock;
    // Started before the counting begins, since creating a std::thread allocates on the creating
    // thread.
    std::thread other ([&] {
        while (stage.load() != 1)
            std::this_thread::yield();
        std::vector<int> values (1000, 1);
        keep (values.data());
        const juce::ScopedLock held (lock);
        // Set last, after the vector and the lock; set earlier, the guard could end before there
        // was anything to miss.
        stage = 2;
    });

    const auto counted = countWhile ([&] {
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
    });
    // Joined after the counting, so that waiting for the thread's end cannot add to the numbers.
    other.join();
    EXPECT_EQ (counted.allocations, 0u);
    EXPECT_EQ (counted.deallocations, 0u);
    EXPECT_EQ (counted.blockingLocks, 0u);
}
