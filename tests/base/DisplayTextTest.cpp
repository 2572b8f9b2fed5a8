#include "base/DisplayText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
juce::String escaped (const std::string& bytes) { return DisplayText::escapeBytes (bytes.data(), bytes.size()); }
} // namespace

TEST (DisplayText, EscapesWhatWouldBreakOrReorderALine)
{
    struct Case
    {
        std::string bytes;
        const char* shown; // ASCII, so the expectation is exact
    };
    const Case cases[] = {
        { "plain name.wav", "plain name.wav" },
        { "back\\slash", "back\\\\slash" },
        { "tab\there", "tab\\there" },
        { "two\nlines\r", "two\\nlines\\r" },
        { std::string ("nul\0bell\x07" "del\x7f", 13), "nul\\x00bell\\x07del\\x7f" },
        { "next\xc2\x85line", "next\\u0085line" },        // U+0085
        { "c1\xc2\x9b", "c1\\u009b" },                     // U+009B
        { "line\xe2\x80\xa8para\xe2\x80\xa9", "line\\u2028para\\u2029" },
        { "abc\xe2\x80\xaegnp.exe", "abc\\u202egnp.exe" }, // shows as "abcexe.png" unescaped
        { "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d" },
        { "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069" },
        { "mark\xe2\x80\x8f\xd8\x9c", "mark\\u200f\\u061c" },
        // Bytes that are no UTF-8: each escaped as itself.
        { "u\xe9v.wav", "u\\xe9v.wav" },
        { "over\xc0\xafl.wav", "over\\xc0\\xafl.wav" },
        { "bad\xff\xfe", "bad\\xff\\xfe" },
        { "cut\xe9\x9f", "cut\\xe9\\x9f" },                // a sequence cut short
        { "surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (escaped (c.bytes), juce::String (c.shown)) << c.shown;

    // Characters that need nothing keep their bytes.
    const auto unicode = juce::String::fromUTF8 ("M\xc3\xa9lodie \xe2\x80\x93 \xe9\x9f\xb3\xe6\xa5\xbd \xef\xbf\xbd \xf0\x9f\x8e\xb5");
    EXPECT_EQ (DisplayText::escape (unicode), unicode);
}

// Printed names are told apart: no two of these print alike, though each
// pair looks alike somewhere (a tab and a byte JUCE reads as one, a byte and
// its escape written out, a replacement character and the byte it replaces).
TEST (DisplayText, DifferentNamesNeverPrintAlike)
{
    const std::string names[] = { "u\tv", "u\xe9v", "u\\xe9v", "u\\\\xe9v", "u\xc3\xa9v", "u\xef\xbf\xbdv",
                                  "u\\u2028v", "u\xe2\x80\xa8v", "over/l", "over\xc0\xafl", "u\x01v", "u\\x01v",
                                  "u\xc2\x85v", "u\\u0085v", "u\xc2\x80v", "u\x80v" };
    std::set<juce::String> shown;
    for (const auto& name : names)
        shown.insert (escaped (name));
    EXPECT_EQ (shown.size(), std::size (names));
}

TEST (DisplayText, DecodingKeepsUtf8AndReplacesTheRest)
{
    EXPECT_EQ (DisplayText::decodeLossy ("bad\xff\xfe.wav", 9), juce::String::fromUTF8 ("bad\xef\xbf\xbd\xef\xbf\xbd.wav"));
    EXPECT_EQ (DisplayText::decodeLossy ("u\xc3\xa9v", 4), juce::String::fromUTF8 ("u\xc3\xa9v"));
    EXPECT_EQ (DisplayText::decodeLossy ("over\xc0\xafl", 7), juce::String::fromUTF8 ("over\xef\xbf\xbd\xef\xbf\xbdl"));
}

TEST (DisplayText, LongTextIsCutAtACharacterBoundaryAndEscapedWhole)
{
    const auto three = juce::String::fromUTF8 ("\xe9\x9f\xb3"); // three bytes
    const auto text = juce::String::repeatedString (three, 10);
    EXPECT_EQ (DisplayText::limitToUtf8Bytes (text, 30), text);
    EXPECT_EQ (DisplayText::limitToUtf8Bytes (text, 29), juce::String::repeatedString (three, 9));
    EXPECT_EQ (DisplayText::limitToUtf8Bytes (text, 2), juce::String());

    // Eight megabytes in one pass (a character at a time into a juce::String
    // would copy the whole string at each step).
    std::string big (8 << 20, 'a');
    for (size_t i = 0; i < big.size(); i += 1000)
        big[i] = '\t';
    const auto shown = escaped (big);
    EXPECT_EQ (shown.getNumBytesAsUTF8(), big.size() + big.size() / 1000 + 1);
}
