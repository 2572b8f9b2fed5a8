#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** The loop region of the transport, in samples at the host rate, handed from
    the control thread to the audio thread without a lock: the control thread
    publishes both ends under a version counter (odd while it writes), and the
    audio thread keeps the last pair it read whole, so it never waits and
    never sees one end of an old region with the other of a new one.
    One writer: the control thread, or the host's set-up while no block
    renders. One reader of readForAudio: the audio thread. */
class LoopRegion
{
public:
    struct Bounds
    {
        juce::int64 start = 0;
        juce::int64 end = 0;

        bool isSet() const noexcept { return end > start; }
        bool operator== (const Bounds& other) const noexcept { return start == other.start && end == other.end; }
    };

    /** The writer. Bounds with end <= start clear the region. */
    void publish (Bounds bounds) noexcept;

    /** The writer's view: what it last published. */
    Bounds current() const noexcept { return written; }

    /** The audio thread: the region as last published whole. */
    Bounds readForAudio() noexcept;

private:
    std::atomic<std::uint32_t> version { 0 };
    std::atomic<juce::int64> start { 0 };
    std::atomic<juce::int64> end { 0 };
    /** The writer's own copy. */
    Bounds written;
    /** The audio thread's own copy of the last whole read. */
    Bounds lastRead;
};
