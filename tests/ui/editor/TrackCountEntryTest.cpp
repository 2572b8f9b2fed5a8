/*
 * Feeds typed texts to TrackCountEntry::parse and checks that leading digits give a count held
 * within 2 to 10, so 1 becomes 2 and 99 becomes 10, while blank text gives no value.
 */
#include "ui/editor/TrackCountEntry.h"

#include <gtest/gtest.h>

TEST (TrackCountEntry, ReadsLeadingDigitsLimitedToTwoToTen)
{
    const std::pair<const char*, int> cases[] = {
        { "7", 7 },   { " 3 ", 3 }, { "1", 2 },     { "0", 2 },  { "99", 10 }, { "10", 10 },
        { "02", 2 },  { "5x", 5 },  { "x5", 2 },    { "-4", 2 }, { "123456789012345678901234567890", 10 },
    };
    for (const auto& [text, rows] : cases)
    {
        const auto parsed = TrackCountEntry::parse (text);
        ASSERT_TRUE (parsed.has_value()) << text;
        EXPECT_EQ (*parsed, rows) << text;
    }
    EXPECT_FALSE (TrackCountEntry::parse ("").has_value());
    EXPECT_FALSE (TrackCountEntry::parse ("  \t").has_value());
}
