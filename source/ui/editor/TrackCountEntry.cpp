#include "ui/editor/TrackCountEntry.h"

std::optional<int> TrackCountEntry::parse (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    auto p = trimmed.getCharPointer();
    const auto negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    // Saturates far above the limit instead of overflowing on long digit runs.
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin (value * 10 + (int) (*p - '0'), 1000);

    return juce::jlimit (minRows, maxRows, negative ? -value : value);
}
