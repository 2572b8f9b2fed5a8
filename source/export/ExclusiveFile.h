#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Taking a file name atomically: the file is created only if no entry of
    that name exists, not even a dangling symbolic link, so two writers never
    share a file and nothing existing is replaced. Any thread.
*/
namespace ExclusiveFile
{
/** Creates file empty. Nothing when an entry of that name exists (taken
    true) or the system refuses (taken false, whyNot says why: permission
    denied, file name too long...). */
bool create (const juce::File& file, bool& taken, juce::String& whyNot);

/** Creates the first free one of base + extension, base(2) + extension, ...
    in folder, as juce::File::getNonexistentChildFile names them. Nothing,
    with whyNot, when the system refuses or no number is free. */
std::optional<juce::File> createFreeChild (const juce::File& folder, const juce::String& base,
                                           const juce::String& extension, juce::String& whyNot);
} // namespace ExclusiveFile
