#include "audiofile/TrackLoader.h"

#include "audiofile/TrackDecoder.h"
#include "audiofile/WaveformPeaks.h"
#include "base/FileHash.h"
#include "analysis/LoudnessAnalyzer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

std::optional<PreparedTrack> TrackLoader::prepare (juce::AudioFormatManager& formatManager, const juce::File& file,
                                                   double hostRate, juce::String& whyNot)
{
    return prepare (formatManager, file, hostRate, whyNot, {});
}

std::optional<PreparedTrack> TrackLoader::prepare (juce::AudioFormatManager& formatManager, const juce::File& file,
                                                   double hostRate, juce::String& whyNot,
                                                   const TrackDecoder::Poll& poll)
{
    // Shares of the whole load, roughly as the time goes on a 44.1 kHz file
    // loaded at 48 kHz (benchmarks/RESULTS.md); without resampling,
    // decoding's share grows.
    constexpr double decodedAt = 0.45, resampledAt = 0.9;
    const auto stage = [&poll] (double from, double to) -> TrackDecoder::Poll {
        if (! poll)
            return {};
        return [&poll, from, to] (double done) { return poll (from + (to - from) * juce::jlimit (0.0, 1.0, done)); };
    };

    // The bytes hashed are the bytes decoded: the file's size and time are
    // the same before the decode as after the hash, or the hash is left out.
    // Hashed once decoded, so only a regular file that is audio is read again.
    const auto stampBefore = FileHash::stampOf (file);
    auto decoded = TrackDecoder::decodeFile (formatManager, file, whyNot, stage (0.0, decodedAt));
    if (! decoded)
        return std::nullopt;
    auto sha256 = FileHash::sha256Of (file);
    if (FileHash::stampOf (file) != stampBefore)
        sha256.clear();

    PreparedTrack track;
    // At the host rate the played buffer is the decoded one: a track is held once, not twice.
    const auto resampling = ! TrackLoader::playsAsDecoded (decoded->sampleRate, hostRate);
    if (! resampling)
        track.buffer = std::move (decoded->buffer);
    else if (! TrackDecoder::resample (decoded->buffer, decoded->sampleRate, hostRate, track.buffer, whyNot,
                                       stage (decodedAt, resampledAt)))
        return std::nullopt;

    // The measurement polls once per piece of the loudness pass (the true
    // peak's thread reads what that poll said), so counting polls tells how
    // far it went.
    const auto measuredFrom = resampling ? resampledAt : decodedAt;
    const auto measuring = stage (measuredFrom, 1.0);
    std::atomic<int> polls { 0 };
    const auto pieces = std::max (1.0, (double) track.buffer.getNumSamples() / (double) LoudnessAnalyzer::stopCheckInterval);
    LoudnessAnalyzer::ShouldStop shouldStop;
    if (measuring)
        shouldStop = [&] { return ! measuring ((double) ++polls / pieces); };
    try
    {
        const auto measured = LoudnessAnalyzer::measure (track.buffer, hostRate, shouldStop);
        if (shouldStop && ! measuring (1.0))
        {
            whyNot = TrackDecoder::cancelledReason;
            return std::nullopt;
        }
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
    track.sha256 = sha256;
    track.warning = decoded->warning;
    whyNot.clear();
    return track;
}

bool TrackLoader::playsAsDecoded (double sourceRate, double hostRate)
{
    // Within 1 Hz, as TrackDecoder::resample copies sample for sample.
    return std::abs (sourceRate - hostRate) < 1.0;
}
