/*
 * Measures a lane's texts in the interface font and places them in its track box from right to
 * left. Each width taken decides where the next part ends, so the clear mark has to be placed
 * first and the name last.
 */
#include "ui/editor/LaneLayout.h"

#include "ui/theme/ThemeFont.h"

#include <cmath>

juce::String LaneLayout::loudnessText (double lufs)
{
    return juce::String (lufs, 2) + " LUFS";
}

float LaneLayout::textWidth (const juce::String& text, float height)
{
    return juce::GlyphArrangement::getStringWidth (juce::Font (qelThemeFont (height)), text);
}

LaneLayout LaneLayout::compute (juce::Rectangle<int> box, float scale, const juce::String& loudnessText)
{
    LaneLayout l;
    const auto t = [scale] (float v) { return (int) (v * scale); };
    l.nameFontHeight = 36.0f * scale;
    l.loudnessFontHeight = 36.0f * scale;
    l.clearFontHeight = 32.0f * scale;

    const auto markWidth = (int) std::ceil (textWidth ("x", l.clearFontHeight));
    const auto markRight = box.getRight() - t (28);
    l.clearMark = { markRight - markWidth, box.getY(), markWidth, box.getHeight() };
    // Room to aim either side of the mark, never reaching the read-out.
    const auto zoneX = l.clearMark.getX() - t (16);
    l.clearZone = { zoneX, box.getY(), box.getRight() - zoneX, box.getHeight() };

    auto nameRight = l.clearZone.getX() - t (24);
    if (loudnessText.isNotEmpty())
    {
        const auto right = l.clearZone.getX() - t (16);
        // Rounded up, so that the rectangle is at least as wide as the text.
        const auto width = (int) std::ceil (textWidth (loudnessText, l.loudnessFontHeight));
        l.loudness = { right - width, box.getY(), width, box.getHeight() };
        nameRight = l.loudness.getX() - t (24);
    }
    const auto nameX = box.getX() + t (20);
    // A long read-out in a narrow box can leave less than nothing; the name then gets width 0, not
    // a negative one.
    l.name = { nameX, box.getY(), juce::jmax (0, nameRight - nameX), box.getHeight() };
    l.empty = { nameX, box.getY(), juce::jmax (0, box.getWidth() - 2 * t (20)), box.getHeight() };
    return l;
}
