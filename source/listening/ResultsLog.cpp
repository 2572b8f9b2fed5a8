#include "ResultsLog.h"

#include "BinomialTest.h"
#include "base/DisplayText.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace
{
const std::string checksumPrefix = "checksum sha256 ";

std::string number (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

std::string utf8 (const juce::String& text) { return text.toStdString(); }

std::string sha256Hex (const std::string& bytes)
{
    return utf8 (juce::SHA256 (bytes.data(), bytes.size()).toHexString().removeCharacters (" ").toLowerCase());
}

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
                + " lufs=" + number (track.lufs, 2) + " gain=" + number (track.matchGainDb, 2)
                + " name=" + utf8 (DisplayText::escape (track.name)) + "\n";
    text += context.matchOn ? "match on target=" + number (context.targetLufs, 2) + "\n" : std::string ("match off\n");
    text += context.loop ? "loop start=" + number (context.loop->first, 6) + " end=" + number (context.loop->second, 6) + "\n"
                         : std::string ("loop none\n");
    return text;
}

std::string closed (std::string text) { return text + checksumPrefix + sha256Hex (text) + "\n"; }

/** The value of key=value among a line's words; name= and note= take the
    rest of the line, since they come last and may hold spaces. */
std::optional<std::string> field (const std::string& line, const std::string& key)
{
    const auto wanted = " " + key + "=";
    const auto at = line.find (wanted);
    if (at == std::string::npos)
        return std::nullopt;
    const auto start = at + wanted.size();
    if (key == "name" || key == "note")
        return line.substr (start);
    return line.substr (start, line.find (' ', start) - start);
}

bool startsWith (const std::string& line, const std::string& prefix) { return line.compare (0, prefix.size(), prefix) == 0; }

std::optional<int> wholeNumber (const std::string& text)
{
    if (text.empty() || text.size() > 4 || text.find_first_not_of ("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi (text);
}
} // namespace

namespace ResultsLog
{
std::string abxText (const Context& context, const AbxRun& run)
{
    auto text = header (context, "abx");
    int index = 0;
    for (const auto& trial : run.answeredTrials())
        text += "trial " + std::to_string (++index) + " x=" + AbxRun::letterOf (trial.x) + " answer="
                + AbxRun::letterOf (trial.answer) + " seconds=" + number (trial.seconds, 3) + "\n";
    const auto correct = run.correctCount();
    const auto trials = (int) run.answeredTrials().size();
    const auto p = BinomialTest::oneSidedPValue (correct, trials);
    text += "score " + std::to_string (correct) + "/" + std::to_string (trials) + "\n";
    text += "p-value " + utf8 (formatPValue (p)) + "\n";
    text += BinomialTest::isSignificant (correct, trials) ? "verdict told apart (p < 0.05)\n"
                                                          : "verdict not told apart (p >= 0.05)\n";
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

juce::String sha256OfFile (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return {};
    // Streamed: the hash of a long track needs no copy of it in memory. The
    // hash reads a block at a time; buffered, that is not a system call each.
    juce::BufferedInputStream buffered (stream, 1 << 20);
    return juce::SHA256 (buffered).toHexString().removeCharacters (" ").toLowerCase();
}

juce::String formatPValue (double pValue)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.10g", pValue);
    return text;
}

Verification verify (const std::string& bytes, const std::vector<AudioToCheck>& audio)
{
    Verification result;
    bool intact = true;
    auto fail = [&] (const juce::String& finding) {
        result.findings.add (finding);
        intact = false;
    };

    const auto checksumAt = bytes.rfind ("\n" + checksumPrefix);
    if (! startsWith (bytes, std::string (firstLine) + "\n") || checksumAt == std::string::npos)
    {
        fail ("not a Quillane results file (no \"" + juce::String (firstLine) + "\" line or no checksum line)");
        return result;
    }
    const auto body = bytes.substr (0, checksumAt + 1);
    auto stated = bytes.substr (checksumAt + 1 + checksumPrefix.size());
    while (! stated.empty() && (stated.back() == '\n' || stated.back() == '\r'))
        stated.pop_back();
    if (stated == sha256Hex (body))
        result.findings.add ("checksum: matches");
    else
        fail ("checksum: does not match: the log was changed after it was written");

    std::vector<std::string> lines;
    for (size_t start = 0; start < body.size();)
    {
        const auto end = body.find ('\n', start);
        lines.push_back (body.substr (start, end - start));
        start = end + 1;
    }

    std::string test;
    std::map<char, std::string> hashes;
    int trials = 0, correct = 0;
    bool trialsInOrder = true;
    std::optional<std::string> score, pValue;
    int ratings = 0;
    for (const auto& line : lines)
    {
        if (startsWith (line, "test "))
            test = line.substr (5);
        else if (startsWith (line, "track ") && line.size() > 6)
            hashes[line[6]] = field (line, "sha256").value_or ("");
        else if (startsWith (line, "trial "))
        {
            const auto numberEnd = line.find (' ', 6);
            const auto x = field (line, "x"), answer = field (line, "answer");
            const auto index = wholeNumber (line.substr (6, numberEnd == std::string::npos ? std::string::npos : numberEnd - 6));
            const auto valid = [] (const std::optional<std::string>& v) { return v && (*v == "A" || *v == "B"); };
            if (! index || *index != trials + 1 || ! valid (x) || ! valid (answer))
                trialsInOrder = false;
            ++trials;
            correct += (x && answer && *x == *answer) ? 1 : 0;
        }
        else if (startsWith (line, "score "))
            score = line.substr (6);
        else if (startsWith (line, "p-value "))
            pValue = line.substr (8);
        else if (startsWith (line, "rating "))
        {
            const auto value = wholeNumber (field (line, "score").value_or (""));
            if (! value || *value > 100)
                fail ("rating: \"" + DisplayText::escape (juce::String (line)) + "\" has no score from 0 to 100");
            ++ratings;
        }
    }

    if (test == "abx")
    {
        const auto recomputed = std::to_string (correct) + "/" + std::to_string (trials);
        if (! trialsInOrder || trials == 0 || trials > BinomialTest::maxTrials)
            fail ("trials: not numbered 1 to " + juce::String (trials) + " with x and answer A or B");
        else if (! score || *score != recomputed)
            fail ("score: the log says " + juce::String (score.value_or ("nothing")) + ", the trials give " + recomputed);
        else
        {
            const auto p = formatPValue (BinomialTest::oneSidedPValue (correct, trials));
            if (pValue && juce::String (*pValue) == p)
                result.findings.add ("trials: " + juce::String (recomputed) + " correct, p-value " + p + " (recomputed)");
            else
                fail ("p-value: the log says " + juce::String (pValue.value_or ("nothing")) + ", the trials give " + p);
        }
    }
    else if (test == "ratings")
        result.findings.add ("ratings: " + juce::String (ratings) + " letters rated");
    else
        fail ("test: \"" + DisplayText::escape (juce::String (test)) + "\" is neither abx nor ratings");

    for (const auto& item : audio)
    {
        const auto hash = utf8 (sha256OfFile (item.file));
        if (hash.empty())
        {
            fail (item.shownName + ": cannot be read");
            continue;
        }
        auto match = std::find_if (hashes.begin(), hashes.end(), [&] (const auto& entry) { return entry.second == hash; });
        if (match != hashes.end())
            result.findings.add (item.shownName + ": same as track " + juce::String::charToString (match->first));
        else
            fail (item.shownName + ": matches no track of the log");
    }

    result.intact = intact;
    result.findings.add (intact ? "intact" : "NOT intact");
    return result;
}
} // namespace ResultsLog
