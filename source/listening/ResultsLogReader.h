#pragma once

#include "base/MonitorMode.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

/** A results file read against its format, strictly: every line one the
    format defines, each single line once and in its place, nothing after the
    checksum line, no carriage return, control character or invalid UTF-8.
    Only the lines a check needs are kept. Pure. */
class ResultsLogReader
{
public:
    struct Track
    {
        char letter = 'A';
        /** Lower-case hex; empty when the file could not be read for it. */
        std::string sha256;
        /** "same", "changed" or "unreadable"; "same" in format 1, which
            did not say. */
        std::string disk = "same";
    };

    struct Trial
    {
        char x = 'A';
        char answer = 'A';
    };

    struct Rating
    {
        char letter = 'A';
        int score = 0;
    };

    struct Log
    {
        /** The first line's number: 1 (before the planned count was logged) or 2. */
        int format = 0;
        /** "abx" or "ratings". */
        std::string test;
        std::vector<Track> tracks;
        /** The trials an ABX run was to have; absent in format 1. */
        std::optional<int> planned;
        std::vector<Trial> trials;
        /** As written after "score ", "p-value " and "verdict ". */
        std::string score, pValue, verdict;
        std::vector<Rating> ratings;
        /** The ways of listening chosen, when other than Stereo alone, and
            the splits when a band was among them. */
        std::vector<MonitorMode::Mode> monitoring;
        std::optional<MonitorMode::Splits> splits;
    };

    /** The newest format, the one written. */
    static constexpr int newestFormat = 2;

    /** The bytes as a results file. */
    explicit ResultsLogReader (const std::string& bytes);

    /** False when the bytes do not start as a results file or have no
        checksum line; whyNot says which. */
    bool isResultsFile() const { return checksumLine > 0; }
    /** Every byte before the checksum line, and the checksum it states. */
    const std::string& body() const { return bodyBytes; }
    const std::string& statedChecksum() const { return stated; }
    /** The log when every line is valid, else nothing and whyNot. */
    const std::optional<Log>& log() const { return parsed; }
    /** "line N: ..." for a line out of the format, or why the bytes are not
        a results file. */
    const juce::String& whyNot() const { return problem; }

private:
    void read (const std::string& bytes);
    bool fail (size_t lineNumber, const juce::String& why);

    size_t checksumLine = 0; // 1-based; 0 when none
    std::string bodyBytes, stated;
    std::optional<Log> parsed;
    juce::String problem;
};
