#pragma once

#include <juce_core/juce_core.h>

/** How much memory this process could still take, estimated before a large
    allocation so that a track too big to hold is refused at once, not after
    minutes of paging and a failed allocation. Any thread.
*/
struct AvailableMemory
{
    /** The least of: the system's available memory (physical memory on
        systems where nothing better is known), what the process's address
        space limit leaves and what its control group's memory limit leaves. */
    static juce::int64 bytes();

    /** bytes, as a phrase such as "1.5 GB". */
    static juce::String describe (juce::int64 bytes);
};
