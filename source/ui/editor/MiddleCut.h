#pragma once

#include <juce_graphics/juce_graphics.h>

/** A name cut to a width in its middle: the start, an ellipsis and the end,
    which is kept the longer part since versions and takes differ there
    ("... (Final Master) v11.wav" and "... v12.wav"). */
namespace MiddleCut
{
/** text unchanged when it fits maxWidth in font; else the longest start,
    "…" and end that fit, the end never shorter than the start; empty when
    not even the ellipsis fits. */
juce::String fit (const juce::String& text, const juce::Font& font, float maxWidth);
} // namespace MiddleCut
