#pragma once

#include <juce_events/juce_events.h>

/** The thread an object's control operations belong to: the message thread
    where a message manager exists (the plug-in, the window's tests), else the
    thread that made the object (quillane-cli's main thread). Operations check
    it with QUILLANE_ASSERT_THREAD, which the tests' logger turns into a
    failure. */
class ThreadContract
{
public:
    ThreadContract() noexcept : owner (juce::Thread::getCurrentThreadId()) {}

    bool isCurrent() const noexcept
    {
        if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
            return messageManager->isThisTheMessageThread();
        return juce::Thread::getCurrentThreadId() == owner;
    }

private:
    const juce::Thread::ThreadID owner;
};

#define QUILLANE_ASSERT_THREAD(contract) jassert ((contract).isCurrent())
