/*
 * Decodes UTF-8 one character at a time, and checks a whole buffer by running the same decoder
 * over it, so the two agree on what is well-formed. The lead byte fixes the sequence's length and
 * the range of its second byte; each later byte then adds six bits.
 */
#include "base/Utf8.h"

namespace Utf8
{
namespace
{
/** A lead byte's sequence length and the range its second byte must be in
    for the sequence to be neither overlong, nor a surrogate, nor beyond
    U+10FFFF; length 0 for a byte that cannot lead. */
struct SequenceStart
{
    std::size_t length = 0;
    unsigned char secondMin = 0x80, secondMax = 0xBF;
    char32_t initialBits = 0;
};

SequenceStart classifyLeadByte (unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF) return { 2, 0x80, 0xBF, (char32_t) (b & 0x1F) };
    if (b == 0xE0)              return { 3, 0xA0, 0xBF, (char32_t) (b & 0x0F) };
    // Must come before the E1 to EF test, which also matches ED: there the surrogate ED A0 80
    // would pass as U+D800.
    if (b == 0xED)              return { 3, 0x80, 0x9F, (char32_t) (b & 0x0F) };
    if (b >= 0xE1 && b <= 0xEF) return { 3, 0x80, 0xBF, (char32_t) (b & 0x0F) };
    if (b == 0xF0)              return { 4, 0x90, 0xBF, (char32_t) (b & 0x07) };
    if (b >= 0xF1 && b <= 0xF3) return { 4, 0x80, 0xBF, (char32_t) (b & 0x07) };
    if (b == 0xF4)              return { 4, 0x80, 0x8F, (char32_t) (b & 0x07) };
    return {};
}
} // namespace

Character decodeCharacter (const unsigned char* bytes, std::size_t size)
{
    const auto lead = bytes[0];
    if (lead < 0x80)
        return { lead, 1, true };

    const auto start = classifyLeadByte (lead);
    if (start.length == 0)
        return { replacementCharacter, 1, false };

    // For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC, the euro sign.
    auto value = start.initialBits;
    std::size_t taken = 1;
    for (; taken < start.length; ++taken)
    {
        if (taken >= size)
            return { replacementCharacter, taken, false };
        const auto b = bytes[taken];
        const auto lo = taken == 1 ? start.secondMin : (unsigned char) 0x80;
        const auto hi = taken == 1 ? start.secondMax : (unsigned char) 0xBF;
        // The offending byte is left out of the length, so a caller resumes at it: in E2 41 the 41
        // is still read as A.
        if (b < lo || b > hi)
            return { replacementCharacter, taken, false };
        value = (value << 6) | (char32_t) (b & 0x3F);
    }
    return { value, taken, true };
}

bool isWellFormed (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (std::size_t i = 0; i < size;)
    {
        const auto character = decodeCharacter (bytes + i, size - i);
        if (! character.wellFormed)
            return false;
        i += character.length;
    }
    return true;
}
} // namespace Utf8
