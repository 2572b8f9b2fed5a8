#include "AudioFixtures.h"
#include "export/StoredNameWav.h"
#include "plugin/PluginProcessor.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace
{
struct SnapshotRun
{
    int exitCode = -1;
    juce::String output;
    juce::Image image;
};

SnapshotRun runSnapshot (const juce::File& out, const juce::StringArray& arguments)
{
    juce::StringArray command { QUILLANE_SNAPSHOT_TOOL, "--out", out.getFullPathName() };
    command.addArray (arguments);
    SnapshotRun run;
    juce::ChildProcess process;
    if (! process.start (command))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    run.image = juce::ImageFileFormat::loadFrom (out);
    return run;
}

struct Tracks
{
    Tracks()
    {
        const std::pair<const char*, double> lengths[] = { { "first.wav", 2.0 }, { "second.wav", 1.0 },
                                                            { "third.wav", 0.5 } };
        for (const auto& [name, seconds] : lengths)
        {
            const auto file = temp.file (name);
            fixtures::writeAudioFile (file, fixtures::makeSine (2, (int) (seconds * 44100), 44100.0, 440.0, 0.5),
                                      44100.0);
            paths.add (file.getFullPathName());
        }
    }

    /** The tool run with options, then these tracks, into a picture of that name. */
    SnapshotRun snapshot (const juce::StringArray& options, const juce::String& pictureName) const
    {
        auto args = options;
        args.addArray (paths);
        return runSnapshot (temp.file (pictureName), args);
    }

    fixtures::TempFolder temp;
    juce::StringArray paths;
};
} // namespace

TEST (SnapshotTool, WritesTheWindowAtItsExactSizeInBothThemes)
{
    Tracks tracks;
    struct Case
    {
        juce::StringArray options;
        int width, height;
        juce::uint32 background, selector;
    };
    const Case cases[] = {
        { { "--select", "B" }, 739, 269, 0xFFDCD9D5, 0xFFB95D26 },
        { { "--zoom", "2", "--dark", "--select", "1" }, 1478, 538, 0xFF1A1A1A, 0xFF6E4B35 },
        { { "--zoom", "1.5", "--rate", "44100" }, 1108, 403, 0xFFDCD9D5, 0 },
    };
    for (const auto& c : cases)
    {
        const auto run = tracks.snapshot (c.options, "window.png");
        ASSERT_EQ (run.exitCode, 0) << run.output;
        ASSERT_TRUE (run.image.isValid());
        EXPECT_EQ (run.image.getWidth(), c.width);
        EXPECT_EQ (run.image.getHeight(), c.height);
        EXPECT_EQ (run.image.getPixelAt (3, 3).getARGB(), c.background);

        // Row B's selector box: filled with the accent when selected.
        const auto s = (float) c.width / 1478.0f;
        const auto t = [s] (float v) { return (int) (v * s); };
        const auto laneY = t (199) + (t (58) + t (22));
        const auto selectorCentre = juce::Point<int> (t (87) + t (58) / 2, laneY + t (58) / 2);
        if (c.selector != 0)
            EXPECT_EQ (run.image.getPixelAt (selectorCentre.x, selectorCentre.y).getARGB(), c.selector);
        else
            EXPECT_EQ (run.image.getPixelAt (selectorCentre.x, selectorCentre.y).getARGB(), c.background);
    }
}

TEST (SnapshotTool, BlindShowsSolidBlocksOrWaveformsOnTheSharedTimeline)
{
    Tracks tracks;
    const auto out = tracks.temp.file ("blind.png");
    auto args = juce::StringArray { "--zoom", "2", "--blind" };
    args.addArray (tracks.paths);
    auto run = runSnapshot (out, args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // At zoom 2 the track boxes start at x 211 and are 900 wide; lanes start at y 199, 279, 359.
    for (const auto y : { 199 + 29, 279 + 29, 359 + 29 })
        EXPECT_EQ (run.image.getPixelAt (900, y).getARGB(), 0xFF2B2B2Bu) << y;

    args = { "--zoom", "2", "--blind", "--show-waveforms" };
    args.addArray (tracks.paths);
    run = runSnapshot (out, args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Whatever the shuffle, every lane has bars at its start, and exactly one
    // lane (the longest track) reaches past the middle of the timeline.
    int pastMiddle = 0;
    for (const auto y : { 199 + 29, 279 + 29, 359 + 29 })
    {
        EXPECT_NE (run.image.getPixelAt (213, y).getARGB(), 0xFFDCD9D5u) << y;
        pastMiddle += run.image.getPixelAt (211 + 700, y).getARGB() != 0xFFDCD9D5u ? 1 : 0;
    }
    EXPECT_EQ (pastMiddle, 1);
}

TEST (SnapshotTool, RefusesBadArgumentsAndUnloadableFiles)
{
    fixtures::TempFolder temp;
    const auto out = temp.file ("x.png");
    const juce::StringArray bad[] = {
        {},
        { "--zoom", "zero" },
        { "--select", "K" },
        { "--rate" },
        { "--unknown" },
        { "--panel", "settings" },
        { "--panel" },
        { "--decode-file", "x.wav" },
        { "--abx-trial", "3" },                       // without the panel
        { "--panel", "abx", "--abx-trial", "17" },
        { temp.file ("missing.wav").getFullPathName() },
    };
    for (const auto& args : bad)
    {
        // Without any argument there is no --out either.
        juce::StringArray command { QUILLANE_SNAPSHOT_TOOL };
        if (! args.isEmpty())
            command.addArray ({ "--out", out.getFullPathName() });
        command.addArray (args);
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command));
        process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        EXPECT_NE (process.getExitCode(), 0u) << command.joinIntoString (" ");
        EXPECT_FALSE (out.exists()) << command.joinIntoString (" ");
    }

    juce::ChildProcess help;
    ASSERT_TRUE (help.start (juce::StringArray { QUILLANE_SNAPSHOT_TOOL, "--help" }));
    const auto text = help.readAllProcessOutput();
    help.waitForProcessToFinish (60000);
    EXPECT_EQ (help.getExitCode(), 0u);
    EXPECT_TRUE (text.contains ("usage: quillane-snapshot --out FILE.png"));
}

TEST (SnapshotTool, MatchStatusCountFieldAndPlayheadShowInThePicture)
{
    Tracks tracks;
    const auto out = tracks.temp.file ("options.png");
    const auto run = [&] (juce::StringArray options) {
        options.addArray (tracks.paths);
        return runSnapshot (out, options);
    };
    const auto inkIn = [] (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 background) {
        int ink = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += image.getPixelAt (x, y).getARGB() != background ? 1 : 0;
        return ink;
    };
    // At zoom 2: the read-out's value at (1261, 132, 160, 29), the status box
    // (180 x 48 at 100 %) at the middle of 1478 x 538, the count field at (145, 453, 50, 29) and
    // the waveform area from x 211, 900 wide, over lanes 199 ... 417.
    const juce::uint32 light = 0xFFDCD9D5, dark = 0xFF1A1A1A;
    const juce::Rectangle<int> readOut (1341, 132, 80, 29), statusBox ((1478 - 360) / 2, (538 - 96) / 2, 360, 96);

    auto r = run ({ "--zoom", "2" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (inkIn (r.image, readOut, light), 0) << "no read-out without a match";

    r = run ({ "--zoom", "2", "--match" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_GT (inkIn (r.image, readOut, light), 20);
    EXPECT_EQ (r.image.getPixelAt (statusBox.getX() + 2, statusBox.getY() + 2).getARGB(), light) << "box gone";

    r = run ({ "--zoom", "2", "--dark", "--status" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (r.image.getPixelAt (statusBox.getX() + 2, statusBox.getY() + 2).getARGB(), qelDark[1].getARGB());
    EXPECT_EQ (r.image.getPixelAt (statusBox.getX() - 2, statusBox.getY() - 2).getARGB(), dark);
    EXPECT_GT (inkIn (r.image, readOut, dark), 20);

    // The playhead at the middle of the 2-second timeline: a 3-pixel accent line.
    r = run ({ "--zoom", "2", "--playhead", "1" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto accent = qelLight[14].getARGB();
    int lineColumns = 0;
    for (int x = 600; x < 720; ++x)
        lineColumns += r.image.getPixelAt (x, 199 + 10).getARGB() == accent ? 1 : 0;
    EXPECT_EQ (lineColumns, 3);
    EXPECT_EQ (r.image.getPixelAt (661, 199 + 10).getARGB(), accent);

    // The count field open: the "+" gives way to the row count.
    const auto plus = run ({ "--zoom", "2" }).image;
    r = run ({ "--zoom", "2", "--count-field" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const juce::Rectangle<int> countField (145, 453, 50, 29);
    int differing = 0;
    for (int y = countField.getY(); y < countField.getBottom(); ++y)
        for (int x = countField.getX(); x < countField.getRight(); ++x)
            differing += r.image.getPixelAt (x, y) != plus.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 20);

    // A loop over the middle second: a bar in the band above the lanes, the
    // lanes tinted beneath it and only there.
    r = run ({ "--zoom", "2", "--loop", "0.5", "1.5" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto bandY = 168 + 13;
    EXPECT_EQ (r.image.getPixelAt (661, bandY).getARGB(), accent);
    EXPECT_NE (r.image.getPixelAt (400, bandY).getARGB(), accent);
    EXPECT_NE (r.image.getPixelAt (700, 199 + 10), plus.getPixelAt (700, 199 + 10));
    EXPECT_EQ (r.image.getPixelAt (1000, 199 + 10), plus.getPixelAt (1000, 199 + 10));

    // A match needs two files; a playhead needs a number.
    const auto bad = [&] (const juce::StringArray& args) { return runSnapshot (out, args).exitCode; };
    out.deleteFile();
    EXPECT_EQ (bad ({ "--status", tracks.paths[0] }), 2);
    EXPECT_EQ (bad ({ "--match" }), 2);
    EXPECT_EQ (bad ({ "--playhead", "soon", tracks.paths[0] }), 2);
    EXPECT_EQ (bad ({ "--playhead", "-3", tracks.paths[0] }), 2);
    EXPECT_EQ (bad ({ "--playhead" }), 2);
    EXPECT_EQ (bad ({ "--loop", "1.5", "0.5", tracks.paths[0] }), 2);
    EXPECT_EQ (bad ({ "--loop", "1" }), 2);
    EXPECT_FALSE (out.exists());
}

// The user's guide's picture: one whole, separate disc per mark, so none is
// cut off by the window's edge or hides another, and nothing else changed.
TEST (SnapshotTool, AnnotateDrawsSeventeenWholeSeparateMarks)
{
    Tracks tracks;
    const juce::StringArray window { "--loop", "0.5", "1.5", "--playhead", "1" };
    const auto plain = tracks.snapshot (window, "plain.png");
    auto options = window;
    options.add ("--annotate");
    const auto marked = tracks.snapshot (options, "marked.png");
    ASSERT_EQ (marked.exitCode, 0) << marked.output;
    ASSERT_EQ (marked.image.getBounds(), plain.image.getBounds());

    const auto w = plain.image.getWidth(), h = plain.image.getHeight();
    std::vector<bool> changed ((size_t) (w * h)), seen ((size_t) (w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            changed[(size_t) (y * w + x)] = marked.image.getPixelAt (x, y) != plain.image.getPixelAt (x, y);

    std::vector<juce::Rectangle<int>> discs;
    for (int start = 0; start < w * h; ++start)
    {
        if (! changed[(size_t) start] || seen[(size_t) start])
            continue;
        juce::Rectangle<int> extent (start % w, start / w, 1, 1);
        std::vector<int> todo { start };
        seen[(size_t) start] = true;
        while (! todo.empty())
        {
            const auto i = todo.back();
            todo.pop_back();
            const auto x = i % w, y = i / w;
            extent = extent.getUnion ({ x, y, 1, 1 });
            for (const auto& [dx, dy] : { std::pair (1, 0), std::pair (-1, 0), std::pair (0, 1), std::pair (0, -1) })
                if (const auto nx = x + dx, ny = y + dy; nx >= 0 && ny >= 0 && nx < w && ny < h)
                    if (const auto j = ny * w + nx; changed[(size_t) j] && ! seen[(size_t) j])
                    {
                        seen[(size_t) j] = true;
                        todo.push_back (j);
                    }
        }
        discs.push_back (extent);
    }
    ASSERT_EQ (discs.size(), 17u);
    for (const auto& disc : discs)
    {
        EXPECT_GE (disc.getWidth(), 16) << disc.toString();
        EXPECT_GE (disc.getHeight(), 16) << disc.toString();
        EXPECT_LE (disc.getWidth(), 19) << disc.toString();
    }

    // The marks need a window to mark.
    const auto bad = [&] (const juce::StringArray& args) { return runSnapshot (tracks.temp.file ("bad.png"), args).exitCode; };
    EXPECT_EQ (bad ({ "--annotate" }), 2);
    EXPECT_EQ (bad ({ "--annotate", "--panel", "export", tracks.paths[0] }), 2);
}

TEST (SnapshotTool, DrawsThePanelsOverTheWindow)
{
    Tracks tracks;
    const auto exported = tracks.temp.file ("A.wav");
    ASSERT_TRUE (StoredNameWav::writeWav (fixtures::makeSine (2, 4800, 48000.0, 440.0, 0.3), 48000.0, exported,
                                          "Song.flac"));
    struct Case
    {
        juce::StringArray options;
        juce::uint32 background;
        int width;
        /** Where the panel's background is looked for; -1: where row A's selector was. */
        int probeX = -1;
    };
    const Case cases[] = {
        { { "--panel", "export" }, 0xFFDCD9D5, 739 },
        { { "--panel", "decode", "--decode-file", exported.getFullPathName() }, 0xFFDCD9D5, 739 },
        { { "--panel", "update", "--dark", "--zoom", "2" }, 0xFF1A1A1A, 1478 },
        { { "--panel", "abx", "--abx-trial", "5" }, 0xFFDCD9D5, 739 },
        { { "--panel", "abx", "--abx-trial", "done", "--dark" }, 0xFF1A1A1A, 739 },
        // Its letter buttons stand where the selectors were: it is looked at beside them.
        { { "--panel", "ratings" }, 0xFFDCD9D5, 739, 10 },
        { { "--panel", "reveal", "--dark" }, 0xFF1A1A1A, 739 },
    };
    for (const auto& c : cases)
    {
        const auto run = tracks.snapshot (c.options, "panel.png");
        ASSERT_EQ (run.exitCode, 0) << run.output;
        ASSERT_TRUE (run.image.isValid());
        EXPECT_EQ (run.image.getWidth(), c.width);
        // The panel covers the lanes: where row A's selector was, the panel's background.
        const auto s = (float) c.width / 1478.0f;
        const auto x = c.probeX >= 0 ? c.probeX : (int) (87 * s) + 2;
        const auto y = (int) (199 * s) + (int) (58 * s) - 2;
        EXPECT_EQ (run.image.getPixelAt (x, y).getARGB(), c.background) << c.options.joinIntoString (" ");
        // Its frame runs round the edge.
        EXPECT_NE (run.image.getPixelAt (run.image.getWidth() / 2, 0).getARGB(), c.background);
    }
}

TEST (SnapshotTool, DrawsTheMainMenuOpenBelowTheTitle)
{
    Tracks tracks;
    const auto out = tracks.temp.file ("menu.png");
    auto args = juce::StringArray { "--menu" };
    args.addArray (tracks.paths);
    const auto run = runSnapshot (out, args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_TRUE (run.image.isValid());
    // Ten items do not fit in a window three rows high: the picture grows.
    EXPECT_EQ (run.image.getWidth(), 739);
    EXPECT_GT (run.image.getHeight(), 269);
    // Below the window only the menu is drawn: opaque under it, transparent beside it.
    const auto y = run.image.getHeight() - 3;
    int opaque = 0;
    for (int x = 0; x < run.image.getWidth(); ++x)
        opaque += run.image.getPixelAt (x, y).getAlpha() == 0xFF ? 1 : 0;
    EXPECT_GT (opaque, 100);
    EXPECT_EQ (run.image.getPixelAt (3, y).getAlpha(), 0);
}

TEST (SnapshotTool, SavesTheStateAndShowsItRestoredWithAMissingFileNoted)
{
    Tracks tracks;
    const auto saved = tracks.temp.file ("saved.state");
    const auto first = tracks.snapshot ({ "--blind", "--save-state", saved.getFullPathName() }, "saved.png");
    ASSERT_EQ (first.exitCode, 0) << first.output;
    ASSERT_TRUE (saved.existsAsFile());

    // Restored with no files of its own, the tool saves the same state again.
    const auto again = tracks.temp.file ("again.state");
    const auto same = runSnapshot (tracks.temp.file ("same.png"), { "--restore-state", saved.getFullPathName(),
                                                                    "--save-state", again.getFullPathName() });
    ASSERT_EQ (same.exitCode, 0) << same.output;
    EXPECT_EQ (again.loadFileAsString(), saved.loadFileAsString());
    EXPECT_EQ (same.image.getBounds(), first.image.getBounds());

    // With a file gone, blind mode comes back off, and the picture shows it.
    ASSERT_TRUE (juce::File (tracks.paths[1]).deleteFile());
    const auto missing = runSnapshot (tracks.temp.file ("missing.png"), { "--restore-state", saved.getFullPathName() });
    ASSERT_EQ (missing.exitCode, 0) << missing.output;
    EXPECT_TRUE (missing.image.isValid());
}

TEST (SnapshotTool, ShowsAClearedRowAndARefusedFile)
{
    Tracks tracks;
    const auto inkIn = [] (const juce::Image& image, juce::Rectangle<int> area) {
        int ink = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += image.getPixelAt (x, y) != image.getPixelAt (area.getX(), area.getY()) ? 1 : 0;
        return ink;
    };
    // At zoom 1 row B's track box runs from x 105, y 139, 29 high; its name
    // starts 10 pixels in. The info line ends 6 pixels above the bottom.
    const juce::Rectangle<int> nameB (140, 141, 300, 25);

    const auto plain = tracks.snapshot ({}, "plain.png");
    ASSERT_EQ (plain.exitCode, 0) << plain.output;
    EXPECT_GT (inkIn (plain.image, nameB), 20) << "second.wav is shown";

    const auto cleared = tracks.snapshot ({ "--clear", "B" }, "cleared.png");
    ASSERT_EQ (cleared.exitCode, 0) << cleared.output;
    EXPECT_EQ (cleared.image.getHeight(), 269);
    EXPECT_EQ (inkIn (cleared.image, nameB), 0) << "row B is empty";
    EXPECT_GT (inkIn (cleared.image, { 140, 101, 300, 25 }), 20) << "row A keeps its name";

    const auto notes = tracks.temp.file ("notes.txt");
    notes.replaceWithText ("not audio at all");
    const auto refused = tracks.snapshot ({ "--refused", notes.getFullPathName() }, "refused.png");
    ASSERT_EQ (refused.exitCode, 0) << refused.output;
    // The refused file took a fourth row, grey, and the line says why.
    EXPECT_EQ (refused.image.getHeight(), 309);
    EXPECT_EQ (refused.image.getPixelAt (108, 219 + 26).getARGB(), qelFlashGrey.getARGB());
    EXPECT_EQ (refused.image.getPixelAt (108, 179 + 26).getARGB(), qelLight[0].getARGB());
    EXPECT_GT (inkIn (refused.image, { 8, 284, 360, 19 }), 50);

    // A file that loads is not a refusal; a row must be a row.
    const auto out = tracks.temp.file ("bad.png");
    out.deleteFile();
    EXPECT_EQ (runSnapshot (out, { "--refused", tracks.paths[0] }).exitCode, 1);
    EXPECT_EQ (runSnapshot (out, { "--clear", "K", tracks.paths[0] }).exitCode, 2);
    EXPECT_EQ (runSnapshot (out, { "--clear" }).exitCode, 2);
    EXPECT_FALSE (out.exists());
}

namespace
{
/** Columns of a band of rows where the two pictures differ: first and last, or -1. */
std::pair<int, int> differingColumns (const juce::Image& a, int aTop, const juce::Image& b, int bTop, int height,
                                     int fromX = 0)
{
    std::pair<int, int> span { -1, -1 };
    for (int x = fromX; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
        for (int y = 0; y < height; ++y)
            if (a.getPixelAt (x, aTop + y) != b.getPixelAt (x, bTop + y))
            {
                span.first = span.first < 0 ? x : span.first;
                span.second = x;
                break;
            }
    return span;
}
} // namespace

TEST (SnapshotTool, LongNamesAreCutInTheirMiddleAndHoverShowsOneWholeInTheInfoLine)
{
    fixtures::TempFolder temp;
    juce::StringArray paths;
    for (const auto* version : { "v11", "v12" })
    {
        const auto file = temp.file (juce::String ("Album Title - 03 - A Much Longer Song Name (Final Master, 24-bit) ") + version + ".wav");
        fixtures::writeAudioFile (file, fixtures::makeSine (2, 22050, 44100.0, 440.0, 0.5), 44100.0);
        paths.add (file.getFullPathName());
    }
    auto hovered = juce::StringArray { "--zoom", "0.75", "--hover", "B" };
    hovered.addArray (paths);
    auto plain = juce::StringArray { "--zoom", "0.75" };
    plain.addArray (paths);
    const auto withHover = runSnapshot (temp.file ("hover.png"), hovered);
    const auto without = runSnapshot (temp.file ("plain.png"), plain);
    ASSERT_EQ (withHover.exitCode, 0) << withHover.output;
    ASSERT_EQ (without.exitCode, 0) << without.output;
    ASSERT_TRUE (withHover.image.isValid());
    EXPECT_EQ (withHover.image.getBounds(), without.image.getBounds());

    // The track boxes of rows A and B (29 pixels apart, 21 high from y 74, from
    // x 76) differ: the ends of the names are shown.
    const auto rows = differingColumns (without.image, 74, without.image, 74 + 29, 21, 76);
    EXPECT_GE (rows.first, 0);

    // The info line, at the bottom, holds the whole name: far wider than the
    // room a lane gives it (about 230 pixels at this zoom).
    const auto lineHeight = 20;
    const auto line = differingColumns (withHover.image, withHover.image.getHeight() - lineHeight, without.image,
                                        without.image.getHeight() - lineHeight, lineHeight);
    ASSERT_GE (line.first, 0);
    EXPECT_GT (line.second - line.first, 280);

    EXPECT_NE (runSnapshot (temp.file ("bad.png"), { "--hover", "C", paths[0], paths[1] }).exitCode, 0);
}

TEST (SnapshotTool, ShowsALaneMidLoadWithItsProgressInBothThemes)
{
    Tracks tracks;
    const auto coming = tracks.temp.file ("coming.wav");
    fixtures::writeAudioFile (coming, fixtures::makeSine (2, 44100 * 20, 44100.0, 440.0, 0.5), 44100.0);
    for (const auto dark : { false, true })
    {
        juce::StringArray options { "--loading", coming.getFullPathName() };
        if (dark)
            options.add ("--dark");
        const auto shot = tracks.snapshot (options, dark ? "loading-dark.png" : "loading.png");
        ASSERT_EQ (shot.exitCode, 0) << shot.output;
        // The file took a fourth row (track box from x 105, y 219, 29 high),
        // whose bar along the box's foot is held at 40 %: filled near its
        // start, not past the middle.
        EXPECT_EQ (shot.image.getHeight(), 309);
        const auto accent = (dark ? qelDark : qelLight)[14].getARGB();
        EXPECT_EQ (shot.image.getPixelAt (120, 245).getARGB(), accent);
        EXPECT_NE (shot.image.getPixelAt (shot.image.getWidth() - 40, 245).getARGB(), accent);
        EXPECT_NE (shot.image.getPixelAt (120, 179 + 26).getARGB(), accent) << "row C holds a track, no bar";
    }
}
