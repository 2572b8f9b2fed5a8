/*
 * Starts from the physical memory and lowers that figure by each limit the platform can report.
 * The helpers answer -1 for "no limit known", which leaves the figure alone, while 0 is a real
 * answer meaning nothing is left.
 */
#include "base/AvailableMemory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if ! JUCE_WINDOWS
 #include <sys/resource.h>
 #include <unistd.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_ANDROID
/** A field of /proc/meminfo in bytes, or -1. */
juce::int64 memInfoBytes (const juce::String& text, const char* field)
{
    // The kernel gives these fields in kB, hence the 1024; parsing the number stops at the unit.
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith (field))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024;
    return -1;
}

/** What the control group's memory.max leaves (cgroup v2), or -1 when unlimited. */
juce::int64 controlGroupRoom()
{
    const auto limit = juce::File ("/sys/fs/cgroup/memory.max").loadFileAsString().trim();
    // A file that cannot be read loads as an empty string, so a system without this control group
    // file counts as unlimited.
    if (limit.isEmpty() || limit == "max")
        return -1;
    const auto used = juce::File ("/sys/fs/cgroup/memory.current").loadFileAsString().trim().getLargeIntValue();
    // Held at 0 because use above the limit would otherwise come out negative and be taken for
    // "unlimited".
    return std::max ((juce::int64) 0, limit.getLargeIntValue() - used);
}
#endif

#if ! JUCE_WINDOWS
/** What the address space limit leaves, or -1 when unlimited. */
juce::int64 addressSpaceRoom()
{
    rlimit limit {};
    if (getrlimit (RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    // Stays 0 on systems without statm, where the whole limit then counts as room.
    juce::int64 used = 0;
   #if JUCE_LINUX || JUCE_ANDROID
    // The first field of statm is the address space in use, in pages.
    used = juce::File ("/proc/self/statm").loadFileAsString().getLargeIntValue() * (juce::int64) sysconf (_SC_PAGESIZE);
   #endif
    return std::max ((juce::int64) 0, (juce::int64) limit.rlim_cur - used);
}
#endif
} // namespace

juce::int64 AvailableMemory::bytes()
{
    auto room = (juce::int64) juce::SystemStats::getMemorySizeInMegabytes() << 20;
    const auto atMost = [&room] (juce::int64 other) {
        if (other >= 0)
            room = std::min (room, other);
    };
#if JUCE_LINUX || JUCE_ANDROID
    const auto memInfo = juce::File ("/proc/meminfo").loadFileAsString();
    const auto available = memInfoBytes (memInfo, "MemAvailable:");
    // Swap is added only when MemAvailable was found; a missing SwapFree comes back as -1 and
    // counts as 0.
    if (available >= 0)
        atMost (available + std::max ((juce::int64) 0, memInfoBytes (memInfo, "SwapFree:")));
    atMost (controlGroupRoom());
#endif
#if ! JUCE_WINDOWS
    atMost (addressSpaceRoom());
#endif
    return room;
}

juce::String AvailableMemory::describe (juce::int64 bytes)
{
    constexpr double gigabyte = 1 << 30, megabyte = 1 << 20;
    if (bytes >= (juce::int64) gigabyte)
        return juce::String ((double) bytes / gigabyte, 1) + " GB";
    // Rounded up, so a single byte reads "1 MB" rather than "0 MB".
    return juce::String ((juce::int64) std::ceil ((double) bytes / megabyte)) + " MB";
}
