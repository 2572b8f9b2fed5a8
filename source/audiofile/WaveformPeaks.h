#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The outline a row draws of its track, computed once when the track is
    loaded so that painting never walks the audio. Pure; any thread. */
struct WaveformPeaks
{
    static constexpr int numPeaks = 512;

    /** The largest absolute value of each of numPeaks equal ranges, over all
        channels. */
    static std::vector<float> compute (const juce::AudioBuffer<float>& buffer);
};
