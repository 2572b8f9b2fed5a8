// The results file of a graded blind test, from a real session: the tracks by
// letter with their files' hashes (taken on the writer's thread), written
// whole under a name of the time alone, and checked by the same verify that
// quillane-cli runs.
#include "../support/SessionHarness.h"
#include "blind/RowMapping.h"
#include "engine/ResultsWriter.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<ResultsWriter> writeRatings (Session& session, const juce::File& folder)
{
    std::vector<juce::File> files;
    auto context = ResultsWriter::contextOf (session, files);
    auto fileName = ResultsWriter::fileNameFor ("Quillane ratings", context.date);
    const auto ratings = session.ratings.byLetter (session.blindOrder, session.loadedFlags());
    return std::make_unique<ResultsWriter> (
        std::move (context), files, [ratings] (const ResultsLog::Context& c) { return ResultsLog::ratingsText (c, ratings); },
        folder, std::move (fileName));
}
} // namespace

TEST (ResultsWriter, ABlindSessionsGradesAreWrittenWholeByLetterAndVerify)
{
    SessionHarness h { rate };
    std::vector<juce::File> files;
    for (int i = 0; i < 3; ++i)
        files.push_back (h.loadTrack (i, fixtures::makeSine (2, 24000 * (i + 1), 44100.0, 440.0, 0.5 / (i + 1)), 44100.0,
                                      "secret take " + juce::String (i) + ".wav"));
    h.session.blindMode = true;
    h.session.drawBlindOrder (5);
    h.session.ratings.setScore (2, 91);
    h.session.ratings.setNote (2, "open");
    h.session.ratings.setScore (0, 30);
    h.session.setLoop (4800, 9600);

    const auto folder = h.temp.file ("results");
    const auto writer = writeRatings (h.session, folder);
    ASSERT_TRUE (fixtures::waitUntil ([&] { return writer->isFinished(); }));
    ASSERT_EQ (writer->getWhyNot(), "");

    // One file in the folder, the log: no temporary file left beside it.
    const auto inFolder = folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    ASSERT_EQ (inFolder.size(), 1);
    const auto log = writer->getWritten();
    EXPECT_EQ (inFolder[0], log);
    EXPECT_TRUE (log.getFileName().startsWith ("Quillane ratings 20"));
    EXPECT_FALSE (log.getFileName().containsIgnoreCase ("take"));

    const auto text = log.loadFileAsString().toStdString();
    std::vector<ResultsLog::AudioToCheck> audio;
    for (const auto& f : files)
        audio.push_back ({ f.getFileName(), f });
    const auto verification = ResultsLog::verify (text, audio);
    EXPECT_TRUE (verification.intact) << verification.findings.joinIntoString ("\n");

    // Each letter's line names the track its row shows, with the grade of that track.
    for (int row = 0; row < 3; ++row)
    {
        const auto slot = RowMapping::slotForRow (h.session.blindOrder, row);
        const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + row));
        const auto lines = juce::StringArray::fromLines (juce::String (text));
        bool found = false;
        for (const auto& line : lines)
            if (line.startsWith ("track " + letter + " "))
            {
                found = true;
                EXPECT_TRUE (line.endsWith ("name=secret take " + juce::String (slot) + ".wav")) << line;
                EXPECT_TRUE (line.contains ("sha256=" + ResultsLog::sha256OfFile (files[(size_t) slot]))) << line;
                EXPECT_TRUE (line.contains ("seconds=" + juce::String ((double) (slot + 1) * 24000.0 / 44100.0, 6)))
                    << line;
            }
        EXPECT_TRUE (found) << letter;
        const auto& entry = h.session.ratings.entry (slot);
        const auto ratingLine = "rating " + letter + " score=" + juce::String (entry.score.value_or (-1)) + " note="
                                + entry.note;
        EXPECT_EQ (lines.contains (ratingLine), entry.score.has_value()) << ratingLine;
    }
    EXPECT_TRUE (juce::String (text).contains ("\nloop start=0.100000 end=0.200000\n"));
}

TEST (ResultsWriter, AFolderThatCannotBeMadeIsSaidAndNothingIsLeft)
{
    SessionHarness h { rate };
    h.loadTrack (0, fixtures::makeSine (2, 4800, rate, 440.0, 0.5), rate);
    h.loadTrack (1, fixtures::makeSine (2, 4800, rate, 440.0, 0.2), rate);
    const auto blocker = h.temp.file ("a file");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    const auto writer = writeRatings (h.session, blocker.getChildFile ("results"));
    ASSERT_TRUE (fixtures::waitUntil ([&] { return writer->isFinished(); }));
    EXPECT_EQ (writer->getWritten(), juce::File());
    EXPECT_TRUE (writer->getWhyNot().contains ("cannot be made")) << writer->getWhyNot();
    EXPECT_EQ (h.temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
}

// A finished test's log must not be lost to a quick close: the plug-in going
// away while the files are still being hashed used to drop the log.
TEST (ResultsWriter, ALogBeingHashedWhenTheWriterGoesIsStillWrittenWhole)
{
    SessionHarness h { rate };
    h.loadTrack (0, fixtures::makeSine (2, 4800, rate, 440.0, 0.5), rate);
    h.loadTrack (1, fixtures::makeSine (2, 4800, rate, 440.0, 0.2), rate);
    std::vector<juce::File> files;
    auto context = ResultsWriter::contextOf (h.session, files);
    ASSERT_EQ (files.size(), 2u);
    // Files that take a while to hash, so the writer goes mid-way.
    for (auto& file : files)
    {
        file = h.temp.file (file.getFileNameWithoutExtension() + ".big");
        juce::MemoryBlock block (16 * 1024 * 1024, true);
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
    }

    const auto folder = h.temp.file ("results");
    auto fileName = ResultsWriter::fileNameFor ("Quillane ratings", context.date);
    std::make_unique<ResultsWriter> (
        std::move (context), files, [] (const ResultsLog::Context& c) { return ResultsLog::ratingsText (c, {}); },
        folder, std::move (fileName))
        .reset();

    const auto written = folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    ASSERT_EQ (written.size(), 1);
    EXPECT_TRUE (written[0].loadFileAsString().contains (ResultsLog::sha256OfFile (files[1])));
}
