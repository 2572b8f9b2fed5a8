/*
 * Wraps text greedily by measured width: a paragraph's words are joined while they fit, and a word
 * wider than a whole line is cut by a binary search. The full list of lines is built first; only
 * then does maxLines shorten it and mark the last line kept.
 */
#include "ui/views/LineBreaker.h"

namespace
{
float widthOf (const juce::Font& font, const juce::String& s)
{
    return juce::GlyphArrangement::getStringWidth (font, s);
}

/** The longest start of word that fits, never less than one character. */
int fittingLength (const juce::Font& font, const juce::String& word, float width)
{
    int low = 1, high = word.length();
    while (low < high)
    {
        // Rounded up so that low = mid gains ground: with low 4 and high 5, rounding down would
        // try 4 for ever.
        const auto mid = (low + high + 1) / 2;
        if (widthOf (font, word.substring (0, mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}
} // namespace

juce::StringArray LineBreaker::lines (const juce::String& text, const juce::Font& font, float width, int maxLines)
{
    juce::StringArray all;
    for (const auto& paragraph : juce::StringArray::fromLines (text))
    {
        juce::String line;
        for (auto word : juce::StringArray::fromTokens (paragraph, " ", ""))
        {
            if (word.isEmpty())
                continue;
            const auto joined = line.isEmpty() ? word : line + " " + word;
            if (widthOf (font, joined) <= width)
            {
                line = joined;
                continue;
            }
            if (line.isNotEmpty())
                all.add (line);
            while (word.length() > 1 && widthOf (font, word) > width)
            {
                const auto length = fittingLength (font, word, width);
                all.add (word.substring (0, length));
                word = word.substring (length);
            }
            // The rest of a cut word stays open, so the next word may still join it.
            line = word;
        }
        // Added even when empty, so a blank line in the text stays a blank line.
        all.add (line);
    }

    if (maxLines <= 0)
        return {};
    if (all.size() <= maxLines)
        return all;

    all.removeRange (maxLines, all.size());
    auto& last = all.getReference (maxLines - 1);
    // Makes room for the dots; if even they are too wide, the text goes and the dots stay.
    while (last.isNotEmpty() && widthOf (font, last + "...") > width)
        last = last.dropLastCharacters (1);
    last += "...";
    return all;
}
