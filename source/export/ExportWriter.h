#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

class Session;

/** Writes the loaded tracks as one stored-name WAV file per row, named by the
    letter the listener sees. Message thread: it reads the slot buffers, which
    only the message thread replaces.
*/
struct ExportWriter
{
    struct Result
    {
        std::vector<juce::File> written; // in row order
        std::vector<juce::File> failed;  // files that writeWav refused; none of them exists
        std::vector<juce::String> failureReasons; // one per failed file: why, as a phrase to follow its name
        std::vector<juce::int64> clippedSamples;  // one per written file: samples clipped at full scale
    };

    /** Writes every loaded row into folder (created when missing), never
        overwriting a file: each name is taken atomically, the next numbered
        one when it exists (even as a dangling link), so exports running at
        once into one folder all succeed. The audio is rendered and written
        block by block; all files of one export have the same size. trackOrder maps rows to slots while it holds ten
        entries; nameText is the optional name put before every letter. */
    static Result writeFiles (Session& session, const std::vector<int>& trackOrder,
                              const juce::String& nameText, const juce::File& folder);

    /** The same with the session's own blind order and export name. */
    static Result writeFiles (Session& session, const juce::File& folder);

    /** "" for a name that is empty once trimmed and made legal, else that
        name, cut to fit a 255-byte file name on disk, and "_". */
    static juce::String makePrefix (const juce::String& nameText);

    /** The slot's match gain times the ceiling while the match is on, else 1. */
    static float exportGain (const Session& session, int slot);

    /** The largest channel count among loaded tracks, at least 1. */
    static int exportChannelCount (const Session& session);

    /** Fills out (its size already set) with the block of track that begins
        at sample start, times gain, channel c taking track channel
        min(c, last); the rest stays silent. */
    static void renderBlock (const juce::AudioBuffer<float>& track, float gain, juce::int64 start,
                             juce::AudioBuffer<float>& out);
};
