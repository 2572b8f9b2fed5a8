#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A stream that ends at the first read that comes up short before the end
    its length promises (an I/O error, a network mount that failed, a file in
    /sys that is shorter than its size), and keeps the reason. JUCE's FLAC
    reader takes a read of nothing for "more to come" and would ask again for
    ever; behind this stream it sees the end instead, and the decode that
    follows is refused with the reason. Any single thread, like every
    InputStream.
*/
class CheckedInputStream : public juce::InputStream
{
public:
    explicit CheckedInputStream (std::unique_ptr<juce::InputStream> source);

    /** The file, opened for reading, or nothing when it cannot be. */
    static std::unique_ptr<CheckedInputStream> open (const juce::File& file);

    /** Why the stream ended before its end, as a phrase to follow a file's
        name; empty while every read gave what was asked. */
    const juce::String& failure() const { return whyFailed; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    std::unique_ptr<juce::InputStream> source;
    juce::String whyFailed;
};
