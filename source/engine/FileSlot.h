#pragma once

#include "base/Constants.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

/** One track. Buffers, name, flag and peaks change only on the message thread
    while the processor's audioLock is held and no analysis job runs; the audio
    thread reads them under a try-lock. The three measurements are atomics
    because the analysis thread writes them while the editor reads them.
*/
struct FileSlot
{
    static constexpr double noValue = quillane::noValue;

    juce::AudioBuffer<float> sourceBuffer; // the file-rate audio, empty while buffer is it
    double sourceSampleRate = 0.0;
    juce::AudioBuffer<float> buffer; // at the host rate
    juce::String fileName;
    bool loaded = false;
    std::vector<float> peaks; // WaveformPeaks::compute of buffer
    /** The file as it was when loaded, so a saved session can tell later
        whether it is still the same file. */
    juce::File sourceFile;
    juce::int64 sourceFileSize = -1;
    juce::int64 sourceFileModifiedMs = 0;
    /** SHA-256 of the bytes loaded (PreparedTrack::sha256). */
    juce::String sourceSha256;
    std::atomic<double> lufs { noValue };
    std::atomic<double> truePeakDb { noValue };
    std::atomic<double> matchGainDb { 0.0 };

    /** The audio at the file's rate: sourceBuffer, or buffer itself when
        the host runs at that rate, so a track is held once. */
    const juce::AudioBuffer<float>& fileRateAudio() const
    {
        return sourceBuffer.getNumChannels() > 0 ? sourceBuffer : buffer;
    }

    /** Back to the empty values, releasing the audio memory. Message thread. */
    void clear();
};
