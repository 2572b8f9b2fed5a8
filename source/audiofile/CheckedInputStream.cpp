/*
 * Wraps another stream and compares each read with what the stream's length promises. The first
 * shortfall is recorded as a phrase, and that phrase is also the failed state: while it is set,
 * reads give 0 bytes, seeks are refused and the stream reports itself exhausted.
 */
#include "audiofile/CheckedInputStream.h"

#include <algorithm>

CheckedInputStream::CheckedInputStream (std::unique_ptr<juce::InputStream> sourceToUse)
    : source (std::move (sourceToUse))
{
}

std::unique_ptr<CheckedInputStream> CheckedInputStream::open (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return nullptr;
    return std::make_unique<CheckedInputStream> (std::move (stream));
}

juce::int64 CheckedInputStream::getTotalLength() { return source->getTotalLength(); }
bool CheckedInputStream::isExhausted() { return whyFailed.isNotEmpty() || source->isExhausted(); }
juce::int64 CheckedInputStream::getPosition() { return source->getPosition(); }

bool CheckedInputStream::setPosition (juce::int64 newPosition)
{
    // Once failed, every reader must see the end, wherever it seeks.
    return whyFailed.isEmpty() && source->setPosition (newPosition);
}

int CheckedInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (whyFailed.isNotEmpty() || maxBytesToRead <= 0)
        return 0;
    const auto start = source->getPosition();
    // A negative result counts as no bytes.
    const auto got = std::max (0, source->read (destBuffer, maxBytesToRead));
    const auto total = source->getTotalLength();
    // With 1000 bytes in total, asking for 200 at 900 expects 100; getting 60 is a failure at 960.
    // An unknown (negative) length expects just what came, so it never fails.
    const auto expected = total < 0 ? got : (int) std::min ((juce::int64) maxBytesToRead, std::max ((juce::int64) 0, total - start));
    if (got < expected)
    {
        whyFailed = "could not be read to its end: the system gave " + juce::String (start + got) + " of its "
                    + juce::String (total) + " bytes";
        if (auto* file = dynamic_cast<juce::FileInputStream*> (source.get()); file != nullptr && file->getStatus().failed())
            whyFailed << " (" << file->getStatus().getErrorMessage() << ")";
    }
    // The bytes of a short read are still delivered; the next read gives 0.
    return got;
}
