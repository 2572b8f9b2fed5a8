/*
 * Turns raw bytes or text into strings fit to show, going through UTF-8 one character at a time.
 * Escaping and lossy decoding share the same loop: decode at the current offset, append to a
 * std::string, advance by the length the decoder reports, and convert once at the end. They differ
 * in what becomes of ill-formed input: escaping keeps each byte's value, while lossy decoding
 * replaces it.
 */
#include "base/DisplayText.h"

#include "base/Utf8.h"

namespace DisplayText
{
namespace
{
/** Characters that move or break the text around them when shown. */
bool needsUnicodeEscape (char32_t c)
{
    // The highest of these is 0x2069, so four hex digits hold each one.
    return (c >= 0x80 && c <= 0x9F)            // C1 controls, NEL among them
           || c == 0x2028 || c == 0x2029       // line and paragraph separators
           || (c >= 0x202A && c <= 0x202E)     // embeddings and overrides
           || (c >= 0x2066 && c <= 0x2069)     // isolates
           || c == 0x200E || c == 0x200F || c == 0x061C; // directional marks
}

void appendHex (std::string& out, const char* prefix, unsigned value, int digits)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += prefix;
    // Highest digit first: 0x2028 with four digits uses shifts 12, 8, 4 and 0, giving "2028".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xF];
}

// Built in a std::string and made into a juce::String once: a juce::String
// grown a character at a time is copied whole at every step.
juce::String toString (const std::string& utf8)
{
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}
} // namespace

juce::String escapeBytes (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    std::string out;
    // Only a first guess with room for a few escapes; the string still grows when more are needed.
    out.reserve (size + size / 8 + 16);
    for (std::size_t i = 0; i < size;)
    {
        const auto character = Utf8::decodeCharacter (bytes + i, size - i);
        if (! character.wellFormed)
        {
            for (std::size_t k = 0; k < character.length; ++k)
                appendHex (out, "\\x", bytes[i + k], 2);
            i += character.length;
            continue;
        }
        const auto c = character.codePoint;
        // Doubled so that a name holding a real backslash followed by n differs from one holding a
        // newline.
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c == 0x7F) appendHex (out, "\\x", (unsigned) c, 2);
        else if (needsUnicodeEscape (c)) appendHex (out, "\\u", (unsigned) c, 4);
        else out.append (reinterpret_cast<const char*> (bytes + i), character.length);
        i += character.length;
    }
    return toString (out);
}

juce::String escape (const juce::String& text)
{
    return escapeBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Different ill-formed bytes can give the same text here; escapeBytes keeps them apart.
juce::String decodeLossy (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    std::string out;
    out.reserve (size);
    for (std::size_t i = 0; i < size;)
    {
        const auto character = Utf8::decodeCharacter (bytes + i, size - i);
        if (character.wellFormed)
            out.append (reinterpret_cast<const char*> (bytes + i), character.length);
        else
            out += "\xEF\xBF\xBD"; // U+FFFD
        i += character.length;
    }
    return toString (out);
}

juce::String limitToUtf8Bytes (const juce::String& text, std::size_t maxBytes)
{
    const auto size = text.getNumBytesAsUTF8();
    if (size <= maxBytes)
        return text;
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    auto end = maxBytes;
    // bytes[end] is the first byte left out, and it exists because size exceeds maxBytes. While it
    // is a continuation byte the cut would split a character, so it moves back: for 61 C3 A9 with
    // a limit of 2, end goes from 2 to 1 and only "a" is kept.
    while (end > 0 && (bytes[end] & 0xC0) == 0x80)
        --end;
    return juce::String::fromUTF8 (text.toRawUTF8(), (int) end);
}
} // namespace DisplayText
