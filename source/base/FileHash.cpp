#include "base/FileHash.h"

#include <juce_cryptography/juce_cryptography.h>

juce::String FileHash::sha256Of (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return {};
    // Streamed: the hash of a long track needs no copy of it in memory. The
    // hash reads a block at a time; buffered, that is not a system call each.
    juce::BufferedInputStream buffered (stream, 1 << 20);
    return juce::SHA256 (buffered).toHexString().removeCharacters (" ").toLowerCase();
}

FileHash::Stamp FileHash::stampOf (const juce::File& file)
{
    return { file.getSize(), file.getLastModificationTime().toMilliseconds() };
}
