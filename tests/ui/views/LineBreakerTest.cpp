/*
 * Checks how a text is split into lines for a given font, width and largest number of lines. The
 * tests join the lines again to show that nothing was lost, and measure them with the same font()
 * that the breaking was given, since widths in another font would prove nothing.
 */
#include "ui/theme/ThemeFont.h"
#include "ui/views/LineBreaker.h"

#include <gtest/gtest.h>

namespace
{
const juce::Font font() { return juce::Font (qelThemeFont (18.0f)); }

float widthOf (const juce::String& s)
{
    return juce::GlyphArrangement::getStringWidth (font(), s);
}

/** A 194-character file name with no space in it, as a user met it. */
juce::String longName()
{
    juce::String name;
    // Eleven copies of these 17 characters make exactly 187, so the cut below removes nothing, and
    // the seven characters of the ending bring the name to 194.
    while (name.length() < 187)
        name << "Final_Master_Take";
    return name.substring (0, 187) + "_v2.wav";
}
} // namespace

TEST (LineBreaker, ANameLongerThanALineIsBrokenInsideAndShowsWhole)
{
    const auto name = longName();
    ASSERT_EQ (name.length(), 194);
    for (const auto width : { 700.0f, 300.0f, 120.0f })
    {
        const auto lines = LineBreaker::lines (name, font(), width, 40);
        ASSERT_GT (lines.size(), 1) << width;
        // Dots at the end would fail here, so 40 lines must be enough even at the narrowest width.
        EXPECT_EQ (lines.joinIntoString (""), name) << width;
        for (const auto& line : lines)
        {
            EXPECT_LE (widthOf (line), width) << line;
            EXPECT_FALSE (line.isEmpty());
        }
    }
}

TEST (LineBreaker, WordsWrapBetweenThemAndNewlinesStartLines)
{
    const juce::String sentence = "Match LUFS matches all tracks to the same loudness, the loudest peak at the ceiling.";
    const auto lines = LineBreaker::lines (sentence, font(), 250.0f, 10);
    ASSERT_GT (lines.size(), 1);
    EXPECT_EQ (lines.joinIntoString (" "), sentence) << "broken only at spaces";
    for (const auto& line : lines)
        EXPECT_LE (widthOf (line), 250.0f) << line;

    const auto two = LineBreaker::lines ("first\nsecond", font(), 500.0f, 4);
    EXPECT_EQ (two, juce::StringArray ({ "first", "second" }));
    // With no lines allowed the result is empty, not a line of dots.
    EXPECT_TRUE (LineBreaker::lines ("anything", font(), 500.0f, 0).isEmpty());
}

TEST (LineBreaker, MoreThanTheLinesAllowedEndsTheLastWithDots)
{
    juce::String text;
    for (int i = 0; i < 40; ++i)
        text << "Match LUFS matches all tracks to the same loudness. ";
    const auto lines = LineBreaker::lines (text, font(), 300.0f, 4);
    ASSERT_EQ (lines.size(), 4);
    EXPECT_TRUE (lines[3].endsWith ("..."));
    EXPECT_LE (widthOf (lines[3]), 300.0f);
}

TEST (LineBreaker, AWidthNarrowerThanOneCharacterStillEnds)
{
    // A line takes one character even when that is too wide, or the breaking would never advance.
    const auto lines = LineBreaker::lines ("abc", font(), 1.0f, 10);
    EXPECT_EQ (lines, juce::StringArray ({ "a", "b", "c" }));
}
