// The results file of a graded blind test, from a real session: the tracks by
// letter with their files' hashes (taken on the writer's thread), written
// whole under a name of the time alone, and checked by the same verify that
// quillane-cli runs.
#include "../support/SessionHarness.h"
#include "blind/RowMapping.h"
#include "engine/ResultsWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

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
    const auto heard = h.session.slots[1].sourceSha256;
    ASSERT_EQ (heard.length(), 64);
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
    // The hash of what was heard, and the files, hashed to the end, found changed.
    const auto text = written[0].loadFileAsString();
    EXPECT_TRUE (text.contains ("sha256=" + heard + " ")) << text;
    int changed = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
        changed += line.startsWith ("track ") && line.contains (" disk=changed ") ? 1 : 0;
    EXPECT_EQ (changed, 2) << text;
}

// Logs that end in the same second share a name: none may replace another,
// whichever comes first, and none is seen half-written.
TEST (ResultsWriter, LogsFinishedInTheSameSecondAllSurviveWhole)
{
    SessionHarness h { rate };
    h.loadTrack (0, fixtures::makeSine (2, 4800, rate, 440.0, 0.5), rate);
    h.loadTrack (1, fixtures::makeSine (2, 4800, rate, 440.0, 0.2), rate);
    const auto folder = h.temp.file ("results");
    ASSERT_TRUE (folder.createDirectory());
    // One already there from an earlier run keeps its bytes.
    const auto name = juce::String ("Quillane ratings 2026-12-14 09-00-00.txt");
    ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("earlier log"));

    constexpr int count = 8;
    std::vector<std::unique_ptr<ResultsWriter>> writers;
    for (int i = 0; i < count; ++i)
    {
        std::vector<juce::File> files;
        auto context = ResultsWriter::contextOf (h.session, files);
        writers.push_back (std::make_unique<ResultsWriter> (
            std::move (context), files,
            [i] (const ResultsLog::Context& c) { return ResultsLog::ratingsText (c, {}) + "writer " + std::to_string (i); },
            folder, name));
    }
    std::set<juce::String> names;
    std::set<juce::String> texts;
    for (auto& writer : writers)
    {
        ASSERT_TRUE (fixtures::waitUntil ([&] { return writer->isFinished(); }));
        ASSERT_NE (writer->getWritten(), juce::File()) << writer->getWhyNot();
        EXPECT_EQ (writer->getWritten().getParentDirectory(), folder);
        names.insert (writer->getWritten().getFileName());
        texts.insert (writer->getWritten().loadFileAsString());
    }
    EXPECT_EQ ((int) names.size(), count);
    EXPECT_EQ (names.count (name), 0u);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ (std::count_if (texts.begin(), texts.end(),
                                  [i] (const juce::String& t) { return t.endsWith ("writer " + juce::String (i)); }),
                   1)
            << i;
    EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), "earlier log");
    // Every log and the earlier one, and no temporary file left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), count + 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), count + 1);
}

// The name is taken at the moment the file is put in place: threads that
// all find the same name free at once each get a name of their own, and no
// file is replaced.
TEST (ResultsWriter, FilesPutInPlaceAtOnceUnderOneNameAllSurvive)
{
    fixtures::TempFolder temp;
    const auto wanted = temp.file ("ABX 2026-12-14 09-00-00.txt");
    constexpr int threads = 8;
    for (int round = 0; round < 20; ++round)
    {
        std::vector<juce::File> wholes;
        for (int i = 0; i < threads; ++i)
        {
            wholes.push_back (temp.file (".whole " + juce::String (round) + " " + juce::String (i)));
            ASSERT_TRUE (wholes.back().replaceWithText ("log " + juce::String (round) + " " + juce::String (i)));
        }
        std::atomic<int> ready { 0 };
        std::vector<juce::File> placed ((size_t) threads);
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i)
            workers.emplace_back ([&, i] {
                ++ready;
                while (ready.load() < threads)
                    std::this_thread::yield();
                placed[(size_t) i] = ResultsWriter::placeWithoutReplacing (wholes[(size_t) i], wanted);
            });
        for (auto& w : workers)
            w.join();
        for (int i = 0; i < threads; ++i)
        {
            ASSERT_NE (placed[(size_t) i], juce::File()) << round << " " << i;
            EXPECT_EQ (placed[(size_t) i].loadFileAsString(), "log " + juce::String (round) + " " + juce::String (i))
                << round << " " << i;
        }
    }
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 20 * threads);
}

// The hash in the log is of the bytes heard, taken as each track loaded: a
// file changed on disk since (replaced by another mix, say) does not lend
// the log its hash. The log says which files changed or went, the bytes
// heard still verify, and the changed file matches no track.
TEST (ResultsWriter, EachHashIsOfTheBytesLoadedAndTheLogSaysWhichFilesChangedSince)
{
    SessionHarness h { rate };
    const auto heard = h.loadTrack (0, fixtures::makeSine (2, 24000, 48000.0, 440.0, 0.5), 48000.0, "mix.wav");
    const auto gone = h.loadTrack (1, fixtures::makeSine (2, 24000, 48000.0, 550.0, 0.5), 48000.0, "gone.wav");
    const auto kept = h.loadTrack (2, fixtures::makeSine (2, 24000, 48000.0, 660.0, 0.5), 48000.0, "kept.wav");
    const auto copyOfHeard = h.temp.file ("copy of what was heard.wav");
    ASSERT_TRUE (heard.copyFileTo (copyOfHeard));
    // After the load, before the log: one file replaced, one deleted.
    fixtures::writeAudioFile (heard, fixtures::makeSine (2, 24000, 48000.0, 441.0, 0.5), 48000.0, "WAV", 32);
    ASSERT_TRUE (gone.deleteFile());
    for (int slot = 0; slot < 3; ++slot)
        h.session.ratings.setScore (slot, 50 + slot);

    const auto writer = writeRatings (h.session, h.temp.file ("results"));
    ASSERT_TRUE (fixtures::waitUntil ([&] { return writer->isFinished(); }));
    ASSERT_EQ (writer->getWhyNot(), "");
    const auto text = writer->getWritten().loadFileAsString().toStdString();

    const auto lineOf = [&text] (const juce::String& name) {
        for (const auto& line : juce::StringArray::fromLines (juce::String (text)))
            if (line.startsWith ("track ") && line.endsWith ("name=" + name))
                return line;
        return juce::String();
    };
    EXPECT_TRUE (lineOf ("mix.wav").contains ("sha256=" + ResultsLog::sha256OfFile (copyOfHeard) + " "));
    EXPECT_TRUE (lineOf ("mix.wav").contains (" disk=changed ")) << lineOf ("mix.wav");
    EXPECT_TRUE (lineOf ("gone.wav").contains (" disk=unreadable ")) << lineOf ("gone.wav");
    EXPECT_TRUE (lineOf ("kept.wav").contains (" disk=same ")) << lineOf ("kept.wav");

    auto v = ResultsLog::verify (text, { { "copy", copyOfHeard }, { "kept", kept } });
    EXPECT_TRUE (v.intact) << v.findings.joinIntoString ("\n");
    EXPECT_TRUE (v.findings.joinIntoString ("\n").contains ("the file on disk was changed when the log was written"))
        << v.findings.joinIntoString ("\n");
    v = ResultsLog::verify (text, { { "now", heard } });
    EXPECT_FALSE (v.intact);
    EXPECT_TRUE (v.findings.contains ("now: matches no track of the log")) << v.findings.joinIntoString ("\n");
}

TEST (ResultsWriter, TheWaysOfListeningSinceTheBlindTestBeganAreLoggedAndNoneBefore)
{
    SessionHarness h { rate };
    for (int i = 0; i < 2; ++i)
        h.loadTrack (i, fixtures::makeSine (2, 24000, rate, 440.0, 0.4), rate);
    h.session.ratings.setScore (0, 50);
    const auto logOf = [&h] (const juce::String& folder) {
        const auto writer = writeRatings (h.session, h.temp.file (folder));
        EXPECT_TRUE (fixtures::waitUntil ([&] { return writer->isFinished(); }));
        return writer->getWritten().loadFileAsString();
    };

    // Left before the test began: not part of it.
    h.session.setMonitorMode (MonitorMode::Mode::left);
    h.session.setMonitorMode (MonitorMode::Mode::stereo);
    h.session.setBlindMode (true);
    h.session.drawBlindOrder (3);
    EXPECT_FALSE (logOf ("stereo").contains ("monitoring"));

    h.session.setMonitorMode (MonitorMode::Mode::high);
    h.session.setMonitorSplits (300.0f, 3000.0f);
    h.session.setMonitorMode (MonitorMode::Mode::side);
    const auto text = logOf ("heard");
    EXPECT_TRUE (text.contains ("\nloop none\nmonitoring stereo,side,high splits=300,3000\nrating A")) << text;
    EXPECT_TRUE (ResultsLog::verify (text.toStdString(), {}).intact);
}
