#include "ResultsLogReader.h"

#include "AbxRun.h"
#include "base/DisplayText.h"
#include "base/Utf8.h"

#include <algorithm>
#include <string_view>

namespace
{
const std::string checksumPrefix = "checksum sha256 ";
const std::string firstLinePrefix = "quillane-results ";
constexpr int mostTracks = 10;

bool isDigit (char c) { return c >= '0' && c <= '9'; }

/** A split point as the log writes it: whole Hz, no leading zero. */
std::optional<float> splitHz (std::string_view text)
{
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    int value = 0;
    for (const auto c : text)
    {
        if (! isDigit (c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return (float) value;
}

/** One line, read from left to right: each call takes what it names from
    where the last one stopped, or takes nothing and says false. */
class Words
{
public:
    explicit Words (std::string_view lineToRead) : line (lineToRead) {}

    bool literal (std::string_view text)
    {
        if (line.substr (at, text.size()) != text)
            return false;
        at += text.size();
        return true;
    }

    /** From min to max decimal digits, without a leading zero unless alone. */
    std::optional<long long> whole (size_t minDigits = 1, size_t maxDigits = 12)
    {
        size_t n = 0;
        while (at + n < line.size() && isDigit (line[at + n]) && n <= maxDigits)
            ++n;
        if (n < minDigits || n > maxDigits || (n > 1 && line[at] == '0'))
            return std::nullopt;
        long long value = 0;
        for (size_t i = 0; i < n; ++i)
            value = value * 10 + (line[at + i] - '0');
        at += n;
        return value;
    }

    /** Exactly n digits, leading zeros allowed (dates). */
    bool digits (size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            if (at + i >= line.size() || ! isDigit (line[at + i]))
                return false;
        at += n;
        return true;
    }

    /** A number as "%.*f" prints it: an optional minus, digits, a point and
        `places` digits; with `infinite`, also "inf" and "-inf" (the loudness
        of silence). */
    bool decimal (int places, bool negative, bool infinite = false)
    {
        const auto start = at;
        if (negative)
            literal ("-");
        if (infinite && literal ("inf"))
            return true;
        size_t n = 0;
        while (at + n < line.size() && isDigit (line[at + n]))
            ++n;
        if (n == 0 || n > 15 || (n > 1 && line[at] == '0'))
            return (at = start, false);
        at += n;
        if (! literal (".") || ! digits ((size_t) places))
            return (at = start, false);
        return true;
    }

    bool lowerHex (size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const auto c = at + i < line.size() ? line[at + i] : ' ';
            if (! isDigit (c) && ! (c >= 'a' && c <= 'f'))
                return false;
        }
        at += n;
        return true;
    }

    /** One capital letter from first to last; 0 when there is none. */
    char letter (char first, char last)
    {
        if (at < line.size() && line[at] >= first && line[at] <= last)
            return line[at++];
        return 0;
    }

    /** The rest of the line: a name or a note, escaped, so holding no control
        character (the file as a whole is checked for those). */
    std::string_view rest()
    {
        const auto text = line.substr (at);
        at = line.size();
        return text;
    }

    bool atEnd() const { return at == line.size(); }
    size_t position() const { return at; }
    std::string_view taken() const { return line.substr (0, at); }

private:
    std::string_view line;
    size_t at = 0;
};

/** A line as it may be quoted in a finding: escaped, and cut short. */
juce::String quoted (std::string_view line)
{
    const auto shown = DisplayText::escapeBytes (line.data(), std::min<size_t> (line.size(), 48));
    return "\"" + shown + (line.size() > 48 ? "...\"" : "\"");
}

/** A track line whose letter is from first to last; from format 2, with
    what the file on disk was when the log was written. */
bool isTrackLine (std::string_view line, int format, char first, char last, ResultsLogReader::Track& track)
{
    Words w (line);
    const auto letter = w.literal ("track ") ? w.letter (first, last) : char (0);
    if (! (letter != 0 && w.literal (" bytes=") && w.whole()
           && w.literal (" seconds=") && w.decimal (6, false) && w.literal (" sha256=")))
        return false;
    const auto hashAt = w.position();
    (void) w.lowerHex (64); // or none, when the file could not be read
    track.letter = letter;
    track.sha256 = std::string (line.substr (hashAt, w.position() - hashAt));
    if (! (w.literal (" lufs=") && w.decimal (2, true, true) && w.literal (" gain=") && w.decimal (2, true)))
        return false;
    if (format >= 2)
    {
        if (! w.literal (" disk="))
            return false;
        for (const auto* word : { "same", "changed", "unreadable" })
            if (w.literal (word))
            {
                track.disk = word;
                return w.literal (" name=");
            }
        return false;
    }
    return w.literal (" name=");
}

bool isDateLine (std::string_view line)
{
    Words w (line);
    if (! (w.literal ("date ") && w.digits (4) && w.literal ("-") && w.digits (2) && w.literal ("-") && w.digits (2)
           && w.literal ("T") && w.digits (2) && w.literal (":") && w.digits (2) && w.literal (":") && w.digits (2)
           && w.literal (".") && w.digits (3)))
        return false;
    if (w.literal ("Z"))
        return w.atEnd();
    return (w.literal ("+") || w.literal ("-")) && w.digits (2) && w.literal (":") && w.digits (2) && w.atEnd();
}

bool isPValueText (std::string_view text)
{
    // "%.10g": digits, a point, an exponent.
    if (text.empty() || text.size() > 24)
        return false;
    for (const auto c : text)
        if (! isDigit (c) && c != '.' && c != 'e' && c != '-' && c != '+')
            return false;
    return true;
}
/** The ways of listening after "monitoring ": known words, each once, in
    MonitorMode's order, never Stereo alone (that writes no line); then the
    splits, whole Hz, exactly when a band was heard. */
bool readMonitoring (std::string_view text, ResultsLogReader::Log& out)
{
    const auto space = text.find (' ');
    const auto words = text.substr (0, space);
    std::vector<MonitorMode::Mode> modes;
    size_t from = 0;
    while (from <= words.size())
    {
        const auto comma = std::min (words.find (',', from), words.size());
        const auto mode = MonitorMode::modeForKey (juce::String (std::string (words.substr (from, comma - from))));
        if (! mode || (! modes.empty() && (int) *mode <= (int) modes.back()))
            return false;
        modes.push_back (*mode);
        from = comma + 1;
    }
    if (modes.size() == 1 && modes.front() == MonitorMode::Mode::stereo)
        return false;
    const auto band = std::any_of (modes.begin(), modes.end(), MonitorMode::isBand);
    if (! band)
    {
        if (space != std::string_view::npos)
            return false;
    }
    else
    {
        const auto rest = space == std::string_view::npos ? std::string_view() : text.substr (space + 1);
        const auto comma = rest.find (',');
        if (rest.substr (0, 7) != "splits=" || comma == std::string_view::npos)
            return false;
        const auto low = splitHz (rest.substr (7, comma - 7));
        const auto high = splitHz (rest.substr (comma + 1));
        if (! low || ! high || ! MonitorMode::areValidSplits (*low, *high))
            return false;
        out.splits = MonitorMode::Splits { *low, *high };
    }
    out.monitoring = modes;
    return true;
}
} // namespace

ResultsLogReader::ResultsLogReader (const std::string& bytes)
{
    read (bytes);
}

bool ResultsLogReader::fail (size_t lineNumber, const juce::String& why)
{
    problem = "line " + juce::String ((juce::int64) lineNumber) + ": not valid: " + why;
    parsed.reset();
    return false;
}

void ResultsLogReader::read (const std::string& bytes)
{
    // The lines, each without its '\n'; the last is empty when the bytes end
    // with one.
    std::vector<std::string_view> lines;
    const std::string_view all (bytes);
    for (size_t start = 0;;)
    {
        const auto end = all.find ('\n', start);
        lines.push_back (all.substr (start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }

    int format = 0;
    {
        Words w (lines.front());
        const auto number = w.literal (firstLinePrefix) ? w.whole (1, 3) : std::nullopt;
        if (! number || ! w.atEnd() || lines.size() < 2)
        {
            problem = "no \"" + juce::String (firstLinePrefix) + juce::String (newestFormat) + "\" line";
            return;
        }
        if (*number > newestFormat || *number < 1)
        {
            problem = "format " + juce::String (*number) + ", which this version of Quillane does not know";
            return;
        }
        format = (int) *number;
    }

    size_t bodyEnd = 0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].substr (0, checksumPrefix.size()) == checksumPrefix)
        {
            checksumLine = i + 1;
            break;
        }
        bodyEnd += lines[i].size() + 1;
    }
    if (checksumLine == 0)
    {
        problem = "no checksum line";
        return;
    }
    bodyBytes = bytes.substr (0, bodyEnd);
    stated = std::string (lines[checksumLine - 1].substr (checksumPrefix.size()));

    // Whole characters and no control character but the line ends, in every
    // byte, the checksum line's own included.
    size_t lineNumber = 1;
    for (size_t i = 0; i < bytes.size();)
    {
        const auto c = (unsigned char) bytes[i];
        if (c == '\n')
        {
            ++lineNumber;
            ++i;
            continue;
        }
        if (c == '\r')
            return (void) fail (lineNumber, "a carriage return (CR): the file's lines end in LF alone");
        if (c < 0x20 || c == 0x7F)
            return (void) fail (lineNumber, "a control character");
        const auto character = Utf8::decodeCharacter (reinterpret_cast<const unsigned char*> (bytes.data()) + i,
                                                      bytes.size() - i);
        if (! character.wellFormed)
            return (void) fail (lineNumber, "bytes that are not UTF-8");
        i += character.length;
    }

    Log out;
    out.format = format;
    size_t n = 1; // the line being read, 1-based; the first is read
    auto line = [&] { return n < checksumLine ? lines[n - 1] : std::string_view(); };
    auto expect = [&] (const juce::String& what) {
        return fail (n, n < checksumLine ? "expected " + what + ", found " + quoted (line())
                                         : "expected " + what + " before the checksum line");
    };

    ++n;
    if (line() == "test abx" || line() == "test ratings")
        out.test = std::string (line().substr (5));
    else if (line().substr (0, 5) == "test ")
        return (void) fail (n, "test " + quoted (line().substr (5)) + " is neither abx nor ratings");
    else
        return (void) expect ("\"test abx\" or \"test ratings\"");
    const auto abx = out.test == "abx";

    ++n;
    if (! isDateLine (line()))
        return (void) expect ("\"date\" and the date and time in ISO 8601");
    ++n;
    if (line().substr (0, 8) != "version " || line().size() == 8)
        return (void) expect ("\"version\" and the version");
    ++n;
    {
        Words w (line());
        if (! (w.literal ("sample-rate ") && w.whole (1, 7) && w.atEnd()))
            return (void) expect ("\"sample-rate\" and the rate in Hz");
    }

    // The letters in order: an ABX run's are A and B; a rating session's
    // those of the rows that held a track, so one may be missing between
    // two. A line beyond the last track is met as the line after them.
    const auto lastLetter = abx ? 'B' : (char) ('A' + mostTracks - 1);
    for (++n; line().substr (0, 6) == "track " && (out.tracks.empty() || out.tracks.back().letter < lastLetter); ++n)
    {
        Track track;
        const auto first = out.tracks.empty() ? 'A' : (char) (out.tracks.back().letter + 1);
        if (! isTrackLine (line(), format, first, abx ? first : lastLetter, track))
            return (void) expect (abx ? "the track line of " + juce::String::charToString (first)
                                      : "a track line of a letter from " + juce::String::charToString (first) + " to "
                                            + juce::String::charToString (lastLetter));
        out.tracks.push_back (track);
    }
    if (out.tracks.size() < (abx ? 2u : 1u))
        return (void) expect ("the track line of " + juce::String::charToString ((char) ('A' + out.tracks.size())));

    {
        Words w (line());
        if (! (w.literal ("match off") || (w.literal ("match on target=") && w.decimal (2, true))) || ! w.atEnd())
            return (void) expect ("\"match off\" or \"match on target=\" and the target");
    }
    ++n;
    {
        Words w (line());
        if (! (w.literal ("loop none")
               || (w.literal ("loop start=") && w.decimal (6, false) && w.literal (" end=") && w.decimal (6, false)))
            || ! w.atEnd())
            return (void) expect ("\"loop none\" or \"loop start= end=\"");
    }
    ++n;

    // Written only when the test was heard other than in Stereo alone.
    if (format >= 2 && line().substr (0, 11) == "monitoring ")
    {
        if (! readMonitoring (line().substr (11), out))
            return (void) expect ("\"monitoring\", the ways of listening in their order, and the splits after a band");
        ++n;
    }

    if (abx)
    {
        if (format >= 2)
        {
            Words w (line());
            const auto planned = w.literal ("planned ") ? w.whole (1, 2) : std::nullopt;
            if (! planned || ! w.atEnd() || *planned < AbxRun::minTrials || *planned > AbxRun::maxTrials)
                return (void) expect ("\"planned\" and from " + juce::String (AbxRun::minTrials) + " to "
                                      + juce::String (AbxRun::maxTrials) + " trials");
            out.planned = (int) *planned;
            ++n;
        }
        for (; line().substr (0, 6) == "trial "; ++n)
        {
            Words w (line());
            const auto index = (w.literal ("trial ") ? w.whole (1, 2) : std::nullopt);
            if (! index || *index != (long long) out.trials.size() + 1)
                return (void) fail (n, "trials: not numbered 1, 2, 3 and on in order");
            const auto x = w.literal (" x=") ? w.letter ('A', 'B') : char (0);
            const auto answer = x != 0 && w.literal (" answer=") ? w.letter ('A', 'B') : char (0);
            if (answer == 0 || ! w.literal (" seconds=") || ! w.decimal (3, false) || ! w.atEnd()
                || (int) out.trials.size() >= AbxRun::maxTrials)
                return (void) expect ("\"trial\", its number, x=A or B, answer=A or B and seconds=");
            out.trials.push_back ({ x, answer });
        }
        {
            Words w (line());
            if (! (w.literal ("score ") && w.whole (1, 2) && w.literal ("/") && w.whole (1, 2) && w.atEnd()))
                return (void) expect ("\"score\" and right answers/trials");
            out.score = std::string (line().substr (6));
        }
        ++n;
        if (line().substr (0, 8) != "p-value " || ! isPValueText (line().substr (8)))
            return (void) expect ("\"p-value\" and a number");
        out.pValue = std::string (line().substr (8));
        ++n;
        if (line().substr (0, 8) != "verdict ")
            return (void) expect ("\"verdict\" and its words");
        out.verdict = std::string (line().substr (8));
        ++n;
    }
    else
    {
        // Graded letters only, each once, in order: a letter left ungraded
        // has no line.
        for (; line().substr (0, 7) == "rating "; ++n)
        {
            Words w (line());
            const auto rated = w.literal ("rating ") ? w.letter ('A', lastLetter) : char (0);
            const auto track = std::find_if (out.tracks.begin(), out.tracks.end(),
                                             [&] (const Track& t) { return t.letter == rated; });
            if (track == out.tracks.end() || (! out.ratings.empty() && rated <= out.ratings.back().letter))
                return (void) fail (n, "a rating for a letter rated already or with no track");
            const auto score = w.literal (" score=") ? w.whole (1, 3) : std::nullopt;
            if (! score || *score > 100 || ! w.literal (" note="))
                return (void) expect ("the rating of " + juce::String::charToString (rated)
                                      + ": a score from 0 to 100 and a note");
            out.ratings.push_back ({ rated, (int) *score });
        }
    }

    if (n != checksumLine)
        return (void) fail (n, "expected the checksum line, found " + quoted (line()));
    {
        Words w (lines[n - 1]);
        if (! (w.literal (checksumPrefix) && w.lowerHex (64) && w.atEnd()))
            return (void) fail (n, "the checksum line holds other than 64 lower-case hex digits");
    }
    // The bytes end with the checksum line's '\n': the split leaves one
    // empty line after it, and nothing else.
    if (lines.size() != checksumLine + 1 || ! lines.back().empty())
        return (void) fail (n + 1, lines.size() == checksumLine ? "the checksum line has no line end"
                                                                : "bytes after the checksum line");
    parsed = std::move (out);
}
