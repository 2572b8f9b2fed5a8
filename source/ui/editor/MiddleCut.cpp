/*
 * Shortens a name by a binary search over how many characters to keep, measuring each candidate in
 * the given font.
 */
#include "ui/editor/MiddleCut.h"

namespace
{
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

juce::String joined (const juce::String& text, int kept)
{
    // Integer halves: 5 kept characters split into 2 at the start and 3 at the end.
    const auto head = kept / 2;
    const auto tail = kept - head;
    return text.substring (0, head).trimEnd() + ellipsis + text.substring (text.length() - tail).trimStart();
}
} // namespace

juce::String MiddleCut::fit (const juce::String& text, const juce::Font& font, float maxWidth)
{
    const auto width = [&font] (const juce::String& s) { return juce::GlyphArrangement::getStringWidth (font, s); };
    if (width (text) <= maxWidth)
        return text;
    if (width (ellipsis) > maxWidth)
        return {};

    // The widest cut that fits: width grows with the characters kept.
    int fits = 0;
    // fits holds a count known to fit (0 is the bare ellipsis, tested above), tooMany one taken
    // not to.
    int tooMany = text.length();
    while (tooMany - fits > 1)
    {
        const auto kept = (fits + tooMany) / 2;
        if (width (joined (text, kept)) <= maxWidth)
            fits = kept;
        else
            tooMany = kept;
    }
    return joined (text, fits);
}
