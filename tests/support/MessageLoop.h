#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <functional>
#include <memory>

namespace juce::detail
{
// JUCE's own message dispatch on Linux (what its dispatch loops run); the
// tests run on the message thread and use it to let queued events through.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

/** Letting the message thread's work through from a test that runs on it,
    outside any message callback. */
namespace gui
{
/** Handles the window events the X library has already read. It reads every
    event that has arrived whenever it waits for a reply, and those no longer
    wake the loop, which watches the connection only: in an application more
    traffic soon follows, in a test it may never. Each source's handler runs
    as if it were readable; the handlers return when they find nothing. */
inline void handleEventsAlreadyRead()
{
    for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

/** Runs queued messages until done() holds or the deadline passes; returns
    done(). The deadline only bounds a failure: give it generously. */
inline bool pumpUntil (const std::function<bool()>& done, int deadlineMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (juce::detail::dispatchNextMessageOnSystemQueue (true))
            continue;
        handleEventsAlreadyRead();
        if (! done())
            juce::Thread::sleep (1);
    }
    return true;
}

/** Runs every message already queued, and what those queue in turn, until
    nothing is waiting. A marker posted behind the queue shows it has been
    run through; window events may have come in meanwhile, so this repeats
    until nothing but the marker was waiting. Fails the test if the queue
    never empties (something posting without end). */
inline void drainMessages (int deadlineMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
    for (;;)
    {
        const auto markerRan = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([markerRan] { *markerRan = true; });
        if (! pumpUntil ([markerRan] { return *markerRan; }, deadlineMs))
        {
            ADD_FAILURE() << "a message posted now was not delivered";
            return;
        }
        handleEventsAlreadyRead();
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            return;
        if (juce::Time::getMillisecondCounter() > end)
        {
            ADD_FAILURE() << "the message queue never emptied";
            return;
        }
    }
}
} // namespace gui
