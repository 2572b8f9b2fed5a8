#include "audiofile/TrackLoader.h"

#include "audiofile/TrackDecoder.h"
#include "audiofile/WaveformPeaks.h"
#include "analysis/LoudnessAnalyzer.h"

#include "base/TaskPool.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

std::optional<PreparedTrack> TrackLoader::prepare (juce::AudioFormatManager& formatManager, const juce::File& file,
                                                   double hostRate, juce::String& whyNot)
{
    auto decoded = TrackDecoder::decodeFile (formatManager, file, whyNot);
    if (! decoded)
        return std::nullopt;

    PreparedTrack track;
    // At the host rate the played buffer is the decoded one: a track is held once, not twice.
    const auto resampling = ! TrackLoader::playsAsDecoded (decoded->sampleRate, hostRate);
    if (! resampling)
        track.buffer = std::move (decoded->buffer);
    else if (! TrackDecoder::resample (decoded->buffer, decoded->sampleRate, hostRate, track.buffer, whyNot))
        return std::nullopt;
    try
    {
        const auto measured = LoudnessAnalyzer::measure (track.buffer, hostRate);
        track.lufs = measured.integratedLUFS;
        track.truePeakDb = measured.truePeakDBTP;
        track.peaks = WaveformPeaks::compute (track.buffer);
    }
    catch (const std::bad_alloc&)
    {
        whyNot = "cannot be measured: not enough memory";
        return std::nullopt;
    }
    if (resampling)
        track.sourceBuffer = std::move (decoded->buffer);
    track.sourceSampleRate = decoded->sampleRate;
    track.fileName = file.getFileName();
    track.warning = decoded->warning;
    whyNot.clear();
    return track;
}

bool TrackLoader::playsAsDecoded (double sourceRate, double hostRate)
{
    // Within 1 Hz, as TrackDecoder::resample copies sample for sample.
    return std::abs (sourceRate - hostRate) < 1.0;
}

namespace
{
struct Prepared
{
    std::optional<PreparedTrack> track;
    juce::String whyNot;
    std::exception_ptr error; // thrown again on the caller's thread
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
    const auto helperCount = std::min (count, (size_t) std::max (1u, std::thread::hardware_concurrency()));
    std::vector<Prepared> results (count);
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex.
    size_t next = 0, taken = 0;
    bool closed = false; // the caller takes no more results

    const auto prepareInto = [&] (size_t i) {
        Prepared result;
        try
        {
            result.track = prepareOrRefuse (formatManager, files[i], hostRate, result.whyNot);
        }
        catch (...)
        {
            result.error = std::current_exception();
        }
        result.ready = true;
        {
            const std::lock_guard lock (mutex);
            results[i] = std::move (result);
        }
        changed.notify_all();
    };

    // A helper starts a file only while fewer than helperCount files are
    // ahead of the one the caller waits for: finished tracks never pile up.
    const auto work = [&] {
        for (;;)
        {
            size_t i = 0;
            {
                std::unique_lock lock (mutex);
                changed.wait (lock, [&] { return closed || next >= count || next < taken + helperCount; });
                if (closed || next >= count)
                    return;
                i = next++;
            }
            prepareInto (i);
        }
    };

    // The caller hands the results over in order. A file no helper has
    // started (no thread could be had, or none has woken yet) it prepares
    // itself, so the files are prepared even without a single helper.
    const auto handOver = [&] {
        const auto close = [&] {
            {
                const std::lock_guard lock (mutex);
                closed = true;
            }
            changed.notify_all();
        };
        try
        {
            for (size_t i = 0; i < count; ++i)
            {
                std::unique_lock lock (mutex);
                if (next == i)
                {
                    ++next;
                    lock.unlock();
                    prepareInto (i);
                    lock.lock();
                }
                changed.wait (lock, [&] { return results[i].ready; });
                lock.unlock();
                if (results[i].error != nullptr)
                    std::rethrow_exception (results[i].error);
                take (i, results[i].track, results[i].whyNot);
                results[i].track.reset();
                lock.lock();
                ++taken;
                lock.unlock();
                changed.notify_all();
            }
        }
        catch (...)
        {
            close(); // helpers waiting for room would otherwise wait for ever
            throw;
        }
        close();
    };

    std::vector<TaskPool::Task> tasks { handOver };
    tasks.insert (tasks.end(), helperCount, work);
    TaskPool helpers ((int) helperCount);
    helpers.run (tasks);
}
