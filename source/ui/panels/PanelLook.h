#pragma once

#include "ui/theme/SimpleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the export, decoding and update panels share: their veiled, framed
    background with a title, and the colours of their buttons. Current palette. */
struct PanelLook
{
    /** Veils the editor, frames the panel and draws the title at the top. */
    static void paintBackgroundAndTitle (juce::Graphics&, const juce::Component& panel, const juce::String& title);

    /** A text line centred at the top of a rectangle x 0, y, width W, at most
        40 high, within the panel. */
    static juce::Rectangle<int> lineArea (const juce::Component& panel, int y);

    /** The "x" in the corner. */
    static void colourCloseButton (SimpleButton&);
    /** Sets up the "x" and adds it to the panel; a click calls onClose when set
        (read at click time, so the owner may set it later). */
    static void addCloseButton (juce::Component& panel, SimpleButton& closeButton,
                                const std::function<void()>& onClose);
    /** "Export" and "Download": an outlined button lit orange under the mouse. */
    static void colourActionButton (SimpleButton&);
};
