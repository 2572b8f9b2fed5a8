#pragma once

#include <cstddef>

/** UTF-8 from outside (files, network replies), checked before it becomes
    text: JUCE's own check lets through sequences whose continuation bytes are
    wrong, and its strings then read past the end of such text. */
namespace Utf8
{
/** U+FFFD, what stands for bytes that are no character. */
constexpr char32_t replacementCharacter = 0xFFFD;

/** One character, or the ill-formed bytes where one should be. */
struct Character
{
    char32_t codePoint = 0;  // replacementCharacter where the bytes are ill-formed
    std::size_t length = 0;  // bytes taken: an ill-formed sequence takes its valid start, at least one byte
    bool wellFormed = false;
};

/** The character that starts at bytes[0], never reading bytes[size] or
    beyond (size must be at least 1). Well-formed means right continuation
    bytes, no overlong form, no surrogate, nothing above U+10FFFF. */
Character decodeCharacter (const unsigned char* bytes, std::size_t size);

/** True when every character of the bytes is well-formed. */
bool isWellFormed (const void* data, std::size_t size);
} // namespace Utf8
