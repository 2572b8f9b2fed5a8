#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The encoder delay and padding that LAME and the encoders derived from it
    store in the first frame of an MP3 file (the Xing/Info header's LAME
    extension): what a decoder trims to give back exactly the encoder's input.
    Pure reading; any thread.
*/
struct LameGaplessInfo
{
    int encoderDelay = 0;       // samples the encoder put before the audio
    int padding = 0;            // samples it appended after the audio
    juce::int64 frames = 0;     // audio frames, the header's own frame excluded
    int samplesPerFrame = 1152;

    /** How many samples the encoder was given. */
    juce::int64 sourceLength() const { return frames * samplesPerFrame - encoderDelay - padding; }

    /** The info of an MP3 stream whose first frame carries the header with a
        frame count and the LAME extension; nothing for any other stream. */
    static std::optional<LameGaplessInfo> read (juce::InputStream& in);
};
