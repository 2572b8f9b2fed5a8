/*
 * Runs the tests with HOME replaced first and, as locals die in reverse order, removed last.
 */
#include "AssertionsFailTests.h"
#include "TestHome.h"

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    const TestHome home;
    testing::InitGoogleTest (&argc, argv);
    const AssertionsFailTests logger;
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
