#include "TrackDecoder.h"

#include <soxr.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

namespace
{
constexpr juce::int64 maxSampleCount = std::numeric_limits<int>::max();

// libsoxr does not check its own allocations (filter tables and buffers, a
// few megabytes) and crashes when one fails: it is called only when this
// much memory can be had, and given back to it.
constexpr size_t soxrHeadroomBytes = 64 << 20;

bool memoryAvailable (size_t bytes)
{
    auto* block = static_cast<volatile char*> (std::malloc (bytes));
    if (block == nullptr)
        return false;
    block[0] = 1; // used, so the allocation is not optimised away
    block[bytes - 1] = 1;
    std::free (const_cast<char*> (block));
    return true;
}
} // namespace

namespace TrackDecoder
{
bool resampleChannel (const float* input, int inputLength, double sourceRate, double targetRate, float* output,
                      int outputLength)
{
    // Linear phase keeps every output sample at time i / targetRate with no
    // added delay (soxr trims its own filter delay). The passband reaches 99%
    // of the lower Nyquist frequency (soxr's default, 91%, cuts 20-22 kHz
    // from a 44.1 kHz file: 0.06 LU of pink noise) and stays within 0.01 dB.
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE | SOXR_ROLLOFF_SMALL | SOXR_HI_PREC_CLOCK);
    quality.passband_end = 0.99;
    const auto runtime = soxr_runtime_spec (1);
    size_t produced = 0;
    // One-shot: a fresh resampler for every channel and call, flushed at the
    // end, so nothing of one channel or track leaks into another.
    const auto error = soxr_oneshot (sourceRate, targetRate, 1, input, (size_t) inputLength, nullptr, output,
                                     (size_t) outputLength, &produced, &io, &quality, &runtime);
    return error == nullptr && produced <= (size_t) outputLength;
}

juce::int64 resampledLength (juce::int64 sourceLength, double sourceRate, double targetRate)
{
    const auto ratio = sourceRate / targetRate;
    return (juce::int64) std::ceil ((double) sourceLength / ratio);
}

bool resample (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate,
               juce::AudioBuffer<float>& dest)
{
    juce::String ignored;
    return resample (source, sourceRate, targetRate, dest, ignored);
}

bool resample (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate,
               juce::AudioBuffer<float>& dest, juce::String& whyNot)
{
    whyNot = "cannot be resampled to " + juce::String ((juce::int64) targetRate) + " Hz";
    if (! (sourceRate > 0.0) || ! (targetRate > 0.0))
        return false;

    try
    {
        if (std::abs (sourceRate - targetRate) < 1.0)
        {
            dest.makeCopyOf (source);
            whyNot.clear();
            return true;
        }

        const auto newLength = resampledLength (source.getNumSamples(), sourceRate, targetRate);
        if (newLength < 0 || newLength > maxSampleCount)
        {
            whyNot = "is too long to resample to " + juce::String ((juce::int64) targetRate)
                     + " Hz: more than 2^31 samples";
            return false;
        }

        juce::AudioBuffer<float> result;
        result.setSize (source.getNumChannels(), (int) newLength);
        if (! memoryAvailable (soxrHeadroomBytes))
            throw std::bad_alloc();
        result.clear();
        for (int c = 0; c < source.getNumChannels(); ++c)
            if (! resampleChannel (source.getReadPointer (c), source.getNumSamples(), sourceRate, targetRate,
                                   result.getWritePointer (c), (int) newLength))
                return false;
        dest = std::move (result);
        whyNot.clear();
        return true;
    }
    catch (const std::bad_alloc&)
    {
        whyNot = "cannot be resampled: not enough memory";
        return false;
    }
}
} // namespace TrackDecoder
