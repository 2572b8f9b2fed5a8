#include "AssertionsFailTests.h"
#include "TestHome.h"
#include "WindowedApplication.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
juce::JUCEApplicationBase* createGuiTestApplication() { return new WindowedApplication ("Quillane tests"); }
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    const TestHome home;
    juce::JUCEApplicationBase::createInstance = &createGuiTestApplication;
    const juce::ScopedJuceInitialiser_GUI gui;
    const std::unique_ptr<juce::JUCEApplicationBase> application (juce::JUCEApplicationBase::createInstance());

    // The tests run on this thread, the message thread, outside any message
    // callback: they let queued messages through by dispatching them
    // themselves, which JUCE's Linux run loop does not allow from inside a
    // callback.
    const AssertionsFailTests logger;
    return RUN_ALL_TESTS();
}
