#include "audiofile/TrackLoader.h"

#include "engine/FileSlot.h"
#include "audiofile/TrackDecoder.h"
#include "analysis/LoudnessAnalyzer.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

std::optional<PreparedTrack> TrackLoader::prepare (juce::AudioFormatManager& formatManager, const juce::File& file,
                                                   double hostRate, juce::String& whyNot)
{
    auto decoded = TrackDecoder::decodeFile (formatManager, file, whyNot);
    if (! decoded)
        return std::nullopt;

    PreparedTrack track;
    if (! TrackDecoder::resample (decoded->buffer, decoded->sampleRate, hostRate, track.buffer, whyNot))
        return std::nullopt;
    try
    {
        const auto measured = LoudnessAnalyzer::measure (track.buffer, hostRate);
        track.lufs = measured.integratedLUFS;
        track.truePeakDb = measured.truePeakDBTP;
        track.peaks = FileSlot::computePeaks (track.buffer);
    }
    catch (const std::bad_alloc&)
    {
        whyNot = "cannot be measured: not enough memory";
        return std::nullopt;
    }
    track.sourceBuffer = std::move (decoded->buffer);
    track.sourceSampleRate = decoded->sampleRate;
    track.fileName = file.getFileName();
    track.warning = decoded->warning;
    whyNot.clear();
    return track;
}

namespace
{
struct Prepared
{
    std::optional<PreparedTrack> track;
    juce::String whyNot;
    bool ready = false;
};

std::optional<PreparedTrack> prepareOrRefuse (juce::AudioFormatManager& formatManager, const juce::File& file,
                                              double hostRate, juce::String& whyNot)
{
    try
    {
        return TrackLoader::prepare (formatManager, file, hostRate, whyNot);
    }
    catch (const std::bad_alloc&)
    {
        whyNot = "cannot be loaded: not enough memory";
        return std::nullopt;
    }
}
} // namespace

void TrackLoader::prepareAll (juce::AudioFormatManager& formatManager, const std::vector<juce::File>& files,
                              double hostRate, const Take& take)
{
    const auto count = files.size();
    std::vector<Prepared> results (count);
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0, taken = 0, window = 1;

    // A worker starts a file only while fewer than window files are ahead of
    // the one the caller waits for: finished tracks never pile up.
    const auto work = [&] {
        for (;;)
        {
            size_t i = 0;
            {
                std::unique_lock lock (mutex);
                changed.wait (lock, [&] { return next >= count || next < taken + window; });
                if (next >= count)
                    return;
                i = next++;
            }
            juce::String whyNot;
            auto track = prepareOrRefuse (formatManager, files[i], hostRate, whyNot);
            {
                const std::lock_guard lock (mutex);
                results[i].track = std::move (track);
                results[i].whyNot = whyNot;
                results[i].ready = true;
            }
            changed.notify_all();
        }
    };

    const auto cores = (size_t) std::max (1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    workers.reserve (std::min (count, cores)); // no allocation once a worker runs
    {
        const std::lock_guard lock (mutex); // window grows as workers start
        for (size_t w = 0; w < std::min (count, cores); ++w)
        {
            try
            {
                workers.emplace_back (work);
                window = workers.size();
            }
            catch (const std::system_error&)
            {
                break;
            }
        }
    }

    for (size_t i = 0; i < count; ++i)
    {
        if (workers.empty()) // no thread to be had: one after another, here
        {
            results[i].track = prepareOrRefuse (formatManager, files[i], hostRate, results[i].whyNot);
        }
        else
        {
            std::unique_lock lock (mutex);
            changed.wait (lock, [&] { return results[i].ready; });
        }
        take (i, results[i].track, results[i].whyNot);
        results[i].track.reset();
        {
            const std::lock_guard lock (mutex);
            ++taken;
        }
        changed.notify_all();
    }
    for (auto& worker : workers)
        worker.join();
}
