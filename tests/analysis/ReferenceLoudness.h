#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The straightforward loudness and true-peak measurements: the whole
    K-weighted signal kept in double, every gating block summed on its own,
    every interpolated sample formed in double one at a time. Slow and plain on
    purpose: the tests hold the plug-in's fast analyzer to these results. */
namespace ReferenceLoudness
{
double integratedLUFS (const juce::AudioBuffer<float>& buffer, double sampleRate);
double truePeakDBTP (const juce::AudioBuffer<float>& buffer, double sampleRate);
} // namespace ReferenceLoudness
