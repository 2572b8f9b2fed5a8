/*
 * Serves reads from one block of the source kept in memory, so small reads close together seldom
 * reach the source. Seeking only moves a position; the source is sought and read once a read finds
 * that position outside the block.
 */
#include "base/BlockBufferedStream.h"

#include <cstring>

BlockBufferedStream::BlockBufferedStream (juce::InputStream& sourceToRead, char* bufferToUse, int bufferBytes) noexcept
    : source (sourceToRead), buffer (bufferToUse), capacity (std::max (0, bufferBytes)),
      position (sourceToRead.getPosition())
{
    blockStart = position;
}

bool BlockBufferedStream::setPosition (juce::int64 newPosition)
{
    position = std::max ((juce::int64) 0, newPosition);
    return true;
}

bool BlockBufferedStream::isExhausted()
{
    if (position >= blockStart && position < blockStart + blockBytes)
        return false;
    // A negative length means unknown: the source's own state then decides, wherever its last read
    // left it.
    const auto length = source.getTotalLength();
    return length >= 0 ? position >= length : source.isExhausted();
}

int BlockBufferedStream::read (void* destination, int bytes)
{
    auto* out = static_cast<char*> (destination);
    int done = 0;
    while (done < bytes)
    {
        if (position < blockStart || position >= blockStart + blockBytes)
        {
            // Without a buffer, straight from the source.
            if (capacity == 0)
            {
                if (! source.setPosition (position))
                    break;
                const auto got = source.read (out + done, bytes - done);
                if (got <= 0)
                    break;
                done += got;
                position += got;
                continue;
            }
            if (! source.setPosition (position))
                break;
            blockStart = position;
            // A failed or empty read leaves an empty block, so the next call asks the source
            // again.
            blockBytes = std::max (0, source.read (buffer, capacity));
            if (blockBytes == 0)
                break;
        }
        const auto offset = (int) (position - blockStart);
        // With a 4096-byte block at 8192, 1000 bytes from 12000 take 288 here, then 712 after a
        // refill at 12288.
        const auto take = std::min (bytes - done, blockBytes - offset);
        std::memcpy (out + done, buffer + offset, (size_t) take);
        done += take;
        position += take;
    }
    return done;
}
