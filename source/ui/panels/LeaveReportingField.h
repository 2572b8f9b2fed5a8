#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A text field that hands its text over the moment the keyboard focus
    leaves it. JUCE reports edits and focus loss through the message queue,
    so a refresh that runs first (a timer, the click that took the focus)
    would put the stored text back over what was typed, and the late report
    would then store that. */
class LeaveReportingField : public juce::TextEditor
{
public:
    void focusLost (FocusChangeType cause) override;

    /** Message thread: called inside focusLost, before anything else can
        refresh the field. */
    std::function<void()> onLeave;
};
