#pragma once

#include "base/Constants.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** Integrated loudness (BS.1770 K-weighting, two-stage gating) and true peak
    (BS.1770-4 Annex 2 interpolation) of a whole buffer. Stateless: callable
    from any thread, as long as the caller keeps the buffer unchanged meanwhile.
    Both return noValue when there is none. For a track too long to hold, feed a
    LoudnessMeter piece by piece: it runs the same code.
*/
struct LoudnessAnalyzer
{
    /** Polled every 131072 samples or so; true abandons the
        measurement (the result is then noValue). May be polled from a second
        thread the measurement starts, never from two at once. */
    using ShouldStop = std::function<bool()>;
    /** Samples measured between two polls of a ShouldStop. */
    static constexpr int stopCheckInterval = 1 << 17;

    static constexpr double noValue = quillane::noValue;

    struct Measurements
    {
        double integratedLUFS = noValue;
        double truePeakDBTP = noValue;
    };

    static double measureIntegratedLUFS (const juce::AudioBuffer<float>& buffer, double sampleRate,
                                         const ShouldStop& shouldStop = {});
    static double measureTruePeakDBTP (const juce::AudioBuffer<float>& buffer, double sampleRate,
                                       const ShouldStop& shouldStop = {});

    /** Both at once, the true peak on a second thread beside the loudness.
        Stopped: both are noValue. */
    static Measurements measure (const juce::AudioBuffer<float>& buffer, double sampleRate,
                                 const ShouldStop& shouldStop = {});
};
