#include "AllocationGuard.h"
#include "SessionHarness.h"
#include "engine/MonitorMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
using Mode = MonitorMode::Mode;

/** Left and right unlike each other: a sine on the left, another frequency
    at another level on the right, so every fold-down differs from the rest. */
juce::AudioBuffer<float> unlikeSides (int length)
{
    return fixtures::makeBuffer (2, length, [] (int c, int i) {
        const auto t = (double) i / rate;
        return c == 0 ? (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t))
                      : (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 1250.0 * t + 0.7));
    });
}

/** The largest step from one sample to the next on either channel, from a sample on. */
float largestStep (const juce::AudioBuffer<float>& audio, int from = 1)
{
    float step = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = std::max (1, from); i < audio.getNumSamples(); ++i)
            step = std::max (step, std::abs (audio.getSample (c, i) - audio.getSample (c, i - 1)));
    return step;
}

/** A sine of frequency through one mode's settled filters: its amplitude
    over the last tenth of a second, as a ratio to the input's. */
std::vector<float> bandOutputs (double frequency, Mode mode, MonitorMode::Splits splits, int length)
{
    MonitorMix mix;
    mix.prepare (rate, 384);
    auto audio = fixtures::makeSine (2, length, rate, frequency, 0.5);
    mix.process (audio, mode, splits);
    return { audio.getReadPointer (0), audio.getReadPointer (0) + length };
}

double amplitudeOver (const std::vector<float>& signal, int from)
{
    double sumSquares = 0.0;
    for (size_t i = (size_t) from; i < signal.size(); ++i)
        sumSquares += (double) signal[i] * (double) signal[i];
    return std::sqrt (2.0 * sumSquares / (double) (signal.size() - (size_t) from));
}
} // namespace

TEST (Monitoring, FoldDownsAreExactOnEveryRowAfterTheMatchGain)
{
    SessionHarness h (rate);
    const auto source = unlikeSides (48000);
    h.loadTrack (0, source, rate);
    h.loadTrack (1, source, rate);
    // Another gain on each row: monitoring comes after it, for every row alike.
    h.session.trackGains[0] = 0.5f;
    h.session.trackGains[1] = 0.25f;
    h.playPastTheStartFade();

    const struct
    {
        Mode mode;
        float leftOfL, leftOfR, rightOfL, rightOfR; // each output as a mix of the input's sides
    } cases[] = {
        { Mode::stereo, 1.0f, 0.0f, 0.0f, 1.0f },  { Mode::mono, 0.5f, 0.5f, 0.5f, 0.5f },
        { Mode::side, 0.5f, -0.5f, 0.5f, -0.5f },  { Mode::left, 1.0f, 0.0f, 1.0f, 0.0f },
        { Mode::right, 0.0f, 1.0f, 0.0f, 1.0f },
    };
    for (const int slot : { 0, 1 })
    {
        h.session.selectSlot (slot);
        for (const auto& c : cases)
        {
            h.session.setMonitorMode (c.mode);
            // Past the switch's fade and the mode's own.
            h.render (2 * h.session.fadeLength);
            const auto at = h.session.playPosition.load();
            const auto out = h.render (512);
            const auto gain = h.session.trackGains[(size_t) slot].load();
            double worst = 0.0;
            for (int i = 0; i < 512; ++i)
            {
                const auto l = source.getSample (0, (int) at + i) * gain;
                const auto r = source.getSample (1, (int) at + i) * gain;
                worst = std::max (worst, (double) std::abs (out.getSample (0, i) - (c.leftOfL * l + c.leftOfR * r)));
                worst = std::max (worst, (double) std::abs (out.getSample (1, i) - (c.rightOfL * l + c.rightOfR * r)));
            }
            EXPECT_LT (worst, 1e-6) << MonitorMode::keyOf (c.mode) << " on slot " << slot;
        }
    }
}

TEST (Monitoring, TheThreeBandsSumToTheInputAndEachKeepsItsOwnRange)
{
    const MonitorMode::Splits defaults;
    const MonitorMode::Splits moved { 500.0f, 5000.0f };
    for (const auto& splits : { defaults, moved })
    {
        // A third of an octave apart from 20 Hz to 20 kHz, and the splits themselves.
        std::vector<double> frequencies;
        for (double f = 20.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 3.0))
            frequencies.push_back (f);
        const auto lowSplit = (double) splits.lowHz, highSplit = (double) splits.highHz;
        frequencies.push_back (lowSplit);
        frequencies.push_back (highSplit);
        for (const auto f : frequencies)
        {
            // A second settles the lowest band's filters; the last 0.2 s is measured.
            const auto length = 48000;
            const auto low = bandOutputs (f, Mode::low, splits, length);
            const auto mid = bandOutputs (f, Mode::mid, splits, length);
            const auto high = bandOutputs (f, Mode::high, splits, length);
            std::vector<float> sum (low.size());
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] = low[i] + mid[i] + high[i];
            const auto from = length - 9600;
            const auto sumDb = 20.0 * std::log10 (amplitudeOver (sum, from) / 0.5);
            EXPECT_NEAR (sumDb, 0.0, 0.1) << f << " Hz, splits " << splits.lowHz << "/" << splits.highHz;

            // Fourth-order slopes: a band is 6 dB down at its split, and far
            // down two octaves beyond it.
            const auto db = [] (const std::vector<float>& band) { return 20.0 * std::log10 (amplitudeOver (band, from) / 0.5); };
            if (f == lowSplit)
            {
                EXPECT_NEAR (db (low), -6.02, 0.15) << f;
                EXPECT_NEAR (db (mid), -6.02, 0.3) << f;
            }
            if (f == highSplit)
            {
                EXPECT_NEAR (db (high), -6.02, 0.15) << f;
                EXPECT_NEAR (db (mid), -6.02, 0.3) << f;
            }
            if (f >= 4.0 * lowSplit)
            {
                EXPECT_LT (db (low), -40.0) << f;
            }
            if (f <= lowSplit / 4.0 || f >= 4.0 * highSplit)
            {
                EXPECT_LT (db (mid), -30.0) << f;
            }
            if (f <= highSplit / 4.0)
            {
                EXPECT_LT (db (high), -40.0) << f;
            }
        }
    }
}

TEST (Monitoring, EveryChangeOfModeOrSplitGlidesWithNoStepLargerThanTheSoundsOwn)
{
    SessionHarness h (rate);
    const auto source = unlikeSides (4 * 48000);
    h.loadTrack (0, source, rate);
    h.playPastTheStartFade();
    const Mode order[] = { Mode::side, Mode::mono, Mode::mid, Mode::low, Mode::left, Mode::high, Mode::right, Mode::stereo };

    // What each mode sounds like alone sets the largest step allowed: a
    // crossfade between two modes moves no faster than the faster of them
    // (with the fade's own slope on their difference, a few per cent).
    float ownStep = largestStep (source);
    for (const auto mode : order)
    {
        MonitorMix alone;
        alone.prepare (rate, h.session.fadeLength);
        auto heard = source;
        alone.process (heard, mode, {});
        // Past its own fade in from Stereo and its filters' settling.
        ownStep = std::max (ownStep, largestStep (heard, 48000));
    }

    juce::AudioBuffer<float> recorded (2, 0);
    const auto keep = [&recorded] (const juce::AudioBuffer<float>& block) {
        const auto at = recorded.getNumSamples();
        recorded.setSize (2, at + block.getNumSamples(), true);
        for (int c = 0; c < 2; ++c)
            recorded.copyFrom (c, at, block, c, 0, block.getNumSamples());
    };
    keep (h.render (1000));
    for (const auto mode : order)
    {
        h.session.setMonitorMode (mode);
        keep (h.render (1000));
        if (mode == Mode::mid)
        {
            // A split moved while its band plays.
            ASSERT_TRUE (h.session.setMonitorSplits (400.0f, 1000.0f));
            keep (h.render (1000));
        }
    }
    EXPECT_LE (largestStep (recorded), ownStep * 1.15f);
    // A hard cut between two of these modes would step by a tenth of full scale or more.
    EXPECT_LT (ownStep * 1.15f, 0.1f);

    // Back in Stereo, once its fade is over, the output is the track itself, to the bit.
    const auto at = h.session.playPosition.load();
    const auto out = h.render (256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (out.getSample (c, i), source.getSample (c, (int) at + i)) << c << " " << i;
}

TEST (Monitoring, SplitsOutsideWhatTheWindowSetsAreRefusedAndTheOldOnesKept)
{
    SessionHarness h (rate);
    const struct
    {
        float low, high;
        bool valid;
    } cases[] = {
        { 250.0f, 2500.0f, true },   { 40.0f, 80.0f, true },        { 8000.0f, 16000.0f, true },
        { 39.0f, 2500.0f, false },   { 250.0f, 16001.0f, false },   { 1000.0f, 1999.0f, false },
        { 250.5f, 2500.0f, false },  { std::nanf (""), 2500.0f, false }, { 250.0f, INFINITY, false },
        { 2500.0f, 250.0f, false },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (h.session.setMonitorSplits (300.0f, 3000.0f));
        EXPECT_EQ (h.session.setMonitorSplits (c.low, c.high), c.valid) << c.low << " " << c.high;
        const auto now = h.session.monitorSplits.load();
        EXPECT_EQ (now.lowHz, c.valid ? c.low : 300.0f);
        EXPECT_EQ (now.highHz, c.valid ? c.high : 3000.0f);
    }
}

TEST (Monitoring, ModesHeardSinceTheMarkAreCountedOnceEachInOrder)
{
    SessionHarness h (rate);
    h.session.setMonitorMode (Mode::side);
    h.session.markMonitorModes();
    EXPECT_EQ (h.session.monitorModesSinceMark(), std::vector<Mode> { Mode::side });
    h.session.setMonitorMode (Mode::high);
    h.session.setMonitorMode (Mode::stereo);
    h.session.setMonitorMode (Mode::side);
    EXPECT_EQ (h.session.monitorModesSinceMark(), (std::vector<Mode> { Mode::stereo, Mode::side, Mode::high }));
}

TEST (Monitoring, RenderingEveryModeAllocatesNothingOnTheAudioThread)
{
    SessionHarness h (rate);
    h.loadTrack (0, unlikeSides (48000), rate);
    h.playPastTheStartFade();
    juce::AudioBuffer<float> block (2, 512);
    for (int m = 0; m < MonitorMode::numModes; ++m)
    {
        h.session.setMonitorMode ((Mode) m);
        h.session.setMonitorSplits (m % 2 == 0 ? 250.0f : 300.0f, 2500.0f);
        const AllocationGuard guard;
        h.session.render (block);
        h.session.render (block);
        EXPECT_EQ (guard.allocations(), 0u) << MonitorMode::keyOf ((Mode) m);
        EXPECT_EQ (guard.blockingLocks(), 0u) << MonitorMode::keyOf ((Mode) m);
    }
}
