#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Waiting on work of other threads that needs no message loop. */
namespace fixtures
{
/** Checks condition about every millisecond until it holds; false when the
    deadline passes first. The deadline only bounds a failure: a passing wait
    returns as soon as the condition holds, so give it generously. */
bool waitUntil (const std::function<bool()>& condition, int deadlineMs = 60000);

/** How many threads of this process carry the name, as the system lists
    them (it keeps 15 bytes of a name). A thread started by a named one
    carries its name too. */
int countThreadsNamed (const juce::String& name);

/** Waits until no thread carries the name. A joined thread can stay listed
    for a moment after its join returns (the system clears it after waking
    the joiner; under qemu-user noticeably later), so its absence is waited
    for; one still running fails after the deadline. */
bool noThreadNamed (const juce::String& name, int deadlineMs = 10000);
} // namespace fixtures
