#pragma once

#include <juce_graphics/juce_graphics.h>

/** Breaks a text into the lines that fit a width: between words where it
    can, and inside a word longer than a whole line (a file's long name), so
    no part of it is hidden. */
class LineBreaker
{
public:
    /** At most maxLines lines; when the text needs more, the last one shown
        ends with "...". Explicit newlines start new lines. */
    static juce::StringArray lines (const juce::String& text, const juce::Font& font, float width, int maxLines);
};
