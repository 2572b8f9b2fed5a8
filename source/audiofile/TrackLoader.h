#pragma once

#include "audiofile/TrackDecoder.h"
#include "base/Constants.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <vector>

/** Everything a slot holds for one file, made ready away from the slots:
    the decoded audio, the same at the host rate, the overview and both
    measurements. Plain data, moved into a slot under the processor's lock. */
struct PreparedTrack
{
    juce::AudioBuffer<float> sourceBuffer; // empty when buffer is the decoded audio itself (no resampling)
    double sourceSampleRate = 0.0;
    juce::AudioBuffer<float> buffer; // at the host rate
    juce::String fileName;
    /** SHA-256 of the file's bytes, read by the same worker that decodes
        them: what a results log says was heard. Empty when the file changed
        while it was read. */
    juce::String sha256;
    std::vector<float> peaks;
    double lufs = quillane::noValue;
    double truePeakDb = quillane::noValue;
    juce::String warning; // what was wrong with a file that still decoded (TrackDecoder's)
};

/** Decoding, resampling, overview and measurement of files for slots. Pure
    functions of their arguments: any thread, as long as formatManager is not
    modified meanwhile.
*/
struct TrackLoader
{
    /** The file as a slot at hostRate would hold it, or nothing, with the
        reason in whyNot (a phrase to follow the file's name). Both channels
        are resampled at once and the true peak is measured beside the
        loudness; the result is the same as one step after another. */
    static std::optional<PreparedTrack> prepare (juce::AudioFormatManager& formatManager, const juce::File& file,
                                                 double hostRate, juce::String& whyNot);
    /** The same, polling poll with the fraction of the whole load done
        (decoding, resampling and measuring each poll as they go): when it
        says stop, nothing is returned and whyNot is TrackDecoder's
        cancelledReason. poll may be called from several threads at once. */
    static std::optional<PreparedTrack> prepare (juce::AudioFormatManager& formatManager, const juce::File& file,
                                                 double hostRate, juce::String& whyNot, const TrackDecoder::Poll& poll);

    /** True when a track at sourceRate plays at hostRate without resampling:
        then the played buffer and the file-rate audio are one buffer. */
    static bool playsAsDecoded (double sourceRate, double hostRate);
};
