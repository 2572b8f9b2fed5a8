/*
 * Runs the base class's focus handling, then onLeave, synchronously.
 */
#include "ui/panels/LeaveReportingField.h"

void LeaveReportingField::focusLost (FocusChangeType cause)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::TextEditor::focusLost (cause);
    if (onLeave)
        onLeave();
}
