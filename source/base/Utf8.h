#pragma once

#include <cstddef>

/** Checks on bytes from outside (files, network replies) before they become
    juce::Strings: JUCE's own check lets through sequences whose continuation
    bytes are wrong, and its strings then read past the end of such text. */
namespace Utf8
{
/** True when the bytes are well-formed UTF-8: right continuation bytes, no
    overlong forms, no surrogates, nothing above U+10FFFF. */
bool isWellFormed (const void* data, std::size_t size);
} // namespace Utf8
