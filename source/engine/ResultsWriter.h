#pragma once

#include "engine/Session.h"
#include "listening/ResultsLog.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

/** Writes the results file of a finished listening test. Each track's
    SHA-256 is the one taken when it was loaded, of the bytes heard; the
    files as they are now are hashed again (a long track takes a while) on
    the writer's own thread, "QEL Results", never on the thread that asked,
    and the log says of each whether it changed since. The log then goes into a folder
    through a hidden temporary file put in place under a free name, so no
    half-written log is ever seen under its name and no log replaces
    another. The name (fileNameFor) is the test and the time it ended,
    nothing of the tracks. The owner polls isFinished; destroying the writer
    waits for its log to be written. */
class ResultsWriter : private juce::Thread
{
public:
    /** The log from a context whose tracks carry their hashes. */
    using MakeText = std::function<std::string (const ResultsLog::Context&)>;

    /** A track of the log: its letter and the slot that holds it. */
    using Lettered = std::pair<char, int>;

    /** The session as it is now: date, version, host rate, the given loaded
        tracks in that order (name, size, the hash taken at load, length,
        loudness, the gain heard), the match and the loop region; how the
        files on disk compare is left to the writer.
        files[i] is the file of context.tracks[i]. Control thread. */
    static ResultsLog::Context contextOf (const Session& session, const std::vector<Lettered>& tracks,
                                          std::vector<juce::File>& files);
    /** The same with every loaded track by its row letter. */
    static ResultsLog::Context contextOf (const Session& session, std::vector<juce::File>& files);

    /** "Quillane ratings 2026-12-13 08-15-30.txt" for title "Quillane
        ratings" and a test ended then. */
    static juce::String fileNameFor (const juce::String& title, juce::Time ended);

    /** Starts at once. */
    ResultsWriter (ResultsLog::Context context, std::vector<juce::File> files, MakeText makeText,
                   juce::File folder, juce::String fileName);
    ~ResultsWriter() override;

    /** Gives the complete file `whole` a name in wanted's folder: wanted, or
        the next free name after it, never replacing a file. The name it got,
        or none. Any thread. */
    static juce::File placeWithoutReplacing (const juce::File& whole, const juce::File& wanted);

    bool isFinished() const { return finished.load(); }
    /** Once finished: the log written, or none and whyNot. */
    juce::File getWritten() const;
    juce::String getWhyNot() const;

private:
    void run() override;
    void finish (const juce::File& file, const juce::String& reason);

    ResultsLog::Context context;
    const std::vector<juce::File> files;
    const MakeText makeText;
    const juce::File folder;
    const juce::String fileName;

    juce::File written;
    juce::String whyNot;
    /** Published after written and whyNot. */
    std::atomic<bool> finished { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResultsWriter)
};
