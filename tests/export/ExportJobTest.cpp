/*
 * Exports a session on a background thread and holds the outcome against the same export written
 * directly on the calling thread. Each test loads generated sine files into a session, makes a
 * plan from it and hands the plan to a job or, for comparison, to the writer. A started job is
 * polled until it shows progress or has finished, and then ends by being collected, cancelled or
 * destroyed. The checks look at the folder's contents, at the job's state and at whether its
 * thread is gone.
 */
#include "ExportTestSupport.h"

#include "AudioFixtures.h"
#include "Waiting.h"
#include "engine/Session.h"
#include "export/ExportJob.h"
#include "export/ExportWriter.h"

#include <gtest/gtest.h>

#include <map>

using namespace exporttest;

namespace
{
constexpr double rate = 48000.0;

/** Tracks long enough that an export of them is still being written when a
    test looks (about 25 MB of files): a cancel then comes mid-run. */
struct LongSession
{
    // With the defaults a track has 30 * 48000 = 1440000 stereo frames. At 24 bits that is 6 bytes
    // a frame, or 8.64 MB a track, which gives the total named above.
    explicit LongSession (int tracks = 3, double seconds = 30.0)
    {
        session.prepare (rate);
        for (int i = 0; i < tracks; ++i)
        {
            const auto file = sources.file ("long " + juce::String (i) + ".wav");
            // Pitch and level differ by slot (220, 440, 660 Hz at 0.2, 0.3, 0.4), so tracks
            // written in the wrong order give different bytes. EXPECT is used because the fatal
            // ASSERT macros return from the function, which a constructor does not allow.
            EXPECT_TRUE (fixtures::writeAudioFile (
                file, fixtures::makeSine (2, (int) (seconds * rate), rate, 220.0 * (i + 1), 0.2 + 0.1 * i), rate));
            session.loadFileIntoSlot (i, file);
            EXPECT_TRUE (session.slots[(size_t) i].loaded);
        }
    }

    // Declared before the session and so destroyed after it.
    fixtures::TempFolder sources;
    Session session;
};

/** Every entry under folder, hidden ones included, with its size: what a
    user would find there. */
std::map<juce::String, juce::int64> contentsOf (const juce::File& folder)
{
    std::map<juce::String, juce::int64> entries;
    // A missing folder gives the same empty map as an empty one, so a test that cares about the
    // difference has to ask exists() as well.
    if (! folder.isDirectory())
        return entries;
    // The value -1 sets a folder apart from a file of no bytes. Sizes are compared, not contents,
    // which is why the cancel test also reads the text of A.wav.
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories,
                                                true, "*"))
        entries[f.getRelativePathFrom (folder)] = f.isDirectory() ? -1 : f.getSize();
    return entries;
}

} // namespace

TEST (ExportJob, WritesTheSameFilesAsTheWriterOnTheCallingThread)
{
    LongSession loaded (3, 20.0);
    fixtures::TempFolder out;
    // Row A takes slot 2, row B slot 0 and row C slot 1, so an export in plain slot order would
    // not match. Slots 3 to 9 are empty and add no files.
    const std::vector<int> order { 2, 0, 1, 3, 4, 5, 6, 7, 8, 9 };

    ExportJob job;
    ASSERT_TRUE (job.start (ExportWriter::makePlan (loaded.session, order, "Same"), out.file ("job")));
    EXPECT_TRUE (job.isActive());
    ASSERT_TRUE (fixtures::waitUntil ([&job] { return job.hasFinished(); }));
    EXPECT_EQ (job.progress(), 1.0);
    const auto result = job.collect();
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (job.isActive());
    EXPECT_TRUE (result->failed.empty());
    ASSERT_EQ (result->written.size(), 3u);
    EXPECT_TRUE (fixtures::noThreadNamed ("QEL Export"));

    // The second export goes to a folder of its own: in the same one its files would be given
    // numbered names.
    const auto direct = ExportWriter::writeFiles (loaded.session, order, "Same", out.file ("direct"));
    ASSERT_EQ (direct.written.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (result->written[i].getFileName(), direct.written[i].getFileName());
        EXPECT_EQ (readBytes (result->written[i]), readBytes (direct.written[i])) << direct.written[i].getFileName();
    }
    // Nothing but the files: no temporary left beside them.
    EXPECT_EQ (contentsOf (out.file ("job")).size(), 3u);

    // Collected once; a cancel afterwards takes nothing back.
    EXPECT_FALSE (job.collect().has_value());
    EXPECT_FALSE (job.cancel());
    EXPECT_EQ (contentsOf (out.file ("job")).size(), 3u);
}

TEST (ExportJob, ACancelMidRunLeavesTheFolderAsItWas)
{
    LongSession loaded;
    fixtures::TempFolder out;

    struct Case
    {
        const char* what;
        juce::File folder;
        bool existed;
    };
    const auto existing = out.file ("existing");
    ASSERT_TRUE (existing.createDirectory());
    ASSERT_TRUE (existing.getChildFile ("notes.txt").replaceWithText ("kept"));
    ASSERT_TRUE (existing.getChildFile ("A.wav").replaceWithText ("an older A"));
    // The second case lacks two levels, "new" and "nested", and a cancel has to remove both.
    const Case cases[] = {
        { "a folder holding files", existing, true },
        { "folders the export makes", out.file ("new").getChildFile ("nested"), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = contentsOf (c.folder);
        ExportJob job;
        ASSERT_TRUE (job.start (ExportWriter::makePlan (loaded.session, {}, ""), c.folder));
        // Progress above zero proves that writing has begun. The value is read again before the
        // cancel, to show afterwards that the export had not already ended.
        ASSERT_TRUE (fixtures::waitUntil ([&job] { return job.progress() > 0.0; }));
        const auto progressAtCancel = job.progress();
        EXPECT_TRUE (job.cancel());
        EXPECT_LT (progressAtCancel, 1.0) << "the export had ended before the cancel";

        EXPECT_FALSE (job.isActive());
        EXPECT_FALSE (job.collect().has_value());
        EXPECT_EQ (contentsOf (c.folder), before);
        EXPECT_EQ (c.folder.exists(), c.existed);
        EXPECT_FALSE (out.file ("new").exists());
        EXPECT_EQ (existing.getChildFile ("A.wav").loadFileAsString(), "an older A");
        EXPECT_TRUE (fixtures::noThreadNamed ("QEL Export"));
    }
}

TEST (ExportJob, DestroyedMidRunItStopsAndRemovesWhatItWrote)
{
    LongSession loaded;
    fixtures::TempFolder out;
    {
        ExportJob job;
        ASSERT_TRUE (job.start (ExportWriter::makePlan (loaded.session, {}, "Gone"), out.folder));
        // The refused start must also leave the running job alone; the closing brace then destroys
        // that job while it is active.
        ASSERT_TRUE (fixtures::waitUntil ([&job] { return job.progress() > 0.0; }));
        // A second run waits for the first to be collected or cancelled.
        EXPECT_FALSE (job.start (ExportWriter::makePlan (loaded.session, {}, "Second"), out.file ("second")));
    }
    EXPECT_TRUE (contentsOf (out.folder).empty());
    EXPECT_TRUE (fixtures::noThreadNamed ("QEL Export"));
}

TEST (ExportJob, AStopBeforeTheFirstBlockWritesNothing)
{
    // The writer's own check, as quillane-cli reaches it with no stop: a
    // stop already set fails the set, which is then whole or absent.
    LongSession loaded (2, 1.0);
    fixtures::TempFolder out;
    ExportWriter::Progress progress;
    // Set before the call and on the same thread, so the outcome does not depend on timing.
    progress.stop = true;
    const auto result = ExportWriter::write (ExportWriter::makePlan (loaded.session, {}, ""), out.folder, nullptr,
                                             &progress);
    EXPECT_TRUE (result.written.empty());
    // Two tracks are loaded but one reason is expected, because the first failure ends the set.
    ASSERT_EQ (result.failureReasons.size(), 1u);
    EXPECT_EQ (result.failureReasons[0], "cannot be written: the export was stopped");
    EXPECT_TRUE (contentsOf (out.folder).empty());
    EXPECT_EQ (progress.framesWritten.load(), 0);
}
