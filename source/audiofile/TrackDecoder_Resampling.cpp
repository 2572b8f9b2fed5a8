#include "audiofile/TrackDecoder.h"

#include "base/TaskPool.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace
{
// libsoxr does not check its own allocations (filter tables and buffers, a
// few megabytes) and crashes when one fails: it is called only when this
// much memory can be had, and given back to it.
constexpr size_t soxrHeadroomBytes = 64 << 20;

// Input handed to libsoxr per call: its queues stay this small.
constexpr size_t resamplerPiece = 1 << 15;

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

soxr_quality_spec_t resamplingQuality()
{
    // Linear phase keeps every output sample at time i / targetRate with no
    // added delay (soxr trims its own filter delay). The passband reaches 99%
    // of the lower Nyquist frequency (soxr's default, 91%, cuts 20-22 kHz
    // from a 44.1 kHz file: 0.06 LU of pink noise) and stays within 0.01 dB.
    auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE | SOXR_ROLLOFF_SMALL | SOXR_HI_PREC_CLOCK);
    quality.passband_end = 0.99;
    return quality;
}

/** libsoxr keeps process-wide FFT tables, made on first use and cleared
    without a lock (their growth is locked). Channels and loads resample on
    several threads at once; once, under qemu, every resampler of a process
    came out alike and wrong, as from tables made by two threads at once. So
    the process's first resampler is made here, alone, used, and kept, so
    the tables are never made or cleared again while others run. */
void primeResampler()
{
    static std::once_flag once;
    std::call_once (once, [] {
        const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const auto quality = resamplingQuality();
        const auto runtime = soxr_runtime_spec (1);
        soxr_error_t error = nullptr;
        static soxr* const kept = soxr_create (44100.0, 48000.0, 1, &error, &io, &quality, &runtime);
        if (kept == nullptr || error != nullptr)
            return;
        float in[256] {}, out[512] {};
        size_t given = 0;
        soxr_process (kept, in, std::size (in), nullptr, out, std::size (out), &given);
    });
}

/** Resamples every channel of source into dest (sized), one
    thread per channel: each channel has its own resampler, so the result is
    the same as one after another. */
bool resampleChannels (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate,
                       juce::AudioBuffer<float>& dest, const TrackDecoder::Poll& poll)
{
    const auto channels = source.getNumChannels();
    // Taken here: getWritePointer also marks the buffer, which threads must not race on.
    auto* const* outputs = dest.getArrayOfWritePointers();
    std::vector<char> done ((size_t) channels, 0);
    std::vector<TaskPool::Task> perChannel;
    for (int c = 0; c < channels; ++c)
        perChannel.push_back ([&, c] {
            // Cleared here, not before: each thread first touches its own channel's memory.
            juce::FloatVectorOperations::clear (outputs[c], dest.getNumSamples());
            done[(size_t) c] = TrackDecoder::resampleChannel (source.getReadPointer (c), source.getNumSamples(),
                                                              sourceRate, targetRate, outputs[c], dest.getNumSamples(), poll);
        });
    TaskPool helpers (channels - 1);
    helpers.run (perChannel);
    return std::all_of (done.begin(), done.end(), [] (char ok) { return ok != 0; });
}
} // namespace

namespace TrackDecoder
{
bool resampleChannel (const float* input, int inputLength, double sourceRate, double targetRate, float* output,
                      int outputLength, const Poll& poll)
{
    primeResampler();
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = resamplingQuality();
    const auto runtime = soxr_runtime_spec (1);
    soxr_error_t error = nullptr;
    // A fresh resampler for every channel and call, flushed at the end, so
    // nothing of one channel or track leaks into another.
    const std::unique_ptr<soxr, decltype (&soxr_delete)> resampler (
        soxr_create (sourceRate, targetRate, 1, &error, &io, &quality, &runtime), &soxr_delete);
    if (error != nullptr || resampler == nullptr)
        return false;

    // Fed in pieces, not in one call: given a whole track at once, libsoxr
    // first copies all of it into its own queue (as doubles, twice the
    // track's size). Its output does not depend on how the input is cut.
    size_t consumed = 0, produced = 0;
    const auto room = [&] { return (size_t) outputLength - produced; };
    while (consumed < (size_t) inputLength && room() > 0)
    {
        if (poll && ! poll ((double) consumed / (double) inputLength))
            return false;
        size_t taken = 0, given = 0;
        const auto count = std::min (resamplerPiece, (size_t) inputLength - consumed);
        if (soxr_process (resampler.get(), input + consumed, count, &taken, output + produced, room(), &given) != nullptr)
            return false;
        consumed += taken;
        produced += given;
    }
    // End of input: what the filters still hold.
    while (room() > 0)
    {
        size_t given = 0;
        if (soxr_process (resampler.get(), nullptr, 0, nullptr, output + produced, room(), &given) != nullptr)
            return false;
        if (given == 0)
            break;
        produced += given;
    }
    return produced <= (size_t) outputLength;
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
               juce::AudioBuffer<float>& dest, juce::String& whyNot, const Poll& poll)
{
    whyNot = "cannot be resampled to " + juce::String ((juce::int64) targetRate) + " Hz";
    if (! (sourceRate > 0.0) || ! (targetRate > 0.0))
        return false;

    const auto bytesFor = [&source] (juce::int64 length) {
        return length * source.getNumChannels() * (juce::int64) sizeof (float);
    };
    if (std::abs (sourceRate - targetRate) < 1.0)
    {
        // Only a copy: what runs out is memory for a second copy, not the resampler.
        whyNot = whyNotInMemory ("cannot be copied", bytesFor (source.getNumSamples()));
        if (whyNot.isNotEmpty())
            return false;
        try
        {
            dest.makeCopyOf (source);
        }
        catch (const std::bad_alloc&)
        {
            whyNot = "cannot be copied: not enough memory";
            return false;
        }
        return true;
    }

    try
    {
        const auto newLength = resampledLength (source.getNumSamples(), sourceRate, targetRate);
        if (newLength < 0 || newLength > maxSampleCount)
        {
            whyNot = "is too long to resample to " + juce::String ((juce::int64) targetRate)
                     + " Hz: more than 2^31 samples";
            return false;
        }

        const auto noRoom = whyNotInMemory ("cannot be resampled to " + juce::String ((juce::int64) targetRate) + " Hz",
                                            bytesFor (newLength) + (juce::int64) soxrHeadroomBytes);
        if (noRoom.isNotEmpty())
        {
            whyNot = noRoom;
            return false;
        }
        juce::AudioBuffer<float> result;
        result.setSize (source.getNumChannels(), (int) newLength);
        if (! memoryAvailable (soxrHeadroomBytes))
            throw std::bad_alloc();
        if (! resampleChannels (source, sourceRate, targetRate, result, poll))
        {
            if (poll && ! poll (1.0))
                whyNot = cancelledReason;
            return false;
        }
        dest = std::move (result);
        whyNot.clear();
        return true;
    }
    catch (const std::bad_alloc&)
    {
        whyNot = "cannot be resampled to " + juce::String ((juce::int64) targetRate) + " Hz: not enough memory";
        return false;
    }
}
} // namespace TrackDecoder
