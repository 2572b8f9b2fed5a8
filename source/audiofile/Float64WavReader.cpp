/*
 * Turns little-endian 64-bit samples into the floats JUCE expects. The constructor fixes the frame
 * size and length from the layout, and readSamples seeks once, then streams blocks through the
 * scratch buffer, which makes a reader usable by one thread at a time.
 */
#include "audiofile/Float64WavReader.h"

#include <algorithm>
#include <cstring>

Float64WavReader::Float64WavReader (juce::InputStream* stream, const WavLayout& layout)
    : AudioFormatReader (stream, "WAV file"), dataStart (layout.dataStart)
{
    sampleRate = layout.sampleRate;
    bitsPerSample = 64;
    // At least one channel, so the division below never has a zero divisor.
    numChannels = (unsigned int) std::max (1, layout.channels);
    // Whole frames only: 1607 data bytes in stereo give 1607 / 16 = 100 samples, and the last 7
    // bytes are ignored.
    lengthInSamples = layout.dataBytes() / ((juce::int64) numChannels * (juce::int64) sizeof (double));
    usesFloatingPointData = true;
    scratch.malloc ((size_t) scratchFrames * numChannels);
}

bool Float64WavReader::canRead (const WavLayout& layout)
{
    return layout.floatingPoint && layout.bitsPerSample == 64 && layout.channels > 0;
}

bool Float64WavReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                    juce::int64 startSampleInFile, int numSamples)
{
    // Shortens numSamples to what the file holds, after silencing the destinations; it can end up
    // zero or negative.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);
    if (numSamples <= 0)
        return true;

    const auto frameBytes = (juce::int64) numChannels * (juce::int64) sizeof (double);
    if (! input->setPosition (dataStart + startSampleInFile * frameBytes))
        return false;

    while (numSamples > 0)
    {
        const auto frames = std::min (numSamples, scratchFrames);
        const auto wanted = (int) (frames * frameBytes);
        const auto got = input->read (scratch.get(), wanted);
        // A short or failed read becomes silence instead of leftovers from the previous block; a
        // failure may return -1, hence the max.
        if (got < wanted)
            std::memset (reinterpret_cast<char*> (scratch.get()) + std::max (0, got), 0, (size_t) (wanted - std::max (0, got)));

        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;
            // A float reader's destinations hold floats.
            auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
            if (c >= (int) numChannels)
            {
                std::fill (dest, dest + frames, 0.0f);
                continue;
            }
            for (int i = 0; i < frames; ++i)
            {
                // Interleaved: in stereo, frame 2 of channel 1 is double 2 * 2 + 1 = 5. The bits
                // are copied, not converted.
                const auto raw = juce::ByteOrder::littleEndianInt64 (scratch.get() + (size_t) i * numChannels + (size_t) c);
                double value;
                std::memcpy (&value, &raw, sizeof (value));
                dest[i] = (float) value;
            }
        }
        startOffsetInDestBuffer += frames;
        numSamples -= frames;
    }
    return true;
}
