#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

class ExportRecord;
class Session;

/** Writes the loaded tracks as one stored-name WAV file per row, named by the
    letter the listener sees. What to write is taken from the session on its
    control thread (makePlan); the writing may then run on any thread, as
    long as the slot buffers the plan points into stay as they are until it
    ends.
*/
struct ExportWriter
{
    struct Result
    {
        std::vector<juce::File> written; // in row order
        std::vector<juce::File> failed;  // the file that could not be written (or the folder, for the whole set)
        std::vector<juce::String> failureReasons; // one per failed file: why, as a phrase to follow its name
        std::vector<juce::int64> clippedSamples;  // one per written file: samples clipped at full scale
    };

    /** One export, taken from the session: the files in row order, each with
        the audio it renders (the slot's buffer, not a copy) and its gain. */
    struct Plan
    {
        struct Entry
        {
            juce::String base; // the file's name without extension: the optional name and the letter
            const juce::AudioBuffer<float>* audio = nullptr;
            float gain = 1.0f;
            juce::String originalName;
        };
        std::vector<Entry> entries;
        int channels = 1;
        juce::int64 length = 0;
        double sampleRate = 0.0;
        juce::int64 nameSpace = 0;
        /** Why nothing can be written (too large for WAV), or empty. */
        juce::String refusal;

        /** Frames of every file together, the measure of progress. */
        juce::int64 totalFrames() const { return length * (juce::int64) entries.size(); }
    };

    /** Control thread. trackOrder maps rows to slots while it holds ten
        entries; nameText is the optional name put before every letter. */
    static Plan makePlan (const Session& session, const std::vector<int>& trackOrder, const juce::String& nameText);

    /** A write's frames written so far, and the request that stops it: any
        thread. Every file has the plan's length, so the count says how far
        the set has gone and nothing of which track is where. */
    struct Progress
    {
        std::atomic<juce::int64> framesWritten { 0 };
        std::atomic<bool> stop { false };
    };

    /** Writes a plan as writeFiles below describes, on any thread. A stop
        fails the write, which then removes all it made. */
    static Result write (const Plan& plan, const juce::File& folder, ExportRecord* record = nullptr,
                         Progress* progress = nullptr);

    /** Writes every loaded row into folder (created when missing), never
        overwriting a file: each is written under a temporary name through
        the descriptor that created it, then takes its name atomically, the
        next numbered one when it exists (even as a dangling link), so
        exports running at once into one folder all succeed. The audio is
        rendered and written block by block; all files of one export have
        the same size, checked to fit a WAV file before anything is made.
        The first failure stops the export and removes all it made: nothing
        written, the failure in failed. trackOrder maps rows to slots while
        it holds ten entries; nameText is the optional name put before every
        letter. record, when given, holds what was made, for the caller to
        keep or take back (on a signal, or when it cannot report the set). */
    static Result writeFiles (Session& session, const std::vector<int>& trackOrder,
                              const juce::String& nameText, const juce::File& folder,
                              ExportRecord* record = nullptr);

    /** The bytes the stored names take in every file of one export: the
        longest name's chunk and an empty JUNK chunk, so that all files have
        one size and none tells its original by its length. */
    static juce::int64 storedNameSpace (const juce::StringArray& names);

    /** Why files of these settings cannot be written as WAV (too large), or
        empty when they can. */
    static juce::String sizeRefusal (int channels, juce::int64 length, double sampleRate,
                                     juce::int64 storedNameBytes);

    /** sizeRefusal for the files loaded at sampleRate, from their headers
        alone: an export that cannot fit is refused before minutes of
        decoding. Files that cannot be opened are left to the loader. */
    static juce::String sizeRefusalBeforeLoading (juce::AudioFormatManager& formatManager,
                                                  const std::vector<juce::File>& files, double sampleRate);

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
