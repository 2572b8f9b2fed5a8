/*
 * Checks how MiddleCut::fit shortens a file name to a pixel width by putting an ellipsis in place
 * of its middle. One test covers names that must be cut, the other the limits where nothing is cut
 * or nothing fits.
 */
#include "ui/editor/MiddleCut.h"
#include "ui/theme/ThemeFont.h"

#include <gtest/gtest.h>

namespace
{
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
const juce::String v11 = "Album Title - 03 - Song Name (Final Master) v11.wav";
const juce::String v12 = "Album Title - 03 - Song Name (Final Master) v12.wav";
} // namespace

TEST (MiddleCut, LongNamesKeepTheirStartAndTheirLongerEndAndFitTheWidth)
{
    const juce::Font font (qelThemeFont (18.0f));
    // Measures with the font that is handed to fit, so both sides of the width checks use the same
    // scale.
    const auto width = [&font] (const juce::String& s) { return juce::GlyphArrangement::getStringWidth (font, s); };
    struct Case
    {
        juce::String text;
        float maxWidth;
        juce::String start, end;
    };
    const Case cases[] = {
        { v11, 200.0f, "Album", "v11.wav" },
        { v12, 200.0f, "Album", "v12.wav" },
        { v11, 120.0f, "Alb", "v11.wav" },
        { "a_very_long_name_without_any_spaces_at_all_take_7.flac", 150.0f, "a_very", "7.flac" },
        { juce::String (juce::CharPointer_UTF8 ("\xc3\x9c" "ber \xe2\x80\x94 Mix \xc2\xab" "final\xc2\xbb 2.aiff")), 100.0f,
          juce::String (juce::CharPointer_UTF8 ("\xc3\x9c")), "2.aiff" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.toStdString() + " in " + std::to_string (c.maxWidth));
        const auto cut = MiddleCut::fit (c.text, font, c.maxWidth);
        EXPECT_LE (width (cut), c.maxWidth);
        EXPECT_TRUE (cut.startsWith (c.start)) << cut;
        EXPECT_TRUE (cut.endsWith (c.end)) << cut;
        EXPECT_TRUE (cut.contains (ellipsis)) << cut;
        const auto head = cut.upToFirstOccurrenceOf (ellipsis, false, false);
        const auto tail = cut.fromFirstOccurrenceOf (ellipsis, false, false);
        // The end may be at most one character shorter than the start: a head of 8 needs a tail of
        // 7 or more.
        EXPECT_GE (tail.length() + 1, head.length()) << cut;
        // Nothing more would fit: the room is used.
        EXPECT_GT (width (cut), c.maxWidth - 2.0f * width ("W")) << cut;
    }
    // The two names differ only in the digit before ".wav", so a cut that lost the end would make
    // them look alike.
    EXPECT_NE (MiddleCut::fit (v11, font, 200.0f), MiddleCut::fit (v12, font, 200.0f));
}

TEST (MiddleCut, WhatFitsStaysWholeAndNoRoomGivesNothing)
{
    const juce::Font font (qelThemeFont (18.0f));
    const auto whole = juce::GlyphArrangement::getStringWidth (font, v11);
    // A width exactly equal to the text's own counts as fitting, so no ellipsis appears.
    EXPECT_EQ (MiddleCut::fit (v11, font, whole), v11);
    EXPECT_EQ (MiddleCut::fit ("a.wav", font, 200.0f), "a.wav");
    EXPECT_EQ (MiddleCut::fit ({}, font, 0.0f), juce::String());
    EXPECT_EQ (MiddleCut::fit (v11, font, 0.0f), juce::String());
    // The smallest useful width: room for the ellipsis alone gives just that, while zero width
    // above gives an empty string.
    EXPECT_EQ (MiddleCut::fit (v11, font, juce::GlyphArrangement::getStringWidth (font, ellipsis)), ellipsis);
}
