#include "audiofile/PatchedInputStream.h"

#include <algorithm>

PatchedInputStream::PatchedInputStream (std::unique_ptr<juce::InputStream> sourceToUse, std::vector<Patch> patchesToApply)
    : source (std::move (sourceToUse)), patches (std::move (patchesToApply))
{
    std::sort (patches.begin(), patches.end(), [] (const Patch& a, const Patch& b) { return a.offset < b.offset; });
}

juce::int64 PatchedInputStream::getTotalLength() { return source->getTotalLength(); }
bool PatchedInputStream::isExhausted() { return source->isExhausted(); }
juce::int64 PatchedInputStream::getPosition() { return source->getPosition(); }
bool PatchedInputStream::setPosition (juce::int64 newPosition) { return source->setPosition (newPosition); }

int PatchedInputStream::read (void* destBuffer, int maxBytesToRead)
{
    const auto start = source->getPosition();
    const auto got = source->read (destBuffer, maxBytesToRead);
    auto* bytes = static_cast<char*> (destBuffer);
    // Sorted, so a read looks only at the patches it overlaps: a file of many
    // empty chunks has as many patches, and is read a few bytes at a time.
    const auto first = std::lower_bound (patches.begin(), patches.end(), start - 3,
                                         [] (const Patch& patch, juce::int64 offset) { return patch.offset < offset; });
    for (auto patch = first; patch != patches.end() && patch->offset < start + got; ++patch)
    {
        for (int k = 0; k < 4; ++k)
        {
            const auto at = patch->offset + k - start;
            if (at >= 0 && at < got)
                bytes[at] = (char) ((patch->value >> (8 * k)) & 0xFF);
        }
    }
    return got;
}
