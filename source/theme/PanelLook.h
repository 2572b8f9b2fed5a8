#pragma once

#include "theme/SimpleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
    /** "Export" and "Download": an outlined button lit orange under the mouse. */
    static void colourActionButton (SimpleButton&);
};
