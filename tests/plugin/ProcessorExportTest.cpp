// The export the window starts, as the processor keeps it: anything that
// would change the tracks it writes, and the processor's end, cancel it.
#include "AudioFixtures.h"
#include "Waiting.h"
#include "export/ExportWriter.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr double rate = 48000.0;

/** A processor holding three long tracks, writing them into folder. */
std::unique_ptr<QuillaneAudioProcessor> exportingProcessor (const fixtures::TempFolder& temp, const juce::File& folder)
{
    auto p = std::make_unique<QuillaneAudioProcessor>();
    p->prepareToPlay (rate, 512);
    for (int i = 0; i < 3; ++i)
    {
        const auto file = temp.file ("long " + juce::String (i) + ".wav");
        // Thirty seconds at 48 kHz is 1,440,000 samples per channel, enough for the export still
        // to be running when a test acts on it. EXPECT is used because ASSERT cannot return from a
        // function that yields a value.
        EXPECT_TRUE (fixtures::writeAudioFile (file, fixtures::makeSine (2, (int) (30 * rate), rate, 300.0, 0.3), rate));
        p->session.loadFileIntoSlot (i, file);
    }
    EXPECT_TRUE (p->exportJob.start (ExportWriter::makePlan (p->session, {}, "Run"), folder));
    // Waits for real progress, so that the callers interrupt a run that is under way and not one
    // that is merely queued.
    EXPECT_TRUE (fixtures::waitUntil ([&p] { return p->exportJob.progress() > 0.0; }));
    return p;
}
} // namespace

TEST (ProcessorExport, EveryChangeOfTheTracksCancelsARunningExport)
{
    struct Case
    {
        const char* what;
        std::function<void (QuillaneAudioProcessor&)> act;
    };
    // The load goes into slot 3, which the helper left empty: adding a track cancels the export
    // even though none of the three being written is replaced.
    const Case cases[] = {
        { "clear", [] (QuillaneAudioProcessor& p) { p.session.clearSlot (0); } },
        { "reset", [] (QuillaneAudioProcessor& p) { p.session.resetUndoably (3); } },
        { "shuffle", [] (QuillaneAudioProcessor& p) { p.session.drawBlindOrder(); } },
        { "new rate", [] (QuillaneAudioProcessor& p) { p.prepareToPlay (96000.0, 512); } },
        { "load", [] (QuillaneAudioProcessor& p) { p.session.loadFileIntoSlot (3, p.session.slots[0].sourceFile); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fixtures::TempFolder temp;
        const auto folder = temp.file ("out");
        const auto p = exportingProcessor (temp, folder);
        c.act (*p);
        // Checked with no wait, so the cancel must be complete by the time the changing call
        // returns, with the files removed and the thread ended.
        EXPECT_FALSE (p->exportJob.isActive());
        EXPECT_FALSE (folder.exists()) << "the folder the export made goes with its files";
        EXPECT_TRUE (fixtures::noThreadNamed ("QEL Export"));
    }
}

TEST (ProcessorExport, TheSameRateOrTheTransportLeaveItRunning)
{
    fixtures::TempFolder temp;
    const auto folder = temp.file ("out");
    const auto p = exportingProcessor (temp, folder);
    // Only the block size differs, 256 instead of 512. The tracks depend on the rate, so they stay
    // as they are and the export goes on.
    p->prepareToPlay (rate, 256);
    p->session.play();
    p->session.selectSlot (1);
    p->session.stop();
    EXPECT_TRUE (p->exportJob.isActive());
    ASSERT_TRUE (fixtures::waitUntil ([&p] { return p->exportJob.hasFinished(); }));
    // The result is collected only after hasFinished is true, and it lists one written file for
    // each of the three loaded tracks.
    const auto result = p->exportJob.collect();
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->written.size(), 3u);
}

TEST (ProcessorExport, DestroyingTheProcessorMidRunRemovesWhatItWrote)
{
    fixtures::TempFolder temp;
    const auto folder = temp.file ("out");
    auto p = exportingProcessor (temp, folder);
    EXPECT_TRUE (p->exportJob.isActive());
    // The destructor has to stop the export thread and clean up before it returns, as the checks
    // below do not wait.
    p.reset();
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (fixtures::noThreadNamed ("QEL Export"));
}
