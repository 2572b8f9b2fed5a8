/*
 * Checks one track lane: where its parts lie, what it paints for each theme and state, and how it
 * takes files. The fixture fixes a lane of 1024 x 58 whose track box starts at x 124 and is 900
 * wide, and the pixel positions in the painting tests follow from that. Those tests set the lane's
 * public fields, paint it and read pixels back. The file tests follow the path from a drop or a
 * dialog result to the lane's callbacks, which get either one file with its row or a whole list.
 */
#include "AudioFixtures.h"
#include "GuiDriver.h"
#include "ui/theme/ThemePalette.h"
#include "ui/views/LaneComponent.h"

#include <gtest/gtest.h>

namespace
{
/** A lane laid out as the editor lays it out at zoom 2 (scale 1). */
struct LaneFixture
{
    LaneFixture()
    {
        parent.setSize (1478, 400);
        parent.addAndMakeVisible (lane);
        // The track box begins where the selector part ends, which leaves 1024 - 124 = 900 pixels
        // for it.
        lane.selectorWidth = 124;
        lane.boxSize = 58;
        lane.letterWidth = 50;
        lane.setBounds (87, 199, 1024, 58);
        lane.letter = "A";
        // The lane holds a pointer to the fixture's vector, so a test can fill peaks later and the
        // next paint uses the new values.
        lane.peaks = &peaks;
    }
    // Tests switch the palette directly, and the destructor undoes that even when an ASSERT leaves
    // the test early.
    ~LaneFixture() { qelCurrentTheme = &qelLight; }

    juce::Image paint() { return gui::paintOnce (lane); }

    juce::Component parent;
    LaneComponent lane { 0 };
    std::vector<float> peaks;
};

constexpr juce::uint32 transparent = 0;
} // namespace

TEST (LaneComponent, GeometryFollowsTheBoxAndLetterWidths)
{
    LaneFixture f;
    // The box is as wide as boxSize and half as high as the lane: 58 / 2 = 29, centred on row 29,
    // so it starts at row 15.
    EXPECT_EQ (f.lane.getSelectorBox(), juce::Rectangle<int> (0, 29 - 14, 58, 29));
    // A gap of 12 pixels after the box is taken out of the letter's width, which leaves columns 70
    // to 107.
    EXPECT_EQ (f.lane.getLetterArea(), juce::Rectangle<int> (58 + 12, 0, 50 - 12, 58));
    EXPECT_EQ (f.lane.getTrackBox(), juce::Rectangle<float> (124.0f, 0.0f, 900.0f, 58.0f));
    // The "x" alone, at the right end of the track box (LaneLayoutTest has the rest).
    EXPECT_EQ (f.lane.clearArea.getRight(), 1024);
    EXPECT_EQ (f.lane.clearArea.getHeight(), 58);
    EXPECT_TRUE (f.lane.clearArea.contains (f.lane.layout().clearMark));

    // Narrower than the box: the selector box is centred on the lane.
    f.lane.setSize (40, 20);
    // With a lane of 40 x 20 the box keeps its width of 58 and so starts at x -9, while its height
    // follows the lane and becomes 10.
    EXPECT_EQ (f.lane.getSelectorBox(), juce::Rectangle<int> (20 - 29, 10 - 5, 58, 10));
    // With no room left the width stops at 0 and does not become negative.
    EXPECT_EQ (f.lane.getLetterArea().getWidth(), 0);
}

TEST (LaneComponent, SelectorBoxPerThemeAndState)
{
    struct Case
    {
        const char* what;
        const ThemePalette* theme;
        bool selected;
        int flashTicks;
        juce::uint32 inside, edge;
    };
    // In the light theme an unselected box is only an outline, so inside and edge differ there.
    // The last row shows that the flash grey covers the selection colour.
    const Case cases[] = {
        { "light, not selected: outline only", &qelLight, false, 0, transparent, 0xFF2B2B2B },
        { "light, selected", &qelLight, true, 0, 0xFFB95D26, 0xFFB95D26 },
        { "dark, not selected", &qelDark, false, 0, 0xFF464441, 0xFF464441 },
        { "dark, selected", &qelDark, true, 0, 0xFF6E4B35, 0xFF6E4B35 },
        { "flashing over a selection", &qelLight, true, 3, 0xFF9A9A9A, 0xFF9A9A9A },
    };
    for (const auto& c : cases)
    {
        LaneFixture f;
        // The palette is set after the fixture is made and is reset by its destructor at the end
        // of each round.
        qelCurrentTheme = c.theme;
        f.lane.selected = c.selected;
        f.lane.flashTicks = c.flashTicks;
        const auto image = f.paint();
        const auto box = f.lane.getSelectorBox();
        EXPECT_EQ (gui::argbAt (image, box.getCentreX(), box.getCentreY()), c.inside) << c.what;
        EXPECT_EQ (gui::argbAt (image, box.getX(), box.getCentreY()), c.edge) << c.what;
    }
}

TEST (LaneComponent, ASelectorFlashLastsEightPaints)
{
    LaneFixture f;
    gui::showWindow (f.parent);
    const auto box = f.lane.getSelectorBox();
    // The click alone starts the flash. Its position is given relative to the lane, as is the
    // selector box.
    gui::click (f.lane, { box.getCentreX(), box.getCentreY() });
    EXPECT_EQ (f.lane.flashTicks, 8);
    // Selecting the lane by hand gives the ninth paint a colour of its own, which shows that the
    // flash has ended and the selection is visible again.
    f.lane.selected = true;
    // Each paint takes one tick, so the eight ticks are used up exactly when the loop ends.
    for (int paint = 0; paint < 8; ++paint)
        EXPECT_EQ (gui::argbAt (f.paint(), box.getCentreX(), box.getCentreY()), 0xFF9A9A9Au) << paint;
    EXPECT_EQ (gui::argbAt (f.paint(), box.getCentreX(), box.getCentreY()), qelLight[14].getARGB());
}

TEST (LaneComponent, BlindWithHiddenWaveformIsASolidBlock)
{
    for (const auto* theme : { &qelLight, &qelDark })
    {
        LaneFixture f;
        qelCurrentTheme = theme;
        f.lane.loaded = true;
        f.lane.blind = true;
        f.lane.hideWaveform = true;
        f.lane.fileName = "secret.wav";
        const auto image = f.paint();
        // Two points just inside opposite corners and one in the middle all have the same colour,
        // so the block covers the box and neither a waveform nor a name shows at these points.
        for (const auto& point : { juce::Point<int> (125, 1), { 600, 29 }, { 1020, 56 } })
            EXPECT_EQ (gui::argbAt (image, point.x, point.y), (*theme)[10].getARGB()) << point.toString();
    }
}

TEST (LaneComponent, AWaveformIsDrawnOnTheSharedTimelineAndEndsWithAShorterTrack)
{
    LaneFixture f;
    f.peaks.assign (512, 0.5f);
    f.lane.loaded = true;
    f.lane.blind = true;
    f.lane.hideWaveform = false;
    f.lane.timelineLength = 90000;
    f.lane.trackLength = 30000; // a third of the timeline: columns 0 .. 299 of 900
    const auto image = f.paint();
    // Bars use the text colour at alpha 0x8C, which is 140 of 255 or about 55 percent.
    const auto bar = qelLight[1].withAlpha ((juce::uint8) 0x8C).getARGB();

    // half = (58 - 12) / 2 = 23, centre 29, a bar of 0.5 spans 29 +- 11.5.
    // Column 0 lies on the box's outline, so look at column 1.
    EXPECT_EQ (gui::argbAt (image, 125, 29), bar);
    EXPECT_EQ (gui::argbAt (image, 124 + 299, 29), bar);
    // The bar spans rows 17.5 to 40.5, so row 20 is inside it and row 15 is above it.
    EXPECT_EQ (gui::argbAt (image, 124 + 299, 20), bar);
    EXPECT_EQ (gui::argbAt (image, 124 + 299, 15), transparent);
    // Column 300 is the first one past the track's end: 900 * 30000 / 90000 = 300.
    EXPECT_EQ (gui::argbAt (image, 124 + 300, 29), transparent);
    EXPECT_EQ (gui::argbAt (image, 124 + 600, 29), transparent);

    // A louder display gain makes the bars taller, up to the box less 12 pixels.
    f.lane.displayGain = 10.0f;
    const auto loud = f.paint();
    EXPECT_EQ (gui::argbAt (loud, 130, 7), bar);
    EXPECT_EQ (gui::argbAt (loud, 130, 51), bar);
    EXPECT_EQ (gui::argbAt (loud, 130, 4), transparent);
}

TEST (LaneComponent, WithoutValuesOrTimelineABlindLaneShowsAnEmptyBox)
{
    LaneFixture f;
    f.lane.loaded = true;
    f.lane.blind = true;
    f.lane.hideWaveform = false;
    // The bars are placed by the ratio of track to timeline, which has no meaning for a length of
    // 0. Nothing may be drawn then, although the peaks are all at full height.
    f.lane.timelineLength = 0;
    f.lane.trackLength = 100;
    f.peaks.assign (512, 1.0f);
    const auto image = f.paint();
    EXPECT_EQ (gui::argbAt (image, 600, 29), transparent);
    EXPECT_EQ (gui::argbAt (image, 124, 29), qelLight[10].getARGB()); // the outline
}

TEST (LaneComponent, TheLoudnessTextShowsOnlyWithAValue)
{
    // Counts painted pixels in columns 896 to 975, with a new lane for each value so that nothing
    // carries over.
    const auto inkedRightOfName = [] (double loudness) {
        LaneFixture f;
        f.lane.loaded = true;
        f.lane.fileName = "a.wav";
        f.lane.loudness = loudness;
        const auto image = f.paint();
        int inked = 0;
        // Between the name and the clear mark, where "-14.07 LUFS" ends.
        for (int y = 10; y < 48; ++y)
            for (int x = 1024 - 48 - 80; x < 1024 - 48; ++x)
                inked += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return inked;
    };
    EXPECT_GT (inkedRightOfName (-14.07), 20);
    // A loudness of -120 counts as having no value, so no text is painted at all.
    EXPECT_EQ (inkedRightOfName (-120.0), 0);
}

TEST (LaneComponent, AnyDropIsTakenAndTheDialogShowsEveryFileAfterTheAudioOnes)
{
    LaneComponent lane (0);
    // Only an empty list is refused. The paths below pass with an unknown extension, with none and
    // with one in capitals.
    EXPECT_FALSE (lane.isInterestedInFileDrag ({}));
    for (const auto* path : { "/x/a.ogg", "/x/notes.txt", "/x/take", "/x/a.wave", "/x/a.AIFC" })
        EXPECT_TRUE (lane.isInterestedInFileDrag ({ path })) << path;

    const auto patterns = juce::StringArray::fromTokens (LaneComponent::dialogPatterns, ";", "");
    // The order matters here: the audio patterns come first and the one that matches every file
    // comes last.
    EXPECT_EQ (patterns[0], "*.wav");
    EXPECT_EQ (patterns[patterns.size() - 1], "*");
    for (const auto* pattern : { "*.aif", "*.aiff", "*.aifc", "*.flac", "*.ogg", "*.oga", "*.mp3", "*.wave" })
        EXPECT_TRUE (patterns.contains (pattern)) << pattern;
    // JUCE's own dialog filters with these: every file passes.
    const juce::WildcardFileFilter filter (LaneComponent::dialogPatterns, {}, {});
    // This name has no extension, so only the final "*" pattern can let it through.
    EXPECT_TRUE (filter.isFileSuitable (juce::File ("/x/take")));
    EXPECT_TRUE (filter.isFileSuitable (juce::File ("/x/a.ogg")));
}

TEST (LaneComponent, DialogResultsBecomeOneOrSeveralFilesOrNothing)
{
    fixtures::TempFolder temp;
    const auto present = temp.file ("present.wav");
    // The file needs to exist on disk, because a single result is checked for that before it is
    // passed on.
    present.replaceWithText ("x");
    const auto missing = temp.file ("missing.wav");

    // The lane is made with row 4, and this number has to come back with the chosen file.
    LaneComponent lane (4);
    juce::Array<juce::File> several;
    std::vector<std::pair<int, juce::File>> single;
    lane.onFileChosen = [&] (int row, const juce::File& file) { single.emplace_back (row, file); };
    lane.onFilesChosen = [&] (const juce::Array<juce::File>& files) { several = files; };

    lane.handleDialogResults ({});
    lane.handleDialogResults ({ missing });
    // The folder exists but is not a file, so it is dropped just like an empty result or a missing
    // file.
    lane.handleDialogResults ({ temp.folder });
    EXPECT_TRUE (single.empty());
    EXPECT_TRUE (several.isEmpty());

    // Exactly one existing file goes to onFileChosen, while a list of several goes to
    // onFilesChosen.
    lane.handleDialogResults ({ present });
    ASSERT_EQ (single.size(), 1u);
    EXPECT_EQ (single[0].first, 4);
    EXPECT_EQ (single[0].second, present);

    // Two or more go on as they are, missing ones included.
    lane.handleDialogResults ({ missing, present });
    EXPECT_EQ (several, juce::Array<juce::File> ({ missing, present }));
}

TEST (LaneComponent, ClickingAnEmptyTrackBoxOpensTheAudioFileDialog)
{
    LaneFixture f;
    gui::showWindow (f.parent);
    // Counted after the test's own window is up, so any increase comes from the dialog.
    const auto before = juce::Desktop::getInstance().getNumComponents();
    gui::click (f.lane, { 600, 29 });
    ASSERT_NE (f.lane.chooser, nullptr);
    // The dialog runs asynchronously: the click returns while nothing has been chosen yet.
    EXPECT_EQ (f.lane.chooser->getResults().size(), 0);

    // JUCE's own dialog (no system one here) opens as a window of its own.
    ASSERT_TRUE (gui::pumpUntil ([before] { return juce::Desktop::getInstance().getNumComponents() > before; }));
    // The dialog is found by its type among all desktop windows, since the cast gives null for the
    // others.
    juce::FileChooserDialogBox* dialog = nullptr;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i)))
            dialog = box;
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Select audio files");

    // Destroying the lane's chooser closes the dialog; no result comes back.
    f.lane.chooser.reset();
    // Messages are pumped until the window count is back at its earlier value, which shows that
    // the dialog is gone from the desktop.
    EXPECT_TRUE (gui::pumpUntil ([before] { return juce::Desktop::getInstance().getNumComponents() == before; }));
}
