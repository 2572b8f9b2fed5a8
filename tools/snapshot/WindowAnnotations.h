#pragma once

#include "ui/editor/PluginEditor.h"

#include <vector>

/** The numbered marks of the user's guide's window picture: one per piece of
    the window, numbered in the order the guide explains them. */
struct WindowAnnotations
{
    struct Mark
    {
        int number;
        /** Where the mark's centre goes, in the editor's coordinates. */
        juce::Point<int> at;
    };

    /** The marks for the window as it is laid out now, with row A holding a
        track. Message thread. */
    static std::vector<Mark> of (const QuillaneAudioProcessorEditor& editor);

    /** Draws the marks over a picture of the window whose top left is the
        editor's. */
    static void draw (juce::Graphics& g, const std::vector<Mark>& marks, float zoom);
};
