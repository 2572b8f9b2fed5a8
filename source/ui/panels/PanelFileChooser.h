#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The asynchronous file dialog of a panel. The dialog lives in the panel's
    holder until the next one replaces it; the choice reaches the panel only
    while the panel still exists. Message thread. */
struct PanelFileChooser
{
    /** Opens a dialog in startIn (the system's choice when none); onChosen runs with the chosen file or folder, and not at
        all when the dialog is cancelled. */
    static void launch (std::unique_ptr<juce::FileChooser>& holder, juce::Component& owner, const juce::String& title,
                        const juce::String& pattern, const juce::File& startIn, int flags,
                        std::function<void (const juce::File&)> onChosen);

    /** Test seam: while set, answers every dialog (given its title, pattern,
        flags and starting folder) in place of the system's, asynchronously as the system does;
        an empty File is a cancel. */
    static std::function<juce::File (const juce::String& title, const juce::String& pattern, int flags,
                                     const juce::File& startIn)>
        answerForTests;
};
