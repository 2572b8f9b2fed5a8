#include "listening/ResultsLog.h"

#include "AudioFixtures.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
struct Fixture
{
    fixtures::TempFolder temp;
    juce::File a = temp.file ("mix a.wav"), b = temp.file ("mix b.wav");
    ResultsLog::Context context;

    Fixture()
    {
        fixtures::writeAudioFile (a, fixtures::makeSine (2, 4800, 48000.0, 440.0, 0.5), 48000.0);
        fixtures::writeAudioFile (b, fixtures::makeSine (2, 4800, 48000.0, 440.0, 0.4), 48000.0);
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
        AbxRun run (16, ShuffleRandom (7));
        for (int i = 0; ! run.isFinished(); ++i)
        {
            const auto x = run.currentX();
            run.answer (i < correct ? x : (x == AbxRun::Choice::a ? AbxRun::Choice::b : AbxRun::Choice::a), 2.0 * i);
        }
        return ResultsLog::abxText (context, run);
    }

    std::vector<ResultsLog::AudioToCheck> audio() const { return { { "a", a }, { "b", b } }; }
};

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
    const auto at = log.rfind ("checksum sha256 ");
    const auto body = log.substr (0, at);
    return body + "checksum sha256 "
           + juce::SHA256 (body.data(), body.size()).toHexString().removeCharacters (" ").toStdString() + "\n";
}
} // namespace

TEST (ResultsLog, AFinishedAbxRunIsWrittenLineByLineAndVerifiesWithItsFiles)
{
    Fixture f;
    const auto log = f.abxLog (12);
    for (const auto* line : { "quillane-results 1\n", "test abx\n", "sample-rate 48000\n", "match on target=-14.00\n",
                              "loop start=1.500000 end=11.500000\n", "score 12/16\n", "p-value 0.03840637207\n",
                              "verdict told apart (p < 0.05)\n", " name=mix a.wav\n" })
        EXPECT_NE (log.find (line), std::string::npos) << line << "\n" << log;
    // Five header lines, two tracks, match and loop, the trials, score, p-value, verdict, checksum.
    EXPECT_EQ (std::count (log.begin(), log.end(), '\n'), 5 + 2 + 2 + 16 + 3 + 1);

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
    const auto log = ResultsLog::ratingsText (f.context, { { 'A', 87, "wider\tsnare" }, { 'B', 40, "" } });
    EXPECT_NE (log.find ("rating A score=87 note=wider\\tsnare\n"), std::string::npos) << log;
    const auto v = ResultsLog::verify (log, f.audio());
    EXPECT_TRUE (v.intact) << v.findings.joinIntoString ("\n");
    EXPECT_TRUE (says (v, "ratings: 2 letters rated"));

    auto edited = log;
    edited.replace (edited.find ("score=87"), 8, "score=187");
    EXPECT_FALSE (ResultsLog::verify (reclosed (edited), {}).intact);
}

TEST (ResultsLog, WhatIsNotAResultsFileIsRefused)
{
    for (const auto& text : { std::string(), std::string ("hello\n"), std::string ("quillane-results 1\ntest abx\n"),
                                    std::string ("\0\0\0", 3), std::string ("checksum sha256 00\n") })
    {
        const auto v = ResultsLog::verify (text, {});
        EXPECT_FALSE (v.intact);
        EXPECT_TRUE (says (v, "not a Quillane results file")) << v.findings.joinIntoString ("\n");
    }
}
