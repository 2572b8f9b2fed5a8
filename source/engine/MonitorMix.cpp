/*
 * Splits each channel into three bands and gives the listener the stereo frame, a fold-down of it
 * or one band, in place in the block. A block goes through process, which first takes up new
 * splits and a new mode, then walks the samples: both crossovers run, frameFor picks the frame,
 * and during a fade a second frame is mixed in. Filter state and fade position carry over from
 * block to block, so prepare must come first and blocks must arrive in order.
 */
#include "engine/MonitorMix.h"

#include <cmath>

//==============================================================================
MonitorMix::Biquad MonitorMix::design (Shape shape, double hz, double sampleRate) noexcept
{
    // Butterworth sections (Q = 1/sqrt 2) by the bilinear transform, all
    // prewarped alike: two low-pass and two high-pass sections then sum to
    // exactly the all-pass section, in the digital domain as in the analogue.
    const auto w0 = juce::MathConstants<double>::twoPi * std::min (hz, 0.45 * sampleRate) / sampleRate;
    const auto cosW = std::cos (w0);
    // The cap above keeps w0 at or below 0.9 pi, so for a positive hz the sine is positive and a0
    // stays above 1. At 44100 Hz a split of 20000 Hz is designed at 19845 Hz.
    const auto alpha = std::sin (w0) / juce::MathConstants<double>::sqrt2; // sin w0 / 2Q
    const auto a0 = 1.0 + alpha;
    Biquad q;
    switch (shape)
    {
        case Shape::lowPass:
            q.b0 = (1.0 - cosW) / 2.0, q.b1 = 1.0 - cosW, q.b2 = (1.0 - cosW) / 2.0;
            break;
        case Shape::highPass:
            q.b0 = (1.0 + cosW) / 2.0, q.b1 = -(1.0 + cosW), q.b2 = (1.0 + cosW) / 2.0;
            break;
        case Shape::allPass:
            // The numerator is the denominator's coefficients in reverse order, which gives a gain
            // of 1 at every frequency and changes phase alone.
            q.b0 = 1.0 - alpha, q.b1 = -2.0 * cosW, q.b2 = 1.0 + alpha;
            break;
    }
    q.b0 /= a0, q.b1 /= a0, q.b2 /= a0;
    q.a1 = -2.0 * cosW / a0;
    q.a2 = (1.0 - alpha) / a0;
    return q;
}

void MonitorMix::Crossover::setSplits (double lowHz, double highHz, double sampleRate) noexcept
{
    // The filters' state stays: a split moved while a band plays glides
    // rather than restarting from rest.
    for (auto& section : lowPass1)
        section.setCoefficients (design (Shape::lowPass, lowHz, sampleRate));
    for (auto& section : highPass1)
        section.setCoefficients (design (Shape::highPass, lowHz, sampleRate));
    for (auto& section : lowPass2)
        section.setCoefficients (design (Shape::lowPass, highHz, sampleRate));
    for (auto& section : highPass2)
        section.setCoefficients (design (Shape::highPass, highHz, sampleRate));
    allPass2.setCoefficients (design (Shape::allPass, highHz, sampleRate));
}

std::array<float, 3> MonitorMix::Crossover::run (float x) noexcept
{
    const auto in = (double) x;
    const auto low = allPass2.run (lowPass1[1].run (lowPass1[0].run (in)));
    // Mid and high both come from this signal and sum to its all-pass at the high split; low needs
    // that same phase shift to add up with them.
    const auto upper = highPass1[1].run (highPass1[0].run (in));
    const auto mid = lowPass2[1].run (lowPass2[0].run (upper));
    const auto high = highPass2[1].run (highPass2[0].run (upper));
    return { (float) low, (float) mid, (float) high };
}

//==============================================================================
void MonitorMix::prepare (double sampleRate, int fadeSamples)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    fadeLength = std::max (1, fadeSamples);
    // This wipes coefficients as well as filter memory, so setSplits has to follow. The splits
    // themselves outlast a new prepare.
    crossovers = {};
    oldCrossovers = {};
    for (auto& crossover : crossovers)
        crossover.setSplits ((double) splits.lowHz, (double) splits.highHz, rate);
    heard = fadingFrom = Mode::stereo;
    fadePosition = -1;
    splitsFading = false;
}

std::pair<float, float> MonitorMix::frameFor (Mode mode, float left, float right, const std::array<float, 3>& bandsL,
                                              const std::array<float, 3>& bandsR) noexcept
{
    switch (mode)
    {
        case Mode::stereo: return { left, right };
        case Mode::mono: return { (left + right) * 0.5f, (left + right) * 0.5f };
        case Mode::side: return { (left - right) * 0.5f, (left - right) * 0.5f };
        case Mode::left: return { left, left };
        case Mode::right: return { right, right };
        case Mode::low: return { bandsL[0], bandsR[0] };
        case Mode::mid: return { bandsL[1], bandsR[1] };
        case Mode::high: return { bandsL[2], bandsR[2] };
    }
    // Reached by a value outside the enum, which a cast from int can give: the frame passes
    // unchanged.
    return { left, right };
}

void MonitorMix::process (juce::AudioBuffer<float>& buffer, Mode mode, Splits wanted) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const auto channels = buffer.getNumChannels();
    const auto n = buffer.getNumSamples();
    if (channels == 0 || n == 0)
        return;

    // Refused splits become the current ones, so nothing below is redesigned.
    if (! MonitorMode::areValidSplits (wanted.lowHz, wanted.highHz))
        wanted = splits;
    if (! (wanted == splits))
    {
        splits = wanted;
        // Only a band heard hears the filters: it fades from the old ones.
        if (MonitorMode::isBand (heard) || (fadePosition >= 0 && MonitorMode::isBand (fadingFrom)))
        {
            // Copied with their memory and before the redesign below, so the old filters play on
            // without a break.
            oldCrossovers = crossovers;
            splitsFading = true;
            fadingFrom = fadePosition >= 0 ? fadingFrom : heard;
            fadePosition = 0;
        }
        for (auto& crossover : crossovers)
            crossover.setSplits ((double) splits.lowHz, (double) splits.highHz, rate);
    }
    if (mode != heard)
    {
        // A change in the middle of a fade fades on from what that fade had
        // reached: close enough, and never a step.
        fadingFrom = fadePosition >= 0 ? fadingFrom : heard;
        // Only after fadingFrom has taken the old value. From here heardMode names the new mode,
        // though its fade has just begun.
        heard = mode;
        fadePosition = 0;
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    for (int s = 0; s < n; ++s)
    {
        const auto l = left[s];
        // A one-channel block counts as equal sides, so Side gives silence there.
        const auto r = right != nullptr ? right[s] : l;
        const auto bandsL = crossovers[0].run (l);
        const auto bandsR = crossovers[1].run (r);
        // Skipped only after the crossovers have run, which keeps their memory current. A fade
        // towards Stereo still has to be mixed below.
        if (fadePosition < 0 && heard == Mode::stereo)
            continue;
        auto [outL, outR] = frameFor (heard, l, r, bandsL, bandsR);
        if (fadePosition >= 0)
        {
            // Unless the splits changed, both ends of the fade use the same filters: Low to Mid
            // blends bands 0 and 1 of one run.
            auto oldBandsL = bandsL, oldBandsR = bandsR;
            if (splitsFading)
            {
                oldBandsL = oldCrossovers[0].run (l);
                oldBandsR = oldCrossovers[1].run (r);
            }
            const auto [fromL, fromR] = frameFor (fadingFrom, l, r, oldBandsL, oldBandsR);
            const auto a = (float) fadePosition / (float) fadeLength;
            outL = fromL + (outL - fromL) * a;
            outR = fromR + (outR - fromR) * a;
            // With a fadeLength of 384, a runs from 0 to 383/384, and the next sample is wholly
            // the new mode.
            if (++fadePosition >= fadeLength)
            {
                fadePosition = -1;
                splitsFading = false;
            }
        }
        left[s] = outL;
        if (right != nullptr)
            right[s] = outR;
    }
}
