// The keys stay the window's: after a click on any button, Return opens no
// menu and Space plays and stops whenever no text field has the focus; an
// open menu closes with Escape.
#include "EditorHarness.h"

namespace
{
/** The open menu's window: a desktop window that is not the editor's. */
juce::Component* openMenuWindow (juce::Component& editorWindow)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != editorWindow.getTopLevelComponent() && c->isShowing())
            return c;
    return nullptr;
}
} // namespace

TEST (KeyFocus, AfterTheMenuReturnOpensNothingAndSpaceAlwaysPlays)
{
    EditorHarness h;
    auto& e = h.openWithTracks (2, 2.0);
    auto& session = h.processor.session;

    gui::clickCentre (e.titleButton);
    ASSERT_TRUE (gui::pumpUntil ([&e] { return openMenuWindow (e) != nullptr; }, 5000)) << "the menu opens";
    gui::pressKey (*openMenuWindow (e), juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (gui::pumpUntil ([&e] { return openMenuWindow (e) == nullptr; }, 5000)) << "Escape closes it";

    // The button clicked last has not kept the keys.
    EXPECT_FALSE (e.titleButton.hasKeyboardFocus (true));
    gui::pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
    gui::drainMessages();
    EXPECT_EQ (openMenuWindow (e), nullptr) << "Return opened the menu again";

    gui::pressKey (e, juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_TRUE (session.playing.load());
    gui::pressKey (e, juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_FALSE (session.playing.load());

    // After any other button too.
    for (auto* button : std::initializer_list<juce::Button*> { &e.matchButton, &e.nextButton, &e.stopButton })
    {
        gui::clickCentre (*button);
        h.tick (QuillaneAudioProcessorEditor::statusHoldTicksAfterJob + 1);
        EXPECT_FALSE (button->hasKeyboardFocus (true)) << button->getName();
        const auto wasPlaying = session.playing.load();
        gui::pressKey (e, juce::KeyPress (juce::KeyPress::spaceKey));
        EXPECT_NE (session.playing.load(), wasPlaying) << button->getName();
    }
}
