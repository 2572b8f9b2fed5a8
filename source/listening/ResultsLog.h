#pragma once

#include "AbxRun.h"
#include "base/MonitorMode.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

/** The results file of a listening test: plain UTF-8 text, one record a line,
    readable without Quillane (the format is in README.md), closed by a
    SHA-256 over every byte before it. The checksum shows a log that was
    edited or damaged after it was written; it is not a signature, since
    anyone may compute one. Pure functions. */
namespace ResultsLog
{
inline constexpr const char* firstLine = "quillane-results 2";

struct Track
{
    char letter = 'A';
    juce::String name;
    juce::int64 bytes = 0;
    double seconds = 0.0;
    /** Lower-case hex of the SHA-256 of the bytes loaded and heard. */
    juce::String sha256;
    double lufs = 0.0;
    double matchGainDb = 0.0;
    /** The file on disk when the log was written, against the bytes heard. */
    enum class Disk
    {
        same,
        changed,
        unreadable
    };
    Disk onDisk = Disk::same;
};

struct Context
{
    juce::Time date;
    juce::String version;
    double sampleRate = 0.0;
    std::vector<Track> tracks;
    bool matchOn = false;
    double targetLufs = 0.0;
    /** Start and end in seconds, when a loop region was in force. */
    std::optional<std::pair<double, double>> loop;
    /** The ways of listening chosen during the test, in MonitorMode's
        order; none, or Stereo alone, writes no line. The splits are logged
        when a band was among them. */
    std::vector<MonitorMode::Mode> monitoring;
    MonitorMode::Splits splits;
};

struct Rating
{
    char letter = 'A';
    int score = 0;
    juce::String note;
};

/** The log of a finished run: tracks A and B of the context are the pair. */
std::string abxText (const Context& context, const AbxRun& run);

std::string ratingsText (const Context& context, const std::vector<Rating>& ratings);

/** Lower-case hex, or empty when the file cannot be read. */
juce::String sha256OfFile (const juce::File& file);

/** The p-value as the log writes it, so a check compares text with text. */
juce::String formatPValue (double pValue);

struct AudioToCheck
{
    juce::String shownName;
    juce::File file;
};

struct Verification
{
    bool intact = false;
    /** What was checked, a finding a line, in order. */
    juce::StringArray findings;
};

/** Reads the log strictly against its format (any line out of it makes
    the log "not valid", with the line's number), re-checks the checksum,
    re-computes the score, p-value and verdict from the trials and checks
    them against the planned count (or checks the ratings, every letter
    once), and matches each audio file's SHA-256 to a track of its own.
    Intact only when every check passes. The checksum shows damage and
    careless edits; someone who rewrites the file with the format in hand
    can compute a new one, which is why everything else is recomputed. */
Verification verify (const std::string& bytes, const std::vector<AudioToCheck>& audio);
} // namespace ResultsLog
