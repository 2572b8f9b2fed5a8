#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** A number as a person types it into one of the window's fields: an
    optional sign, digits with at most one decimal point or comma (as many
    locales write it) and digits on at least one side of it, at most twelve
    digits, and the field's unit after it if they like. Nothing else, so
    "1e1" or "1.2.3" is never read as some other number. Pure. */
struct PlainNumber
{
    static std::optional<double> read (const juce::String& text, const juce::String& unit);
};
