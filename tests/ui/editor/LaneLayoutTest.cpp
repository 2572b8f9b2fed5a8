#include "EditorHarness.h"
#include "ui/editor/EditorLayout.h"
#include "ui/editor/LaneLayout.h"

namespace
{
constexpr float zooms[] = { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };

/** A lane's track box as the editor lays it out at a zoom, in the lane's coordinates. */
struct ZoomedBox
{
    explicit ZoomedBox (float zoom)
        : layout (EditorLayout::compute (EditorLayout::widthFor (zoom), EditorLayout::heightFor (3, zoom), 3))
    {
        const auto lane = layout.lanes[0];
        box = { layout.selectorWidth, 0, lane.getWidth() - layout.selectorWidth, lane.getHeight() };
    }

    EditorLayout layout;
    juce::Rectangle<int> box;
};

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getAlpha() - b.getAlpha()) + std::abs (a.getRed() - b.getRed())
           + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

/** A point of the read-out's last letter, as painted: the rightmost column
    where the lane painted with and without the read-out differs clearly. */
juce::Point<int> lastInkOfReadOut (LaneComponent& lane)
{
    const auto with = gui::paintOnce (lane);
    const auto shown = lane.loudness;
    lane.loudness = quillane::noValue;
    const auto without = gui::paintOnce (lane);
    lane.loudness = shown;
    for (int x = with.getWidth(); --x >= 0;)
        for (int y = 0; y < with.getHeight(); ++y)
            if (channelDistance (with.getPixelAt (x, y), without.getPixelAt (x, y)) > 200)
                return { x, y };
    return { -1, -1 };
}
} // namespace

TEST (LaneLayout, TheClearZoneIsTheXAloneWithTheReadOutAndNameLeftOfItAtEveryZoom)
{
    const juce::String readOuts[] = { "-11.18 LUFS", "-70.00 LUFS", "-100.00 LUFS", "0.00 LUFS" };
    for (const auto zoom : zooms)
    {
        const ZoomedBox z (zoom);
        for (const auto& text : readOuts)
        {
            SCOPED_TRACE ("zoom " + std::to_string (zoom) + ", " + text.toStdString());
            const auto l = LaneLayout::compute (z.box, z.layout.scale, text);
            EXPECT_FALSE (l.loudness.intersects (l.clearZone));
            EXPECT_LT (l.loudness.getRight(), l.clearZone.getX());
            EXPECT_GE ((float) l.loudness.getWidth(), LaneLayout::textWidth (text, l.loudnessFontHeight));
            EXPECT_TRUE (l.clearZone.contains (l.clearMark));
            EXPECT_EQ (l.clearZone.getRight(), z.box.getRight());
            // The zone is the mark and a margin, far narrower than the read-out.
            EXPECT_LT (l.clearZone.getWidth(), l.loudness.getWidth() / 2);
            EXPECT_LT (l.name.getRight(), l.loudness.getX());
            EXPECT_GE (l.name.getX(), z.box.getX());
        }
        // Without a read-out the name may run up to the zone, never into it.
        const auto l = LaneLayout::compute (z.box, z.layout.scale, {});
        EXPECT_TRUE (l.loudness.isEmpty());
        EXPECT_LT (l.name.getRight(), l.clearZone.getX());
    }
}

TEST (LaneLayout, AClickOnTheLastLetterOfTheReadOutKeepsTheTrackAndOneOnTheXClearsIt)
{
    for (const auto zoom : { 0.75f, 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE ("zoom " + std::to_string (zoom));
        EditorHarness h (zoom);
        auto& e = h.openWithTracks (2);
        auto& lane = *e.lanes[0];
        ASSERT_GT (lane.loudness, quillane::noValue);

        const auto s = lastInkOfReadOut (lane);
        ASSERT_GE (s.x, 0);
        gui::click (lane, s);
        h.tick();
        EXPECT_TRUE (h.processor.session.slots[0].loaded) << "a click at x " << s.x << " of " << lane.getWidth();
        EXPECT_EQ (h.processor.session.selectedSlot.load(), 0);

        gui::click (lane, lane.clearArea.getCentre());
        h.tick();
        EXPECT_FALSE (h.processor.session.slots[0].loaded);
    }
}
