#include "LoudnessAnalyzer.h"

#include "GatedLoudness.h"
#include "TruePeakMeter.h"
#include "base/TaskPool.h"

#include <atomic>
#include <thread>

namespace
{
// Long enough for a mono piece to be cut in two (see GatedLoudness), short
// enough that a stop request is seen within milliseconds.
constexpr int stopCheckInterval = LoudnessAnalyzer::stopCheckInterval;

/** Feeds feed (start, count) the buffer in pieces, polling between them;
    false when stopped. */
template <typename Feed>
bool feedInPieces (int length, const std::function<bool()>& shouldStop, Feed&& feed)
{
    for (int start = 0; start < length; start += stopCheckInterval)
    {
        if (shouldStop())
            return false;
        feed (start, std::min (stopCheckInterval, length - start));
    }
    return true;
}

/** Pointers to every channel of buffer, from sample start. */
std::vector<const float*> channelsFrom (const juce::AudioBuffer<float>& buffer, int start)
{
    std::vector<const float*> channels ((size_t) buffer.getNumChannels());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels[(size_t) c] = buffer.getReadPointer (c, start);
    return channels;
}

bool measureLoudnessInto (GatedLoudness& meter, const juce::AudioBuffer<float>& buffer,
                          const std::function<bool()>& shouldStop)
{
    return feedInPieces (buffer.getNumSamples(), shouldStop, [&] (int start, int count) {
        meter.addPiece (channelsFrom (buffer, start).data(), count);
    });
}

bool measureChannelsInto (TruePeakMeter& meter, const juce::AudioBuffer<float>& buffer, int firstChannel,
                          int endChannel, const std::function<bool()>& shouldStop)
{
    for (int c = firstChannel; c < endChannel; ++c)
        if (! feedInPieces (buffer.getNumSamples(), shouldStop, [&] (int start, int count) {
                meter.addChannelPiece (c, buffer.getReadPointer (c, start), count);
            }))
            return false;
    return true;
}

/** Runs side (on a second thread when one can be had) and main (here);
    returns both results. */
template <typename Side, typename Main>
std::pair<bool, bool> runBeside (Side&& side, Main&& main)
{
    bool sideResult = false, mainResult = false;
    TaskPool helper (1);
    helper.run ({ [&] { mainResult = main(); }, [&] { sideResult = side(); } });
    return { sideResult, mainResult };
}

/** shouldStop made safe to poll from two threads: one of them polls the
    caller's, the other reads what it last said. */
struct SharedStop
{
    explicit SharedStop (const LoudnessAnalyzer::ShouldStop& s) : callerStop (s) {}

    std::function<bool()> polling()
    {
        return [this] {
            if (callerStop != nullptr && callerStop())
                stopped = true;
            return stopped.load();
        };
    }
    std::function<bool()> reading()
    {
        return [this] { return stopped.load(); };
    }

    const LoudnessAnalyzer::ShouldStop& callerStop;
    std::atomic<bool> stopped { false };
};

// Two threads pay only when there is enough work to share.
constexpr int minParallelLength = 1 << 16;

bool worthASecondThread (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getNumSamples() >= minParallelLength && std::thread::hardware_concurrency() > 1;
}
} // namespace

double LoudnessAnalyzer::measureIntegratedLUFS (const juce::AudioBuffer<float>& buffer, double sampleRate,
                                                const ShouldStop& shouldStop)
{
    GatedLoudness meter (buffer.getNumChannels(), sampleRate);
    SharedStop stop (shouldStop);
    return measureLoudnessInto (meter, buffer, stop.polling()) ? meter.getIntegratedLUFS() : noValue;
}

double LoudnessAnalyzer::measureTruePeakDBTP (const juce::AudioBuffer<float>& buffer, double sampleRate,
                                              const ShouldStop& shouldStop)
{
    TruePeakMeter meter (buffer.getNumChannels(), sampleRate);
    SharedStop stop (shouldStop);
    const auto channels = buffer.getNumChannels();
    if (channels < 2 || ! worthASecondThread (buffer))
        return measureChannelsInto (meter, buffer, 0, channels, stop.polling()) ? meter.getTruePeakDBTP() : noValue;

    // Channels are independent: half of them on a second thread.
    const auto half = channels / 2;
    const auto [sideDone, mainDone] = runBeside (
        [&] { return measureChannelsInto (meter, buffer, half, channels, stop.reading()); },
        [&] { return measureChannelsInto (meter, buffer, 0, half, stop.polling()); });
    return sideDone && mainDone && ! stop.stopped ? meter.getTruePeakDBTP() : noValue;
}

LoudnessAnalyzer::Measurements LoudnessAnalyzer::measure (const juce::AudioBuffer<float>& buffer, double sampleRate,
                                                          const ShouldStop& shouldStop)
{
    GatedLoudness loudness (buffer.getNumChannels(), sampleRate);
    TruePeakMeter truePeak (buffer.getNumChannels(), sampleRate);
    SharedStop stop (shouldStop);
    const auto measurePeak = [&] (const std::function<bool()>& s) {
        return measureChannelsInto (truePeak, buffer, 0, buffer.getNumChannels(), s);
    };

    bool peakDone = false, loudnessDone = false;
    if (worthASecondThread (buffer))
        std::tie (peakDone, loudnessDone) = runBeside ([&] { return measurePeak (stop.reading()); },
                                                       [&] { return measureLoudnessInto (loudness, buffer, stop.polling()); });
    else
    {
        loudnessDone = measureLoudnessInto (loudness, buffer, stop.polling());
        peakDone = loudnessDone && measurePeak (stop.polling());
    }

    if (! peakDone || ! loudnessDone || stop.stopped)
        return {};
    return { loudness.getIntegratedLUFS(), truePeak.getTruePeakDBTP() };
}
