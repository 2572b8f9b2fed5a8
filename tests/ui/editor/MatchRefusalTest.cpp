/*
 * Runs the refused match from the click to the message: the click starts an analysis, the session
 * records a status, and the overlay turns that status into text. Both refusals must leave the
 * gains at 1.0 and the match inactive.
 */
#include "EditorHarness.h"
#include "SessionHarness.h"
#include "ui/views/StatusOverlay.h"

// With fewer than two tracks that have a loudness there is nothing to match:
// a click on the match button, dimmed or not, says so in the status box.
TEST (MatchRefusal, FewerThanTwoMeasurableTracksShowNeedTwoFiles)
{
    struct Case
    {
        const char* name;
        bool silentSecond;
        bool secondLoaded;
    };
    const Case cases[] = {
        { "one track, button dimmed", false, false },
        { "a sine and silence, button lit", true, true },
    };
    for (const auto& c : cases)
    {
        EditorHarness h;
        h.loadTrack (0, 1.0, 0.5);
        // With one track this is skipped, so silentSecond matters only when secondLoaded is true.
        if (c.secondLoaded)
            h.processor.session.loadFileIntoSlot (1, h.writeTrack ("silence.wav", 1.0, c.silentSecond ? 0.0 : 0.5));
        auto& e = h.openEditor();
        h.tick();
        // Dimming follows how many tracks are loaded, not their loudness: the silent second track
        // still lights the button.
        EXPECT_EQ (e.matchButton.dimmed, ! c.secondLoaded) << c.name;

        gui::clickCentre (e.matchButton);
        // The status is final only once the analysis ends, and the tick comes after that so the
        // window can pick it up.
        ASSERT_TRUE (waitForAnalysisToEnd (h.processor.session)) << c.name;
        h.tick();
        EXPECT_EQ (h.processor.session.analysisStatus.load(), Session::NeedTwoFiles) << c.name;
        EXPECT_FALSE (h.processor.session.matchActive.load()) << c.name;
        EXPECT_FLOAT_EQ (h.processor.session.trackGains[0].load(), 1.0f) << c.name << ": the sine is not moved";
        EXPECT_FLOAT_EQ (h.processor.session.masterGain.load(), 1.0f) << c.name;
        EXPECT_TRUE (e.statusOverlay.isVisible()) << c.name;
        EXPECT_EQ (StatusOverlay::messageFor (h.processor.session.analysisStatus.load(),
                                              h.processor.session.matchedLufs.load()),
                   "Need 2 files")
            << c.name;
    }
}
