/*
 * Compares the editor's geometry, child order and colours with tables of expected values. The zoom
 * table drives the first two tests: they load tracks into a fresh harness before the editor opens,
 * then read the window size or the bounds of its children. The other two look at stacking order
 * and visibility with no track loaded, and at the colours of both themes. The theme is a global
 * pointer that outlives a harness, so the colour test puts it back at its end.
 */
#include "EditorHarness.h"
#include "ui/editor/EditorLayout.h"

namespace
{
using R = juce::Rectangle<int>;

/** Worked out by hand from the design units for a window with three lanes. */
struct ZoomCase
{
    float zoom;
    // The window's width does not depend on the tracks, its height does: height2, height3 and
    // height10 are for 2, 3 and 10 lanes.
    int width, height2, height3, height10;
    // The middle lane has no entry of its own; its position is checked through the spacing of the
    // lanes.
    R title, lane0, lane2;
    int selectorWidth, boxSize, letterWidth, waveAreaX, waveAreaWidth;
    R add, count, info, prev, next, play, stop, match, blind, shuffle, lufs;
};

const ZoomCase zoomCases[] = {
    { 0.75f, 554, 180, 201, 411, R (345, 15, 194, 18), R (32, 74, 381, 21), R (32, 132, 381, 21), 44, 21, 18, 76,
      337, R (32, 166, 21, 10), R (53, 166, 18, 10), R (4, 100, 546, 96), R (31, 49, 10, 10), R (44, 49, 10, 10),
      R (262, 47, 12, 14), R (283, 49, 10, 10), R (501, 79, 21, 10), R (501, 108, 21, 10), R (501, 137, 21, 10),
      R (482, 49, 59, 10) },
    { 1.0f, 739, 240, 269, 549, R (458, 21, 260, 25), R (43, 99, 512, 29), R (43, 179, 512, 29), 62, 29, 25, 105,
      450, R (43, 226, 29, 14), R (72, 226, 25, 14), R (6, 134, 727, 128), R (41, 66, 14, 14), R (60, 66, 14, 14),
      R (349, 64, 16, 18), R (376, 66, 14, 14), R (667, 106, 29, 14), R (667, 146, 29, 14), R (667, 186, 29, 14),
      R (641, 66, 80, 14) },
    { 1.25f, 924, 300, 336, 686, R (573, 26, 325, 31), R (54, 124, 639, 36), R (54, 222, 639, 36), 77, 36, 31, 131,
      562, R (54, 280, 36, 18), R (90, 280, 31, 18), R (7, 168, 910, 161), R (51, 82, 18, 18), R (75, 82, 18, 18),
      R (438, 80, 19, 22), R (469, 82, 18, 18), R (834, 132, 36, 18), R (834, 182, 36, 18), R (834, 232, 36, 18),
      R (802, 82, 100, 18) },
    // 739 x 1.5 = 1108.5, which juce::roundToInt rounds to the even 1108.
    { 1.5f, 1108, 360, 403, 823, R (688, 31, 389, 37), R (65, 149, 765, 43), R (65, 267, 765, 43), 91, 43, 37, 156,
      674, R (65, 337, 43, 21), R (108, 337, 37, 21), R (8, 201, 1092, 193), R (62, 98, 21, 21), R (90, 98, 21, 21),
      R (526, 96, 22, 25), R (561, 98, 21, 21), R (1000, 158, 43, 21), R (1000, 217, 43, 21),
      R (1000, 276, 43, 21), R (962, 98, 119, 21) },
    { 2.0f, 1478, 480, 538, 1098, R (916, 42, 520, 50), R (87, 199, 1024, 58), R (87, 359, 1024, 58), 124, 58, 50,
      211, 900, R (87, 453, 58, 29), R (145, 453, 50, 29), R (12, 269, 1454, 257), R (82, 132, 29, 29),
      R (121, 132, 29, 29), R (702, 130, 29, 33), R (747, 132, 29, 29), R (1333, 212, 58, 29),
      R (1333, 292, 58, 29), R (1333, 372, 58, 29), R (1282, 132, 160, 29) },
};

std::string zoomName (float zoom) { return "zoom " + std::to_string (zoom); }
} // namespace

TEST (EditorLayout, WindowSizeFollowsTheZoomAndTheNumberOfLoadedTracks)
{
    for (const auto& c : zoomCases)
    {
        // No track and two tracks share a height because the editor keeps at least two lanes. Ten
        // is the count at which the button for adding a track disappears.
        const std::pair<int, int> loadedToHeight[] = { { 0, c.height2 }, { 2, c.height2 }, { 3, c.height3 },
                                                       { 10, c.height10 } };
        for (const auto& [loaded, height] : loadedToHeight)
        {
            // A new harness for every count: the tracks are in place before the editor is built,
            // so this checks the size it opens with and not a later resize.
            EditorHarness h (c.zoom);
            for (int slot = 0; slot < loaded; ++slot)
                h.loadTrack (slot, 0.1);
            auto& editor = h.openEditor();
            EXPECT_EQ (editor.getWidth(), c.width) << zoomName (c.zoom) << ", " << loaded << " tracks";
            EXPECT_EQ (editor.getHeight(), height) << zoomName (c.zoom) << ", " << loaded << " tracks";
            EXPECT_EQ ((int) editor.lanes.size(), std::max (2, loaded));
            EXPECT_EQ (editor.addTrackButton.isVisible(), loaded < 10);
        }
    }
}

TEST (EditorLayout, EveryChildSitsWhereTheDesignUnitsPutItAtEveryZoom)
{
    for (const auto& c : zoomCases)
    {
        // Adds the zoom to the message of any check that fails in this pass, as the checks below
        // do not name it themselves.
        SCOPED_TRACE (zoomName (c.zoom));
        EditorHarness h (c.zoom);
        for (int slot = 0; slot < 3; ++slot)
            h.loadTrack (slot, 0.1);
        auto& e = h.openEditor();
        const R whole (0, 0, c.width, c.height3);

        EXPECT_EQ (e.titleButton.getBounds(), c.title);
        // The font scales with the window's rounded width and not with the zoom itself: 41.5 x 739
        // / 1478 = 20.75 at zoom 1. Working from the zoom would be slightly off wherever the width
        // was rounded.
        EXPECT_FLOAT_EQ (e.titleButton.fontHeight, 41.5f * (float) c.width / 1478.0f);
        ASSERT_EQ (e.lanes.size(), 3u);
        EXPECT_EQ (e.lanes[0]->getBounds(), c.lane0);
        // Equal steps place the middle lane: at zoom 1 the outer lanes start at 99 and 179, so it
        // must start at 139.
        EXPECT_EQ (e.lanes[1]->getY() - e.lanes[0]->getY(), e.lanes[2]->getY() - e.lanes[1]->getY());
        EXPECT_EQ (e.lanes[2]->getBounds(), c.lane2);
        for (const auto& lane : e.lanes)
        {
            EXPECT_EQ (lane->selectorWidth, c.selectorWidth);
            EXPECT_EQ (lane->boxSize, c.boxSize);
            EXPECT_EQ (lane->letterWidth, c.letterWidth);
        }
        // Selector and waveform area together fill a lane. At zoom 1 the lane starts at 43 and the
        // selector is 62 wide, so the area starts at 105, and 62 + 450 is the lane's width of 512.
        EXPECT_EQ (e.waveAreaX, c.waveAreaX);
        EXPECT_EQ (e.waveAreaWidth, c.waveAreaWidth);
        // The track box of every lane is the waveform area.
        EXPECT_EQ (e.lanes[0]->getX() + e.lanes[0]->selectorWidth, c.waveAreaX);
        EXPECT_EQ (e.addTrackButton.getBounds(), c.add);
        EXPECT_EQ (e.countFieldBounds, c.count);
        EXPECT_EQ (e.infoOverlay.getBounds(), c.info);
        // Cut down to a whole number, not rounded: at a width of 1108, 36 x 1108 / 1478 is about
        // 26.99 and must give 26.
        EXPECT_FLOAT_EQ (e.infoOverlay.fontHeight, (float) (int) (36.0f * (float) c.width / 1478.0f));
        EXPECT_EQ (e.prevButton.getBounds(), c.prev);
        EXPECT_EQ (e.nextButton.getBounds(), c.next);
        EXPECT_EQ (e.playButton.getBounds(), c.play);
        EXPECT_EQ (e.stopButton.getBounds(), c.stop);
        EXPECT_EQ (e.matchButton.getBounds(), c.match);
        EXPECT_EQ (e.blindButton.getBounds(), c.blind);
        EXPECT_EQ (e.shuffleButton.getBounds(), c.shuffle);
        // The painted field and the text editor that opens over it share one rectangle, so the
        // number does not jump when editing starts.
        EXPECT_EQ (e.lufsFieldBounds, c.lufs);
        EXPECT_EQ (e.lufsEditor.getBounds(), c.lufs);
        EXPECT_EQ (e.playheadOverlay.getBounds(), whole);
        // The panels and the status box are zoomed as a whole: where they
        // land covers the editor, a pixel of rounding past its edges at most.
        for (auto* cover : std::initializer_list<juce::Component*> { &e.statusOverlay, &e.exportPanel, &e.decodePanel,
                                                                      &e.updatePanel })
        {
            // getLocalArea takes the component's transform into account. Plain getBounds values
            // would not show on their own how the zoomed panel lies over the editor.
            const auto landed = e.getLocalArea (cover, cover->getLocalBounds());
            EXPECT_TRUE (landed.contains (whole)) << landed.toString();
            // Four pixels more in each dimension around the same centre lets the cover reach up to
            // two pixels past every edge.
            EXPECT_TRUE (whole.withSizeKeepingCentre (whole.getWidth() + 4, whole.getHeight() + 4).contains (landed))
                << landed.toString();
        }
    }
}

TEST (EditorLayout, MembersAreChildrenInTheirOrderAndVisibility)
{
    EditorHarness h;
    auto& e = h.openEditor();
    h.tick(); // with no track loaded, previous and next hide at the first tick
    const std::pair<juce::Component*, bool> children[] = {
        { &e.titleButton, true },  { &e.addTrackButton, true }, { &e.matchButton, true },
        { &e.playButton, true },   { &e.stopButton, true },     { &e.prevButton, false },
        { &e.nextButton, false },  { &e.blindButton, true },    { &e.shuffleButton, true },
        { &e.statusOverlay, false }, { &e.exportPanel, false },  { &e.decodePanel, false },
        { &e.updatePanel, false }, { &e.lufsEditor, false },    { &e.countEditor, false },
        { &e.infoOverlay, true },  { e.lanes[0].get(), true },  { e.lanes[1].get(), true },
    };
    // Starts below the first valid index, so a child at index 0 passes. The indices only have to
    // grow: other children may sit in between, but a swapped pair fails.
    int previousIndex = -1;
    for (const auto& [child, visible] : children)
    {
        const auto index = e.getIndexOfChildComponent (child);
        // getIndexOfChildComponent returns -1 for a component that is not a child, and the order
        // check would mean nothing then.
        ASSERT_GE (index, 0);
        EXPECT_GT (index, previousIndex) << "stacking order";
        previousIndex = index;
        EXPECT_EQ (child->isVisible(), visible) << index;
    }
    // Nothing sits in front of the playhead overlay.
    EXPECT_EQ (e.getIndexOfChildComponent (&e.playheadOverlay), e.getNumChildComponents() - 1);
    EXPECT_TRUE (e.infoOverlay.text.isEmpty());
    EXPECT_TRUE (e.playButton.drawAsTriangle);
    EXPECT_EQ (e.titleButton.getButtonText(), "QUILLANE");
    EXPECT_EQ (e.titleButton.justification, juce::Justification (juce::Justification::centredRight));
    for (auto* button : { &e.addTrackButton, &e.matchButton, &e.playButton, &e.stopButton, &e.prevButton,
                          &e.nextButton, &e.blindButton, &e.shuffleButton })
    {
        EXPECT_TRUE (button->squareCorners);
        EXPECT_TRUE (button->getButtonText().isEmpty()); // the editor paints their labels
    }
}

TEST (EditorLayout, ColoursFollowTheThemePreference)
{
    struct Case
    {
        bool light;
        // The off colour of the shuffle button depends on the number of tracks in the light theme,
        // hence the field's name and the two tracks loaded below.
        juce::uint32 background, transport, playOn, shuffleOffTwoTracks;
    };
    const Case cases[] = { { true, 0xFFDCD9D5, 0xFF2B2B2B, 0xFFB95D26, 0xFF2B2B2B },
                           { false, 0xFF1A1A1A, 0xFF464441, 0xFF6E4B35, 0xFF464441 } };
    for (const auto& c : cases)
    {
        EditorHarness h (1.0f, c.light);
        auto& e = h.openWithTracks (2, 0.1);
        EXPECT_EQ (qelCurrentTheme, c.light ? &qelLight : &qelDark);
        EXPECT_EQ (e.prevButton.offColour.getARGB(), c.transport);
        EXPECT_EQ (e.nextButton.onColour.getARGB(), c.transport);
        EXPECT_EQ (e.playButton.offColour.getARGB(), c.transport);
        EXPECT_EQ (e.playButton.onColour.getARGB(), c.playOn);
        EXPECT_EQ (e.shuffleButton.offColour.getARGB(), c.shuffleOffTwoTracks);
        // The button's text takes the window's background colour, so both are checked against the
        // same entry.
        EXPECT_EQ (e.addTrackButton.textColour.getARGB(), c.background);
        EXPECT_EQ (e.titleButton.colour.getARGB(), (*qelCurrentTheme)[12].getARGB());
        EXPECT_EQ (e.countEditor.findColour (juce::TextEditor::textColourId).getARGB(),
                   (*qelCurrentTheme)[1].getARGB());
        // A pixel near the top left corner lies outside the lanes, buttons and fields, so it shows
        // the painted background itself.
        EXPECT_EQ (gui::argbAt (gui::paintOnce (e), 2, 2), c.background);
    }
    // The last case leaves the global pointer on the dark theme. Without this line that would
    // carry over into whatever runs next in the same process.
    qelCurrentTheme = &qelLight;
}
