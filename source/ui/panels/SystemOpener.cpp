/*
 * Passes a folder or a web address to the system, or, while interceptForTests is set, to that
 * function as text so that nothing opens.
 */
#include "ui/panels/SystemOpener.h"

std::function<void (const juce::String&)> SystemOpener::interceptForTests;

void SystemOpener::openFolder (const juce::File& folder)
{
    if (interceptForTests)
        interceptForTests (folder.getFullPathName());
    else
        juce::Process::openDocument (folder.getFullPathName(), {});
}

void SystemOpener::openWebPage (const juce::URL& address)
{
    if (interceptForTests)
        interceptForTests (address.toString (false));
    else
        address.launchInDefaultBrowser();
}
