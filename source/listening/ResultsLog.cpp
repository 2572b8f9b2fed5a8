/*
 * Turns a finished or broken-off listening test into lines of text closed by a SHA-256 line, and
 * checks such a text again later. Both writers start from the same header lines, add their own,
 * and append the checksum last. The check goes the other way: ResultsLogReader parses the bytes,
 * then score, p-value and verdict are worked out again from the trials with the helpers that wrote
 * them and compared as strings. A change to a number format or a phrase here therefore also
 * changes what logs already written are compared with. No state is kept between calls.
 */
#include "ResultsLog.h"

#include "BinomialTest.h"
#include "ResultsLogReader.h"
#include "base/DisplayText.h"
#include "base/FileHash.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace
{
const std::string checksumPrefix = "checksum sha256 ";

// Fixed-point text, rounded to the given decimals: number (-14.256, 2) gives "-14.26". snprintf
// cuts a text that would overrun the buffer.
std::string number (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

std::string utf8 (const juce::String& text) { return text.toStdString(); }

// Lower case without spaces, so that two hashes can be compared with plain string equality, as
// verify does.
std::string sha256Hex (const std::string& bytes)
{
    return utf8 (juce::SHA256 (bytes.data(), bytes.size()).toHexString().removeCharacters (" ").toLowerCase());
}

// verify tests for these words: "same" gives no finding, "changed" is named, and any other word is
// reported as unreadable. A new state needs a change there too.
std::string diskWord (ResultsLog::Track::Disk disk)
{
    switch (disk)
    {
        case ResultsLog::Track::Disk::same: return "same";
        case ResultsLog::Track::Disk::changed: return "changed";
        case ResultsLog::Track::Disk::unreadable: return "unreadable";
    }
    // Reached only by a value outside the enumerators.
    return "same";
}

// The lines both kinds of log share. Version and track names are free text, so they go through
// DisplayText::escape before they join a line.
std::string header (const ResultsLog::Context& context, const char* test)
{
    std::string text = std::string (ResultsLog::firstLine) + "\n";
    text += std::string ("test ") + test + "\n";
    text += "date " + utf8 (context.date.toISO8601 (true)) + "\n";
    text += "version " + utf8 (DisplayText::escape (context.version)) + "\n";
    text += "sample-rate " + number (context.sampleRate, 0) + "\n";
    for (const auto& track : context.tracks)
        text += std::string ("track ") + track.letter + " bytes=" + std::to_string (track.bytes)
                + " seconds=" + number (track.seconds, 6) + " sha256=" + utf8 (track.sha256)
                + " lufs=" + number (track.lufs, 2) + " gain=" + number (track.matchGainDb, 2) + " disk="
                + diskWord (track.onDisk) + " name=" + utf8 (DisplayText::escape (track.name)) + "\n";
    text += context.matchOn ? "match on target=" + number (context.targetLufs, 2) + "\n" : std::string ("match off\n");
    text += context.loop ? "loop start=" + number (context.loop->first, 6) + " end=" + number (context.loop->second, 6) + "\n"
                         : std::string ("loop none\n");
    // Plain stereo listening leaves no line: an empty list and a list of stereo alone both write
    // nothing, while stereo with a second mode lists both.
    if (context.monitoring.size() > 1
        || (context.monitoring.size() == 1 && context.monitoring.front() != MonitorMode::Mode::stereo))
    {
        std::string modes;
        bool band = false;
        for (const auto mode : context.monitoring)
        {
            modes += (modes.empty() ? "" : ",") + std::string (MonitorMode::keyOf (mode));
            band = band || MonitorMode::isBand (mode);
        }
        text += "monitoring " + modes;
        // The split frequencies are written only if at least one of the modes heard is a band.
        if (band)
            text += " splits=" + number ((double) context.splits.lowHz, 0) + "," + number ((double) context.splits.highHz, 0);
        text += "\n";
    }
    return text;
}

// verify compares this phrase in full, so rewording it would make logs already written fail. With
// 16 trials, 12 correct give p = 2517/65536, about 0.038, and count as told apart; 11 give about
// 0.105 and do not.
std::string verdictOf (int correct, int trials)
{
    return BinomialTest::isSignificant (correct, trials) ? std::string ("told apart (p < 0.05)") : std::string ("not told apart (p >= 0.05)");
}

// The hash covers every byte before the checksum line, the last newline included. This has to be
// the last step: a line added afterwards would not be covered.
std::string closed (std::string text) { return text + checksumPrefix + sha256Hex (text) + "\n"; }

} // namespace

namespace ResultsLog
{
// An unfinished run can be written too. The planned count is what shows it: 5 answers of 16
// planned give a score out of 5, and verify then reports the run as cut short.
std::string abxText (const Context& context, const AbxRun& run)
{
    auto text = header (context, "abx");
    text += "planned " + std::to_string (run.numTrials()) + "\n";
    int index = 0;
    for (const auto& trial : run.answeredTrials())
        text += "trial " + std::to_string (++index) + " x=" + AbxRun::letterOf (trial.x) + " answer="
                + AbxRun::letterOf (trial.answer) + " seconds=" + number (trial.seconds, 3) + "\n";
    const auto correct = run.correctCount();
    const auto trials = (int) run.answeredTrials().size();
    const auto p = BinomialTest::oneSidedPValue (correct, trials);
    text += "score " + std::to_string (correct) + "/" + std::to_string (trials) + "\n";
    text += "p-value " + utf8 (formatPValue (p)) + "\n";
    text += "verdict " + verdictOf (correct, trials) + "\n";
    return closed (text);
}

std::string ratingsText (const Context& context, const std::vector<Rating>& ratings)
{
    auto text = header (context, "ratings");
    for (const auto& rating : ratings)
        text += std::string ("rating ") + rating.letter + " score=" + std::to_string (rating.score)
                + " note=" + utf8 (DisplayText::escape (rating.note)) + "\n";
    return closed (text);
}

juce::String sha256OfFile (const juce::File& file) { return FileHash::sha256Of (file); }

// Ten significant digits, with an exponent for very small values: 12 of 16 gives "0.03840637207".
// The log and verify must both use this function, since the p-values are compared as text.
juce::String formatPValue (double pValue)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.10g", pValue);
    return text;
}

// Collects findings as it goes; one call of fail is enough to make the log not intact, and plain
// findings leave it so. Each return goes through finish, which puts the overall result last.
Verification verify (const std::string& bytes, const std::vector<AudioToCheck>& audio)
{
    Verification result;
    bool intact = true;
    auto fail = [&] (const juce::String& finding) {
        result.findings.add (finding);
        intact = false;
    };
    auto finish = [&] {
        result.intact = intact;
        result.findings.add (intact ? "intact" : "NOT intact");
        return result;
    };

    const ResultsLogReader reader (bytes);
    if (! reader.isResultsFile())
    {
        fail ("not a Quillane results file (" + reader.whyNot() + ")");
        return finish();
    }
    // A mismatch does not end the check, so the findings can also say which later part disagrees.
    if (reader.statedChecksum() == sha256Hex (reader.body()))
        result.findings.add ("checksum: matches");
    else
        fail ("checksum: does not match: the log was damaged or changed after it was written");

    // Nothing the log says counts unless every line is one the format defines.
    if (! reader.log())
    {
        fail (reader.whyNot());
        return finish();
    }
    const auto& log = *reader.log();
    if (log.format < ResultsLogReader::newestFormat && log.test == "abx")
        result.findings.add ("format " + juce::String (log.format)
                             + " (an earlier version's): the number of trials planned is not in it");

    // Only reported: a file that differed on disk does not count against the log.
    for (const auto& track : log.tracks)
        if (track.disk != "same")
            result.findings.add ("track " + juce::String::charToString (track.letter) + ": the file on disk was "
                                 + (track.disk == "changed" ? "changed" : "unreadable")
                                 + " when the log was written; its SHA-256 is of the bytes heard");

    if (! log.monitoring.empty())
    {
        juce::StringArray heard;
        for (const auto mode : log.monitoring)
            heard.add (MonitorMode::labelOf (mode));
        result.findings.add ("monitoring: heard as " + heard.joinIntoString (", ")
                             + (log.splits ? " (splits at " + juce::String ((int) log.splits->lowHz) + " Hz and "
                                                 + juce::String ((int) log.splits->highHz) + " Hz)"
                                           : juce::String()));
    }

    if (log.test == "abx")
    {
        int correct = 0;
        for (const auto& trial : log.trials)
            correct += trial.x == trial.answer ? 1 : 0;
        const auto trials = (int) log.trials.size();
        // Without a planned count the answered trials stand in for it, so neither of the first two
        // tests below can fail; the minimum still applies.
        const auto planned = log.planned.value_or (trials);
        const auto recomputed = std::to_string (correct) + "/" + std::to_string (trials);
        const auto p = formatPValue (BinomialTest::oneSidedPValue (correct, trials));
        // Only the first disagreement is reported. The counts come first because score, p-value
        // and verdict all follow from them.
        if (trials < planned)
            fail ("trials: cut short after " + juce::String (trials) + " of " + juce::String (planned) + ": no verdict");
        else if (trials > planned)
            fail ("trials: " + juce::String (trials) + ", more than the " + juce::String (planned) + " planned");
        else if (trials < AbxRun::minTrials)
            fail ("trials: " + juce::String (trials) + ", fewer than a run has");
        else if (log.score != recomputed)
            fail ("score: the log says " + juce::String (log.score) + ", the trials give " + recomputed);
        else if (juce::String (log.pValue) != p)
            fail ("p-value: the log says " + juce::String (log.pValue) + ", the trials give " + p);
        else if (log.verdict != verdictOf (correct, trials))
            fail ("verdict: the log says " + DisplayText::escape (juce::String (log.verdict)) + ", the trials give "
                  + juce::String (verdictOf (correct, trials)));
        else
            result.findings.add ("trials: " + juce::String (recomputed) + " correct, p-value " + p
                                 + " (recomputed): " + juce::String (verdictOf (correct, trials)));
    }
    else
        result.findings.add ("ratings: " + juce::String ((int) log.ratings.size()) + " letters rated");

    // Each file given stands for a letter of its own: the same file twice
    // matches two letters only where the log says they held the same bytes.
    std::vector<bool> taken (log.tracks.size(), false);
    for (const auto& item : audio)
    {
        const auto hash = utf8 (sha256OfFile (item.file));
        // Caught before the matching, so an empty hash is never compared with a track's. The
        // remaining files are still checked.
        if (hash.empty())
        {
            fail (item.shownName + ": cannot be read");
            continue;
        }
        std::optional<size_t> same, free;
        // Stops at the first matching letter not yet taken. If A and B hold the same bytes, the
        // first such file takes A, the second passes over A and takes B, and a third finds both
        // taken and fails, naming B.
        for (size_t i = 0; i < log.tracks.size() && ! free; ++i)
            if (log.tracks[i].sha256 == hash)
                (taken[i] ? same : free) = i;
        // A free letter wins over a taken one. Tracks for which no file was given are not
        // mentioned.
        if (free)
        {
            taken[*free] = true;
            result.findings.add (item.shownName + ": same as track " + juce::String::charToString (log.tracks[*free].letter));
        }
        else if (same)
            fail (item.shownName + ": track " + juce::String::charToString (log.tracks[*same].letter)
                  + "'s file again: each file given must be a different track's");
        else
            fail (item.shownName + ": matches no track of the log");
    }
    return finish();
}
} // namespace ResultsLog
