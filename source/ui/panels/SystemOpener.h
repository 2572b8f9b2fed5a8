#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Hands a folder to the system's file browser or an address to the default
    web browser. Message thread. */
struct SystemOpener
{
    static void openFolder (const juce::File& folder);
    static void openWebPage (const juce::URL& address);

    /** Test seam: while set, receives the folder's full path or the address
        instead of the system. */
    static std::function<void (const juce::String&)> interceptForTests;
};
