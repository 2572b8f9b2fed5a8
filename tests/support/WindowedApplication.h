#pragma once

#include <juce_events/juce_events.h>

/** Windows need JUCE to run as a standalone application: only then does it
    install its X11 error handlers and its keyboard-break handler. The GUI
    tests' main and the paint benchmarks' make one before the GUI starts, as
    JUCE's own main does; it does nothing of its own. */
class WindowedApplication : public juce::JUCEApplicationBase
{
public:
    explicit WindowedApplication (juce::String nameToReport) : name (std::move (nameToReport)) {}

    const juce::String getApplicationName() override { return name; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override {}
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}

private:
    const juce::String name;
};
