#pragma once

#include "base/MonitorMode.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** What the listener hears of the stereo output: the output itself, a
    fold-down of it (mono, side, one side alone) or one band of a three-way
    Linkwitz-Riley crossover. Applied after every gain, to every row alike.
    A change of mode or of a split point crossfades over the switch's fade,
    as a switch between rows does.

    The crossover runs on every block whatever the mode, so that a band
    switched to has its filters settled and never starts from rest; in
    Stereo its output is unused and the block passes untouched.

    Threads: prepare while no block renders; process on the audio thread
    (never allocates). */
class MonitorMix
{
public:
    using Mode = MonitorMode::Mode;
    using Splits = MonitorMode::Splits;

    /** Sets the rate and the fade's length and starts at rest, in Stereo. */
    void prepare (double sampleRate, int fadeSamples);
    /** Puts the block through the mode asked for; a mode or splits other
        than the last block's crossfade from what it heard. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer, Mode mode, Splits splits) noexcept;

    /** The mode the last block ended in. Audio thread, or tests between blocks. */
    Mode heardMode() const noexcept { return heard; }

private:
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
        double run (double x) noexcept
        {
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
        void setCoefficients (const Biquad& other) noexcept
        {
            b0 = other.b0, b1 = other.b1, b2 = other.b2, a1 = other.a1, a2 = other.a2;
        }
    };
    enum class Shape
    {
        lowPass,
        highPass,
        allPass
    };
    static Biquad design (Shape shape, double hz, double sampleRate) noexcept;

    /** One channel's crossover: each Linkwitz-Riley fourth-order filter is a
        pair of Butterworth sections; the low band passes the high split's
        all-pass, so the three bands sum to an all-pass of the input. */
    struct Crossover
    {
        std::array<Biquad, 2> lowPass1, highPass1, lowPass2, highPass2;
        Biquad allPass2;
        std::array<float, 3> run (float x) noexcept;
        void setSplits (double lowHz, double highHz, double sampleRate) noexcept;
    };

    /** One stereo frame as the mode gives it. */
    static std::pair<float, float> frameFor (Mode mode, float left, float right, const std::array<float, 3>& bandsL,
                                             const std::array<float, 3>& bandsR) noexcept;

    double rate = 48000.0;
    int fadeLength = 1;
    std::array<Crossover, 2> crossovers;
    Mode heard = Mode::stereo;
    /** During a fade: what it fades from, and how far it is (-1: none). */
    Mode fadingFrom = Mode::stereo;
    int fadePosition = -1;
    Splits splits;
    /** The crossover a split change fades from: the old filters keep
        running beside the new ones for the fade's length. */
    std::array<Crossover, 2> oldCrossovers;
    bool splitsFading = false;
};
