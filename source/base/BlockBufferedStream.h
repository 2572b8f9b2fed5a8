#pragma once

#include <juce_core/juce_core.h>

/** A stream read from its source a block at a time, through a buffer the
    caller owns: one on its stack, or one it allocated and checked. JUCE's
    BufferedInputStream takes its buffer from the heap unchecked and, when
    that fails near a memory limit, reads into a null pointer. Any thread;
    one at a time, like the source it reads. */
class BlockBufferedStream : public juce::InputStream
{
public:
    BlockBufferedStream (juce::InputStream& source, char* buffer, int bufferBytes) noexcept;

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool isExhausted() override;
    int read (void* destination, int bytes) override;

private:
    juce::InputStream& source;
    char* const buffer;
    const int capacity;
    /** Where the block in the buffer starts in the source, and its length. */
    juce::int64 blockStart = 0;
    int blockBytes = 0;
    juce::int64 position = 0;
};
