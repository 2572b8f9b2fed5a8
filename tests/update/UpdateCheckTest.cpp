/*
 * Checks the pieces of the update check that need no network: turning a version text into a
 * comparable number, limiting and validating a reply, and the addresses and version built in.
 * Replies come from memory streams, so the tests can also see how many bytes were consumed.
 * wrappedKey computes the expected key separately, for versions too large for 32 bits.
 */
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace
{
/** (major x 1000 + minor) x 1000 + patch, wrapped to 32 bits as the key is. */
int wrappedKey (std::int64_t major, std::int64_t minor, std::int64_t patch)
{
    // Unsigned arithmetic wraps by definition, and a negative major still leaves the right low 32
    // bits.
    const auto bits = (std::uint32_t) (((std::uint64_t) major * 1000u + (std::uint64_t) minor) * 1000u
                                       + (std::uint64_t) patch);
    // Moves the upper half into the negative range without an out-of-range cast: 0x80000000
    // becomes 0 + INT_MIN.
    return bits <= (std::uint32_t) INT_MAX ? (int) bits : (int) (bits - 0x80000000u) + INT_MIN;
}
} // namespace

TEST (VersionKey, ReadsFieldsLikeAtoi)
{
    // Three fields count and a fourth is ignored. Each is read up to its first unsuitable
    // character, after leading spaces and a sign, and is 0 without digits: "v1.0.7" gives 0, 0, 7
    // and so the key 7.
    const struct
    {
        const char* text;
        int key;
    } cases[] = {
        { "1.0.6", 1000006 },
        { "1.0.7", 1000007 },
        { "1.1", 1001000 },
        { "2", 2000000 },
        { "1.0.10", 1000010 },
        { "1.0.9", 1000009 },
        { " 1.0.7\n", 1000007 },
        { "v1.0.7", 7 },
        { "1..7", 1000007 },
        { "", 0 },
        { "...", 0 },
        { "1.0.7.99", 1000007 },
        { "1.0.7-beta", 1000007 },
        { "1. 2.+3", 1002003 },
        { "-1.0.0", -1000000 },
        { "1.x.5", 1000005 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateCheck::versionKey (c.text), c.key) << '"' << c.text << '"';
}

TEST (VersionKey, LargeFieldsWrapOrSaturateWithoutOverflow)
{
    // A field of 1000 or more spills into the next one.
    EXPECT_EQ (UpdateCheck::versionKey ("1.1000.0"), UpdateCheck::versionKey ("2.0.0"));
    // 1000 x 1000 + 1000 and 1001 x 1000 are both 1001000.
    EXPECT_EQ (UpdateCheck::versionKey ("1.0.1000"), UpdateCheck::versionKey ("1.1.0"));

    // Beyond what the key holds: 32-bit wrap-around, defined.
    EXPECT_EQ (UpdateCheck::versionKey ("9999999"), wrappedKey (9999999, 0, 0));
    // The fields add up to 2147483648, one more than INT_MAX, which wraps to INT_MIN.
    EXPECT_EQ (UpdateCheck::versionKey ("2147.483.648"), INT_MIN);
    // A field beyond the int range saturates before it is used.
    EXPECT_EQ (UpdateCheck::versionKey ("99999999999"), wrappedKey (INT_MAX, 0, 0));
    EXPECT_EQ (UpdateCheck::versionKey ("1.99999999999999999999999.3"), wrappedKey (1, INT_MAX, 3));
    EXPECT_EQ (UpdateCheck::versionKey ("-99999999999"), wrappedKey (INT_MIN, 0, 0));
}

TEST (UpdateReply, OnlyShortNonEmptyTextCounts)
{
    EXPECT_EQ (UpdateCheck::usableReply (" 1.0.7\n"), "1.0.7");
    EXPECT_EQ (UpdateCheck::usableReply ("1234567890123456"), "1234567890123456");
    // Seventeen characters are one too many, and the reply is then dropped whole, not shortened.
    EXPECT_EQ (UpdateCheck::usableReply ("12345678901234567"), "");
    EXPECT_EQ (UpdateCheck::usableReply (" \r\n\t"), "");
    // Code points, not bytes: sixteen of them in 32 bytes of UTF-8.
    EXPECT_EQ (UpdateCheck::usableReply (juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 16))
                   .length(),
               16);
}

TEST (UpdateReply, ReadsAtMostALimitedNumberOfBytes)
{
    const auto readFrom = [] (const juce::String& text) {
        juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
        const auto reply = UpdateCheck::readLimitedReply (stream);
        return std::make_pair (reply, stream.getPosition());
    };

    EXPECT_EQ (readFrom ("1.0.7").first.value_or ("?"), "1.0.7");
    // An empty reply is still a value; "?" would appear only if there were none.
    EXPECT_EQ (readFrom ("").first.value_or ("?"), "");
    const auto limit = juce::String::repeatedString ("9", UpdateCheck::maxReplyBytes);
    EXPECT_EQ (readFrom (limit).first.value_or ("?"), limit);

    const auto [tooLong, bytesRead] = readFrom (juce::String::repeatedString ("9", 1 << 20));
    EXPECT_FALSE (tooLong.has_value());
    // One byte past the limit is enough to know that the reply is too long, so the rest of the
    // megabyte stays unread.
    EXPECT_EQ (bytesRead, UpdateCheck::maxReplyBytes + 1);

    // Malformed UTF-8 (the reply the fuzzer found) is no reply at all.
    const unsigned char malformed[] = { 0x2e, 0x30, 0xd6, 0xe0, 0xaf, 0xaf, 0xc8, 0x37, 0xae, 0x0a, 0xaf, 0x0a, 0x37 };
    juce::MemoryInputStream stream (malformed, sizeof (malformed), false);
    EXPECT_FALSE (UpdateCheck::readLimitedReply (stream).has_value());
    const unsigned char laxlyValid[] = { 0x2d, 0xdc, 0xf2, 0xf2, 0x20, 0xae, 0x33, 0x67, 0x1f, 0x20, 0x60, 0x00, 0x00, 0x0e };
    juce::MemoryInputStream stream2 (laxlyValid, sizeof (laxlyValid), false);
    EXPECT_FALSE (UpdateCheck::readLimitedReply (stream2).has_value());
}

TEST (UpdateReply, TheSiteIsOneHttpsDomain)
{
    EXPECT_EQ (UpdateCheck::siteAddress(), "https://quillane.example");
    EXPECT_EQ (UpdateCheck::siteDomain(), "quillane.example");
    EXPECT_EQ (UpdateCheck::installedVersion(), QUILLANE_VERSION);
}

TEST (UpdateReply, TheSitesVersionFileNamesThisVersion)
{
    const auto versionFile = juce::File (QUILLANE_SITE_DIR).getChildFile ("version.txt");
    ASSERT_TRUE (versionFile.existsAsFile());
    // The file goes through the same trimming as a reply, so a final newline does no harm.
    // Changing either version alone fails this test.
    EXPECT_EQ (UpdateCheck::usableReply (versionFile.loadFileAsString()), UpdateCheck::installedVersion());
}
