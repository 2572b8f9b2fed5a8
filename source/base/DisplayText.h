#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

/** Names and paths as they are printed or shown: one line each, read in the
    order they are stored, and never the same as another name. */
namespace DisplayText
{
/** The bytes with backslash, tab, newline and carriage return escaped as
    \\, \t, \n, \r; other C0 controls and DEL as \xHH; C1 controls, the line
    and paragraph separators and the bidirectional controls as \uHHHH; and
    each byte that is not part of well-formed UTF-8 as \xHH (always 80 or
    above, so never read as a control character). Everything else is kept. */
juce::String escapeBytes (const void* data, std::size_t size);

/** escapeBytes of the text's UTF-8. */
juce::String escape (const juce::String& text);

/** The bytes decoded as UTF-8, each ill-formed sequence as U+FFFD: the text
    a name of bytes is stored and compared as. */
juce::String decodeLossy (const void* data, std::size_t size);

/** text's first maxBytes bytes of UTF-8 at most, cut at a character boundary. */
juce::String limitToUtf8Bytes (const juce::String& text, std::size_t maxBytes);
} // namespace DisplayText
