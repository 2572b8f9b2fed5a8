#pragma once

#include "base/Constants.h"

#include <juce_core/juce_core.h>

#include <optional>

/** What the track count field's text asks for. */
struct TrackCountEntry
{
    static constexpr int minRows = 2;
    static constexpr int maxRows = quillane::numRows;

    /** The number of rows for a text: its leading decimal digits (as atoi
        reads them, any text without them reads as 0) limited to 2 ... 10;
        nothing for a text that is empty after trimming. Never overflows,
        whatever the length of the text. */
    static std::optional<int> parse (const juce::String& text);
};
