/*
 * Has ResultsLog write ABX and ratings logs, then checks what ResultsLog::verify makes of them,
 * untouched and edited. A Fixture supplies two audio files and the context, abxText or ratingsText
 * turns these into text, and verify returns an intact flag with findings that the tests search for
 * phrases. Tests that edit the part under the checksum pass the text through reclosed, so that the
 * checksum agrees again and the refusal has to come from the content. Tests of the checksum itself
 * leave it alone. The context is read when a log is written, so a test changes it before calling
 * abxLog or ratingsText.
 */
#include "listening/ResultsLog.h"

#include "AudioFixtures.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace
{
// Two short audio files on disk and a context describing them. Each test builds its own, so one
// that alters a file or the context does not disturb the others.
struct Fixture
{
    // Must stay declared before a and b: members are initialised in declaration order, and both
    // paths are made from this folder.
    fixtures::TempFolder temp;
    // The spaces in the names are part of the test: the name field has to hold "mix a.wav" whole,
    // up to the end of its line.
    juce::File a = temp.file ("mix a.wav"), b = temp.file ("mix b.wav");
    ResultsLog::Context context;

    Fixture()
    {
        // The files must be written before the loop below asks for their sizes and hashes. The
        // amplitudes, 0.5 and 0.4, differ so that the bytes and hashes do too; with equal hashes a
        // file could match either track. 4800 frames at 48000 Hz last 0.1 s, the length entered
        // for each track.
        fixtures::writeAudioFile (a, fixtures::makeSine (2, 4800, 48000.0, 440.0, 0.5), 48000.0);
        fixtures::writeAudioFile (b, fixtures::makeSine (2, 4800, 48000.0, 440.0, 0.4), 48000.0);
        // juce::Time counts months from 0, so 11 is December.
        context.date = juce::Time (2026, 11, 13, 5, 40);
        context.version = "1.0.0";
        context.sampleRate = 48000.0;
        context.matchOn = true;
        context.targetLufs = -14.0;
        context.loop = std::make_pair (1.5, 11.5);
        for (auto [letter, file] : { std::pair { 'A', a }, std::pair { 'B', b } })
            context.tracks.push_back ({ letter, file.getFileName(), file.getSize(), 0.1,
                                        ResultsLog::sha256OfFile (file), -14.2, letter == 'A' ? -1.5 : 0.0 });
    }

    /** A finished run of 16 answered right on the first `correct` trials. */
    std::string abxLog (int correct = 12) const
    {
        // The fixed seed gives the same X sequence on each call, so two logs from an unchanged
        // context are equal text and can be compared whole.
        AbxRun run (16, ShuffleRandom (7));
        for (int i = 0; ! run.isFinished(); ++i)
        {
            // X has to be read before answer(), which moves the run on to the next trial.
            const auto x = run.currentX();
            // With correct = 9, trials 1 to 9 (i = 0 to 8) are right and trials 10 to 16 are
            // wrong. The seconds grow by 2 a trial, from 0 at trial 1 to 30 at trial 16, so no two
            // trials share a time.
            run.answer (i < correct ? x : (x == AbxRun::Choice::a ? AbxRun::Choice::b : AbxRun::Choice::a), 2.0 * i);
        }
        return ResultsLog::abxText (context, run);
    }

    // The labels "a" and "b" come back as the start of the findings about each file. The entries
    // name files, not their contents, so a file altered after the log was written is checked as it
    // now stands.
    std::vector<ResultsLog::AudioToCheck> audio() const { return { { "a", a }, { "b", b } }; }
};

// True when one finding contains the text. This is a substring match, so "told apart" would also
// be found in "not told apart"; a test that tells the two verdicts apart has to look for the
// longer phrase.
bool says (const ResultsLog::Verification& v, const juce::String& text)
{
    for (const auto& finding : v.findings)
        if (finding.contains (text))
            return true;
    return false;
}

/** The log with its checksum line computed anew: an edit made by someone
    who knows the format. */
std::string reclosed (const std::string& log)
{
    // The last occurrence is taken, so the same words earlier in the log, in a note for instance,
    // do not cut the body short. The digest covers the bytes before this point, including the line
    // end of the line above. The old digest is dropped, so callers may pass a placeholder such as
    // "checksum sha256 0".
    const auto at = log.rfind ("checksum sha256 ");
    const auto body = log.substr (0, at);
    return body + "checksum sha256 "
           + juce::SHA256 (body.data(), body.size()).toHexString().removeCharacters (" ").toStdString() + "\n";
}
/** The log's lines, each with its '\n'. */
std::vector<std::string> linesOf (const std::string& log)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < log.size();)
    {
        // When the last line has no '\n', find gives npos and the minimum falls back to the last
        // byte: "ab\nc" splits into "ab\n" and "c". An empty log never reaches this line, so
        // size() - 1 cannot wrap. No byte is lost, so joined() restores the text exactly.
        const auto end = std::min (log.find ('\n', start), log.size() - 1);
        lines.push_back (log.substr (start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line;
    return text;
}

/** The log without its checksum line. */
std::string bodyOf (const std::string& log) { return log.substr (0, log.rfind ("checksum sha256 ")); }
} // namespace

TEST (ResultsLog, AFinishedAbxRunIsWrittenLineByLineAndVerifiesWithItsFiles)
{
    Fixture f;
    const auto log = f.abxLog (12);
    // The p-value is the chance of at least 12 right out of 16 by guessing: (1820 + 560 + 120 + 16
    // + 1) / 65536 = 2517 / 65536 = 0.03840637207. That is below 0.05, hence the verdict. The
    // leading space before name= checks that it is a field of its own, with the name running to
    // the line end.
    for (const auto* line : { "quillane-results 2\n", "test abx\n", "planned 16\n", "sample-rate 48000\n", "match on target=-14.00\n",
                              "loop start=1.500000 end=11.500000\n", "score 12/16\n", "p-value 0.03840637207\n",
                              "verdict told apart (p < 0.05)\n", " name=mix a.wav\n" })
        EXPECT_NE (log.find (line), std::string::npos) << line << "\n" << log;
    // Five header lines, two tracks, match and loop, the trials, score, p-value, verdict, checksum.
    EXPECT_EQ (std::count (log.begin(), log.end(), '\n'), 5 + 2 + 2 + 1 + 16 + 3 + 1);

    const auto v = ResultsLog::verify (log, f.audio());
    EXPECT_TRUE (v.intact) << v.findings.joinIntoString ("\n");
    EXPECT_TRUE (says (v, "a: same as track A"));
    EXPECT_TRUE (says (v, "b: same as track B"));
    EXPECT_TRUE (says (v, "12/16 correct, p-value 0.03840637207"));
    EXPECT_FALSE (says (v, "not told apart"));
}

TEST (ResultsLog, AnyChangedByteOfTheLogIsDetected)
{
    Fixture f;
    const auto log = f.abxLog (9);
    // Without this the loop would prove nothing, as a log that fails untouched would fail for each
    // changed byte too. An empty list of audio files is allowed: the log is then judged by itself.
    ASSERT_TRUE (ResultsLog::verify (log, {}).intact);
    // Every byte in turn, each flipped in its lowest bit: answers, times,
    // names, the score, the p-value, the checksum itself.
    for (size_t i = 0; i < log.size(); ++i)
    {
        auto changed = log;
        changed[i] = (char) (changed[i] ^ 1);
        EXPECT_FALSE (ResultsLog::verify (changed, {}).intact) << "byte " << i << " of " << log.size();
    }
}

TEST (ResultsLog, AScoreOrPValueEditedWithAFreshChecksumIsCaughtByRecomputing)
{
    Fixture f;
    const auto log = f.abxLog (9);
    struct Case
    {
        const char* from;
        const char* to;
        const char* finding;
    };
    // Each edit changes one thing, so the finding can be tied to it. The true p-value for 9 of 16
    // is 26333 / 65536 = 0.4018096924; the one put in its place belongs to 13 of 16, 697 / 65536.
    // Renumbering trial 3 gives two trials numbered 4.
    const Case cases[] = {
        { "score 9/16", "score 13/16", "score: the log says 13/16, the trials give 9/16" },
        { "p-value 0.4018096924", "p-value 0.01063537598", "p-value: the log says 0.01063537598" },
        { "trial 3 ", "trial 4 ", "trials: not numbered" },
        { "test abx", "test abc", "neither abx nor ratings" },
    };
    for (const auto& c : cases)
    {
        auto edited = log;
        const auto at = edited.find (c.from);
        ASSERT_NE (at, std::string::npos) << c.from << "\n" << log;
        edited.replace (at, std::strlen (c.from), c.to);
        // The checksum is expected to match even though the log is refused, which shows that
        // verify reports on the checksum and the content separately.
        const auto v = ResultsLog::verify (reclosed (edited), {});
        EXPECT_FALSE (v.intact) << c.from;
        EXPECT_TRUE (says (v, "checksum: matches")) << c.from;
        EXPECT_TRUE (says (v, c.finding)) << v.findings.joinIntoString ("\n");
    }
}

TEST (ResultsLog, AnAudioFileChangedByOneByteMatchesNoTrack)
{
    Fixture f;
    const auto log = f.abxLog();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (f.b.loadFileAsData (bytes));
    // Flipping one bit of the last byte keeps the file's size, so a comparison of sizes would miss
    // it and the hash has to tell. The log holds the hash the fixture took before the change.
    static_cast<char*> (bytes.getData())[bytes.getSize() - 1] ^= 1;
    ASSERT_TRUE (f.b.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto v = ResultsLog::verify (log, f.audio());
    EXPECT_FALSE (v.intact);
    EXPECT_TRUE (says (v, "a: same as track A"));
    EXPECT_TRUE (says (v, "b: matches no track of the log"));
    EXPECT_FALSE (ResultsLog::verify (log, { { "gone", f.temp.file ("missing.wav") } }).intact);
}

TEST (ResultsLog, RatingsAreWrittenWithTheirNotesAndChecked)
{
    Fixture f;
    // The tab in the note must reach the log as a backslash and a t, so that the note stays on one
    // line and can be read back.
    const auto log = ResultsLog::ratingsText (f.context, { { 'A', 87, "wider\tsnare" }, { 'B', 40, "" } });
    EXPECT_NE (log.find ("rating A score=87 note=wider\\tsnare\n"), std::string::npos) << log;
    const auto v = ResultsLog::verify (log, f.audio());
    EXPECT_TRUE (v.intact) << v.findings.joinIntoString ("\n");
    EXPECT_TRUE (says (v, "ratings: 2 letters rated"));

    auto edited = log;
    // 187 is off the scale of 0 to 100. The checksum is renewed, so the range check has to refuse
    // it.
    edited.replace (edited.find ("score=87"), 8, "score=187");
    EXPECT_FALSE (ResultsLog::verify (reclosed (edited), {}).intact);
}

TEST (ResultsLog, WhatIsNotAResultsFileIsRefused)
{
    // The third text starts with a known format line but has no checksum line, and the last is a
    // checksum line with nothing above it. The zero bytes need the explicit length 3, because a
    // string built from the pointer alone would stop at the first of them.
    for (const auto& text : { std::string(), std::string ("hello\n"), std::string ("quillane-results 1\ntest abx\n"),
                                    std::string ("\0\0\0", 3), std::string ("checksum sha256 00\n") })
    {
        const auto v = ResultsLog::verify (text, {});
        EXPECT_FALSE (v.intact);
        EXPECT_TRUE (says (v, "not a Quillane results file")) << v.findings.joinIntoString ("\n");
    }
}

// Logs edited by someone with the format in hand, the checksum computed
// anew: each is refused by what it gets wrong, with the line where it can.
TEST (ResultsLog, ForgedLogsWithAFreshChecksumAreNotValid)
{
    Fixture f;
    const auto log = f.abxLog (9); // 9/16, p = 0.4018096924, not told apart
    const auto ratings = ResultsLog::ratingsText (f.context, { { 'A', 87, "wider" }, { 'B', 40, "" } });
    // Replaces the first occurrence only. When the text to replace is missing it records a failure
    // and returns the log unchanged, since replace() at npos would throw and end the test before
    // the other cases ran.
    auto edit = [] (std::string text, const std::string& from, const std::string& to) {
        const auto at = text.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace (at, from.size(), to);
    };
    // Marks where the trials end, so that the case removing the last trial can cut from "trial 16
    // " up to the score line.
    const auto trialsEnd = log.find ("score 9/16");
    struct Case
    {
        const char* what;
        std::string text;
        const char* finding;
    };
    const Case cases[] = {
        { "a better score block above the real one",
          reclosed (edit (log, "score 9/16\n", "score 16/16\np-value 1.525878906e-05\nverdict told apart (p < 0.05)\nscore 9/16\n")),
          "line 30: not valid: expected the checksum line, found \"score 9/16\"" },
        { "a trial spelled with a Cyrillic a", reclosed (edit (log, "trial 16 ", "tri\xd0\xb0l 16 ")),
          "line 26: not valid: expected \"score\"" },
        { "a \"test ratings\" line added", reclosed (edit (log, "test abx\n", "test abx\ntest ratings\n")),
          "line 3: not valid: expected \"date\"" },
        { "CRLF on the checksum line", std::string (log).insert (log.size() - 1, "\r"),
          "line 30: not valid: a carriage return" },
        { "bytes after the checksum line", log + "score 16/16\n", "line 31: not valid: bytes after the checksum line" },
        { "no line end after the checksum", log.substr (0, log.size() - 1), "the checksum line has no line end" },
        { "a name that is not UTF-8", reclosed (edit (log, "name=mix a.wav", "name=mix \xff.wav")),
          "line 6: not valid: bytes that are not UTF-8" },
        { "the verdict turned", reclosed (edit (log, "verdict not told apart (p >= 0.05)", "verdict told apart (p < 0.05)")),
          "verdict: the log says told apart (p < 0.05), the trials give not told apart" },
        { "the last trial removed and the score with it",
          reclosed (edit (edit (log, log.substr (log.find ("trial 16 "), trialsEnd - log.find ("trial 16 ")), ""), "score 9/16", "score 9/15")),
          "trials: cut short after 15 of 16: no verdict" },
        { "more trials planned than a run has", reclosed (edit (log, "planned 16", "planned 65")),
          "line 10: not valid: expected \"planned\"" },
        { "a track line repeated", reclosed (edit (log, "match on", log.substr (log.find ("track B"), log.find ("match on") - log.find ("track B")) + "match on")),
          "line 8: not valid: expected \"match off\" or" },
        { "a rating repeated", reclosed (edit (ratings, "rating B score=40", "rating A score=87 note=wider\nrating B score=40")),
          "line 11: not valid: a rating for a letter rated already or with no track" },
        { "a rating of a letter with no track", reclosed (edit (ratings, "rating B score=40 note=\n", "rating B score=40 note=\nrating C score=1 note=\n")),
          "line 12: not valid: a rating for a letter rated already or with no track" },
        { "ratings out of letter order", reclosed (edit (ratings, "rating A score=87 note=wider\nrating B score=40 note=\n",
                                                          "rating B score=40 note=\nrating A score=87 note=wider\n")),
          "line 11: not valid: a rating for a letter rated already or with no track" },
        { "a grade above 100", reclosed (edit (ratings, "score=40", "score=101")),
          "line 11: not valid: expected the rating of B: a score from 0 to 100" },
        { "tracks out of letter order", reclosed (edit (edit (ratings, "track A ", "track C "), "track B ", "track A ")),
          "line 7: not valid: expected a track line of a letter from D to J" },
        { "a newer format", reclosed (edit (log, "quillane-results 2", "quillane-results 3")),
          "not a Quillane results file (format 3, which this version of Quillane does not know)" },
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, each naming itself
    // through what.
    for (const auto& c : cases)
    {
        const auto v = ResultsLog::verify (c.text, {});
        EXPECT_FALSE (v.intact) << c.what;
        EXPECT_TRUE (says (v, c.finding)) << c.what << ":\n" << v.findings.joinIntoString ("\n");
    }
}

// The strictness as a property: any line removed, repeated, moved or taken
// from the other kind of log, the checksum computed anew, leaves a log that
// is not intact. (Before, one in six such logs passed.)
TEST (ResultsLog, NoLineCanBeDroppedRepeatedOrMovedUnseen)
{
    Fixture f;
    const auto lines = linesOf (bodyOf (f.abxLog (10)));
    // Made from the same context, so its date, track, match and loop lines are the ABX log's own.
    // Inserting one of those is a repeat; inserting the test line or a rating brings in something
    // foreign.
    const auto ratingLines = linesOf (bodyOf (ResultsLog::ratingsText (f.context, { { 'A', 87, "" }, { 'B', 40, "" } })));
    // A fixed seed makes a failure repeatable with the same standard library. Another library's
    // uniform_int_distribution may draw other mutations from it.
    std::mt19937 dice (20261214);
    auto pick = [&] (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (dice); };
    for (int i = 0; i < 3000; ++i)
    {
        auto mutated = lines;
        // The four kinds take turns, 750 of each: drop a line, repeat one, swap two, insert one
        // from the ratings log. The insertions draw from size() + 1 places so that the end is
        // among them.
        switch (i % 4)
        {
            case 0: mutated.erase (mutated.begin() + (long) pick (mutated.size())); break;
            case 1: { const auto at = pick (mutated.size()); mutated.insert (mutated.begin() + (long) pick (mutated.size() + 1), lines[at]); break; }
            case 2: std::swap (mutated[pick (mutated.size())], mutated[pick (mutated.size())]); break;
            default: mutated.insert (mutated.begin() + (long) pick (mutated.size() + 1), ratingLines[pick (ratingLines.size())]); break;
        }
        // Only a swap can get here, when it draws the same place twice; the other kinds change the
        // number of lines. The log is then still valid and must not be expected to fail.
        if (mutated == lines)
            continue;
        const auto text = reclosed (joined (mutated) + "checksum sha256 0\n");
        const auto v = ResultsLog::verify (text, {});
        ASSERT_FALSE (v.intact) << "mutation " << i << ":\n" << text;
    }
}

// A log written before the planned count was logged still reads, and says
// what it lacks.
TEST (ResultsLog, AFormatOneLogStillVerifies)
{
    Fixture f;
    // Turns a format 2 log into a format 1 log by undoing the differences: the number in the first
    // line, the planned line, and the disk field of both track lines. It stays without a checksum
    // line, so each use below adds a placeholder for reclosed to replace.
    auto log = bodyOf (f.abxLog());
    log.replace (0, std::strlen ("quillane-results 2"), "quillane-results 1");
    log.erase (log.find ("planned 16\n"), std::strlen ("planned 16\n"));
    for (auto at = log.find (" disk=same"); at != std::string::npos; at = log.find (" disk=same"))
        log.erase (at, std::strlen (" disk=same"));
    const auto v = ResultsLog::verify (reclosed (log + "checksum sha256 0\n"), f.audio());
    EXPECT_TRUE (v.intact) << v.findings.joinIntoString ("\n");
    EXPECT_TRUE (says (v, "format 1 (an earlier version's): the number of trials planned is not in it"));

    // A format 2 track line must say what the file on disk was; format 1's may not.
    auto withDisk = log;
    // Replaces the single space before name= with " disk=same ", which rebuilds track A's format 2
    // line under a format 1 header.
    withDisk.replace (withDisk.find (" name=mix a.wav"), 1, " disk=same ");
    EXPECT_TRUE (says (ResultsLog::verify (reclosed (withDisk + "checksum sha256 0\n"), {}),
                       "line 6: not valid: expected the track line of A"));
    auto withoutDisk = f.abxLog();
    withoutDisk.erase (withoutDisk.find (" disk=same"), std::strlen (" disk=same"));
    EXPECT_TRUE (says (ResultsLog::verify (reclosed (withoutDisk), {}), "line 6: not valid: expected the track line of A"));
}

// What the writer says of each file on disk is written and read back word
// for word, and a changed one is reported without failing the log.
TEST (ResultsLog, WhatTheFileOnDiskWasIsWrittenAndReported)
{
    Fixture f;
    // Set before the log is written, since the writer takes it from the context. The file itself
    // is not touched and still has the logged hash, so the log stays intact and the change is only
    // reported. A track marked as the same gets no such finding.
    f.context.tracks[1].onDisk = ResultsLog::Track::Disk::changed;
    const auto log = f.abxLog();
    EXPECT_NE (log.find (" disk=same name=mix a.wav\n"), std::string::npos) << log;
    EXPECT_NE (log.find (" disk=changed name=mix b.wav\n"), std::string::npos) << log;
    const auto v = ResultsLog::verify (log, f.audio());
    EXPECT_TRUE (v.intact) << v.findings.joinIntoString ("\n");
    EXPECT_TRUE (says (v, "track B: the file on disk was changed when the log was written"));
    EXPECT_FALSE (says (v, "track A: the file on disk"));
}

// Each file given is a different track's: the same file for both letters
// passes only where the log says both held the same bytes.
TEST (ResultsLog, TheSameFileGivenTwiceMatchesOneTrackUnlessBothHeldItsBytes)
{
    Fixture f;
    // Both labels lead to one file. The first use takes track A; the second finds A taken and B
    // with another hash, and so fails.
    const std::vector<ResultsLog::AudioToCheck> twice { { "first", f.a }, { "again", f.a } };
    auto v = ResultsLog::verify (f.abxLog(), twice);
    EXPECT_FALSE (v.intact);
    EXPECT_TRUE (says (v, "first: same as track A"));
    EXPECT_TRUE (says (v, "again: track A's file again: each file given must be a different track's"))
        << v.findings.joinIntoString ("\n");

    // With equal hashes the second use can go to track B. The log has to be written again, because
    // the one above holds the old hash.
    f.context.tracks[1].sha256 = f.context.tracks[0].sha256; // two copies of one file were tested
    v = ResultsLog::verify (f.abxLog(), twice);
    EXPECT_TRUE (v.intact) << v.findings.joinIntoString ("\n");
    EXPECT_TRUE (says (v, "again: same as track B"));
}

// How a test was heard, when other than in Stereo alone: written after the
// loop, read back strictly and reported; a session that never left Stereo
// writes its log as before.
TEST (ResultsLog, TheWaysOfListeningAreWrittenWhenUsedAndReadStrictly)
{
    Fixture f;
    using Mode = MonitorMode::Mode;
    const auto plain = f.abxLog();
    f.context.monitoring = { Mode::stereo };
    // Stereo alone adds no line, so the text must be equal to the byte. This relies on abxLog
    // repeating the same run.
    EXPECT_EQ (f.abxLog(), plain);

    f.context.monitoring = { Mode::stereo, Mode::side, Mode::mid };
    // The split frequencies are written only when a band that depends on them was heard: with mid
    // they appear, while the ratings log below, heard in mono and right, leaves them out although
    // they are still set.
    f.context.splits = { 180.0f, 3600.0f };
    const auto abx = f.abxLog();
    EXPECT_NE (abx.find ("loop start=1.500000 end=11.500000\nmonitoring stereo,side,mid splits=180,3600\nplanned 16\n"),
               std::string::npos) << abx;
    auto v = ResultsLog::verify (abx, f.audio());
    EXPECT_TRUE (v.intact) << v.findings.joinIntoString ("\n");
    EXPECT_TRUE (says (v, "monitoring: heard as Stereo, Side, Mid band (splits at 180 Hz and 3600 Hz)"));

    f.context.monitoring = { Mode::mono, Mode::right };
    const auto ratings = ResultsLog::ratingsText (f.context, { { 'A', 87, "" } });
    EXPECT_NE (ratings.find ("loop start=1.500000 end=11.500000\nmonitoring mono,right\nrating A"), std::string::npos) << ratings;
    v = ResultsLog::verify (ratings, {});
    EXPECT_TRUE (v.intact) << v.findings.joinIntoString ("\n");
    EXPECT_TRUE (says (v, "monitoring: heard as Mono, Right"));

    // Lines no writer makes, each with a fresh checksum.
    const auto line = std::string ("monitoring stereo,side,mid splits=180,3600\n");
    // Each text differs from a valid line in one respect: stereo alone, wrong order, a repeat, an
    // unknown or missing name, splits missing or given without a band, and numbers or spelling the
    // writer would not produce. 180,300 and 30,3600 are well formed, so there the values
    // themselves must be refused.
    for (const auto* forged : { "monitoring stereo\n", "monitoring side,stereo\n", "monitoring side,side\n",
                                "monitoring loud\n", "monitoring \n", "monitoring side,\n", "monitoring mid\n",
                                "monitoring side splits=180,3600\n", "monitoring mid splits=180,300\n",
                                "monitoring mid splits=0180,3600\n", "monitoring mid splits=180.5,3600\n",
                                "monitoring mid splits=30,3600\n", "monitoring mid splits=180,3600 \n",
                                "monitoring Mid splits=180,3600\n" })
    {
        auto text = abx;
        text.replace (text.find (line), line.size(), forged);
        const auto forgedV = ResultsLog::verify (reclosed (text), {});
        EXPECT_FALSE (forgedV.intact) << forged;
        EXPECT_TRUE (says (forgedV, "line 10: not valid: expected \"monitoring\", the ways of listening in their order"))
            << forged << forgedV.findings.joinIntoString ("\n");
    }
    // Format 1 had no such line.
    auto old = bodyOf (abx);
    // The same steps that give an accepted format 1 log in the test above, but with the monitoring
    // line kept, so that line is what has to make verify refuse it.
    old.replace (0, std::strlen ("quillane-results 2"), "quillane-results 1");
    old.erase (old.find ("planned 16\n"), std::strlen ("planned 16\n"));
    for (auto at = old.find (" disk=same"); at != std::string::npos; at = old.find (" disk=same"))
        old.erase (at, std::strlen (" disk=same"));
    EXPECT_FALSE (ResultsLog::verify (reclosed (old + "checksum sha256 0\n"), {}).intact);
}
