/*
 * Checks the UTF-8 validator against well-formed text and one example of each common way bytes go
 * wrong.
 */
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST (Utf8, OnlyWellFormedTextPasses)
{
    struct Case { const char* label; std::string bytes; bool wellFormed; };
    // The overlong pair would decode to "/" (0x2F), the surrogate to U+D800 and the one above the
    // range to U+110000. The NUL case passes its length, or the string would end at "a".
    const Case cases[] = {
        { "empty", "", true },
        { "ASCII", "1.0.7", true },
        { "two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", true },
        { "a NUL byte", std::string ("a\0b", 3), true },
        { "continuation byte missing (JUCE's own check passes it)", "-\xdc\xf2\xf2 ", false },
        { "three-byte lead before leads", "\"\xeb\xeb\xeb\xeb", false },
        { "cut short at the end", "1.0.\xc3", false },
        { "lone continuation byte", "\x80", false },
        { "overlong slash", "\xc0\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "invalid lead", "\xff", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Utf8::isWellFormed (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.label;
}
