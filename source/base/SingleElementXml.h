#pragma once

#include <juce_core/juce_core.h>

/** A check on the preferences file before JUCE's XML parser sees it: that
    parser loops forever on some malformed documents (found by fuzzing), and a
    plug-in that hangs while it opens is worse than one that forgets a theme.
    Any thread. */
namespace SingleElementXml
{
/** True when text is what the preferences file holds: an optional XML
    declaration, then one element with only attributes (quoted values without
    '<'), empty or closed by its own end tag with only white space between,
    and nothing but white space around. */
bool isSingleAttributeOnlyElement (const juce::String& text);

/** The number of attributes of that element, or -1 when text is no such
    document. Linear in the text's length. */
int countAttributesOfSingleElement (const juce::String& text);
} // namespace SingleElementXml
