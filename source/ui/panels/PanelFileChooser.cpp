/*
 * Opens a file dialog without blocking and passes the answer, from the system or from
 * answerForTests, through the same filter.
 */
#include "ui/panels/PanelFileChooser.h"

std::function<juce::File (const juce::String&, const juce::String&, int, const juce::File&)>
    PanelFileChooser::answerForTests;

void PanelFileChooser::launch (std::unique_ptr<juce::FileChooser>& holder, juce::Component& owner,
                               const juce::String& title, const juce::String& pattern, const juce::File& startIn,
                               int flags, std::function<void (const juce::File&)> onChosen)
{
    // launchAsync returns at once, so the chooser has to outlive this call in holder.
    holder = std::make_unique<juce::FileChooser> (title, startIn, pattern);
    juce::Component::SafePointer<juce::Component> safeOwner (&owner);
    auto deliver = [safeOwner, onChosen = std::move (onChosen)] (const juce::File& chosen) {
        // safeOwner turns null once the owner is deleted, so onChosen may use the owner without
        // checking. An empty File means the dialog was cancelled.
        if (safeOwner != nullptr && chosen != juce::File())
            onChosen (chosen);
    };

    if (answerForTests)
    {
        const auto answer = answerForTests (title, pattern, flags, startIn);
        juce::MessageManager::callAsync ([deliver, answer] { deliver (answer); });
        return;
    }
    holder->launchAsync (flags, [deliver] (const juce::FileChooser& chooser) { deliver (chooser.getResult()); });
}
