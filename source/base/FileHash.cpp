#include "base/FileHash.h"

#include "base/BlockBufferedStream.h"

#include <juce_cryptography/juce_cryptography.h>

#include <memory>
#include <new>

juce::String FileHash::sha256Of (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return {};
    // Streamed: the hash of a long track needs no copy of it in memory. The
    // hash reads 64 bytes at a time; buffered, that is not a system call
    // each. Near a memory limit the large buffer may not come: a small one
    // on the stack hashes the same bytes, more slowly.
    constexpr int preferredBytes = 1 << 20, fallbackBytes = 16 << 10;
    const std::unique_ptr<char[]> large (new (std::nothrow) char[preferredBytes]);
    char small[fallbackBytes];
    BlockBufferedStream buffered (stream, large != nullptr ? large.get() : small,
                                  large != nullptr ? preferredBytes : fallbackBytes);
    return juce::SHA256 (buffered).toHexString().removeCharacters (" ").toLowerCase();
}

FileHash::Stamp FileHash::stampOf (const juce::File& file)
{
    return { file.getSize(), file.getLastModificationTime().toMilliseconds() };
}
