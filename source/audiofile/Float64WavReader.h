#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "audiofile/WavLayout.h"

/** Reads 64-bit float WAV files, which JUCE's WAV reader refuses. The
    samples are converted to float. Any single thread, like every reader.
*/
class Float64WavReader : public juce::AudioFormatReader
{
public:
    /** Takes ownership of stream, whose layout has been read. */
    Float64WavReader (juce::InputStream* stream, const WavLayout& layout);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** True for a layout this class reads: 64-bit float with channels. */
    static bool canRead (const WavLayout& layout);

private:
    juce::int64 dataStart = 0;
    juce::HeapBlock<double> scratch;
    static constexpr int scratchFrames = 1024;
};
