/*
 * Checks that a text is one element with attributes and no content but white space, and counts the
 * attributes. A single pointer moves forward through the helpers, each starting where the last one
 * stopped, so their order is the grammar. A helper that fails may leave the pointer partway
 * through, so each such failure ends the check with -1 and nothing is retried.
 */
#include "base/SingleElementXml.h"

namespace
{
using Pointer = juce::String::CharPointerType;

void skipWhiteSpace (Pointer& p)
{
    while (! p.isEmpty() && p.isWhitespace())
        ++p;
}

/** Steps over c when it comes next; never past the end of the text. */
bool take (Pointer& p, juce::juce_wchar c)
{
    if (p.isEmpty() || *p != c)
        return false;
    ++p;
    return true;
}

bool isNameCharacter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == '.' || c == ':';
}

/** Reads a name; false when there is none. */
bool readName (Pointer& p, juce::String& name)
{
    const auto start = p;
    if (p.isEmpty() || ! (juce::CharacterFunctions::isLetter (*p) || *p == '_'))
        return false;
    while (! p.isEmpty() && isNameCharacter (*p))
        ++p;
    name = juce::String (start, p);
    return true;
}

/** Skips '<?xml ... ?>' when it comes next; false when one is started but never ended. */
bool skipDeclaration (Pointer& p)
{
    if (! juce::String (p).startsWith ("<?"))
        return true;
    const auto start = p + 2;
    // Counted in characters from just after "<?", so the step past the end adds 2 for "?>".
    const auto length = start.indexOf (juce::CharPointer_ASCII ("?>"));
    if (length < 0)
        return false;
    // Keeps a declaration that was never closed from swallowing an element up to some later "?>".
    if (juce::String (start, start + length).containsAnyOf ("<>"))
        return false;
    p = start + length + 2;
    return true;
}

/** Reads name="value" or name='value' pairs up to '/' or '>', counting them. */
bool skipAttributes (Pointer& p, int& count)
{
    for (;;)
    {
        skipWhiteSpace (p);
        if (p.isEmpty())
            return false;
        if (*p == '/' || *p == '>')
            return true;
        juce::String name;
        if (! readName (p, name))
            return false;
        skipWhiteSpace (p);
        if (! take (p, '='))
            return false;
        skipWhiteSpace (p);
        // Noted before take() steps over it, since the value must end with the same mark: x="it's"
        // is one value. At the end of the text it is 0 and both takes fail.
        const auto quote = p.isEmpty() ? 0 : *p;
        if (! (take (p, '"') || take (p, '\'')))
            return false;
        // A '<' inside a value fails the whole text, but '>' is let through.
        while (! p.isEmpty() && *p != quote)
            if (p.getAndAdvance() == '<')
                return false;
        if (! take (p, quote))
            return false;
        ++count;
    }
}
} // namespace

namespace SingleElementXml
{
// An element without attributes counts as 0, so it passes too.
bool isSingleAttributeOnlyElement (const juce::String& text) { return countAttributesOfSingleElement (text) >= 0; }

int countAttributesOfSingleElement (const juce::String& text)
{
    auto p = text.getCharPointer();
    skipWhiteSpace (p);
    if (! skipDeclaration (p))
        return -1;
    skipWhiteSpace (p);

    juce::String tag;
    int count = 0;
    if (! take (p, '<') || ! readName (p, tag) || ! skipAttributes (p, count))
        return -1;
    if (take (p, '/'))
    {
        if (! take (p, '>'))
            return -1;
    }
    else
    {
        // Needs no check: skipAttributes() succeeds only at '/' or '>', and '/' was ruled out just
        // above.
        take (p, '>');
        skipWhiteSpace (p);
        juce::String closing;
        if (! take (p, '<') || ! take (p, '/') || ! readName (p, closing) || closing != tag)
            return -1;
        skipWhiteSpace (p);
        if (! take (p, '>'))
            return -1;
    }
    skipWhiteSpace (p);
    // Text left over, such as a second element or a trailing comment, makes the answer -1.
    return p.isEmpty() ? count : -1;
}
} // namespace SingleElementXml
