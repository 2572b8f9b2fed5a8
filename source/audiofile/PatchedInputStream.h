#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** A stream that reads another one with a few 32-bit little-endian fields
    replaced, so a reader sees a corrected header without the file being
    touched. Any single thread, like every InputStream.
*/
class PatchedInputStream : public juce::InputStream
{
public:
    struct Patch
    {
        juce::int64 offset = 0;
        juce::uint32 value = 0;
    };

    PatchedInputStream (std::unique_ptr<juce::InputStream> source, std::vector<Patch> patches);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<Patch> patches;
};
