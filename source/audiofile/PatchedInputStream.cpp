#include "audiofile/PatchedInputStream.h"

PatchedInputStream::PatchedInputStream (std::unique_ptr<juce::InputStream> sourceToUse, std::vector<Patch> patchesToApply)
    : source (std::move (sourceToUse)), patches (std::move (patchesToApply))
{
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
    for (const auto& patch : patches)
    {
        for (int k = 0; k < 4; ++k)
        {
            const auto at = patch.offset + k - start;
            if (at >= 0 && at < got)
                bytes[at] = (char) ((patch.value >> (8 * k)) & 0xFF);
        }
    }
    return got;
}
