/*
 * Checks an overlay that writes a short help or status text at the bottom left of its area. Each
 * painted image is reduced to a count of pixels per colour or to the rectangle around the ink, so
 * colour, position and number of lines can be judged without knowing the glyph shapes. The palette
 * is process-wide, so the test that switches it sets the light one again at its end.
 */
#include "GuiDriver.h"
#include "ui/theme/ThemePalette.h"
#include "ui/views/InfoOverlay.h"

#include <map>

namespace
{
/** Painted pixels of an image, counted by colour. */
std::map<juce::uint32, int> inkByColour (const juce::Image& image)
{
    // Fully transparent pixels are skipped, so an empty map means that nothing was painted.
    std::map<juce::uint32, int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                ++ink[image.getPixelAt (x, y).getARGB()];
    return ink;
}

juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    // Stays empty when nothing is painted. The right and bottom edges are exclusive: ink in row
    // 121 gives a bottom of 122.
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}
} // namespace

TEST (InfoOverlay, TextSitsBottomLeftInTheThemesColourAndEmptyDrawsNothing)
{
    InfoOverlay overlay;
    overlay.setBounds (0, 0, 715, 122);
    overlay.fontHeight = 18.0f;
    // Both start as true, so the false values below must have been written by the overlay.
    bool self = true, children = true;
    overlay.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    EXPECT_TRUE (inkByColour (gui::paintOnce (overlay)).empty());

    overlay.text = "Stop: Stops playback. Double-click to go back to the start.";
    const std::pair<const ThemePalette*, juce::Colour> themes[] = { { &qelLight, qelLight[14] },
                                                                     { &qelDark, qelDark[1] } };
    for (const auto& [palette, colour] : themes)
    {
        // The same overlay is painted under both palettes and is not told about the change, so the
        // colour has to be looked up when painting.
        qelCurrentTheme = palette;
        const auto image = gui::paintOnce (overlay);
        const auto ink = inkByColour (image);
        ASSERT_FALSE (ink.empty());
        // Every solid pixel is the text's colour; the rest is its antialiased edge.
        int solid = 0;
        for (const auto& [argb, count] : ink)
        {
            if ((argb >> 24) != 0xFF)
                continue;
            EXPECT_EQ (argb, colour.getARGB());
            solid += count;
        }
        EXPECT_GT (solid, 0);
        const auto bounds = inkBounds (image);
        EXPECT_LT (bounds.getX(), 4);
        EXPECT_GT (bounds.getBottom(), 122 - 8);
        // Two lines of height 18 would need about 36 pixels, so less than 30 means a single line.
        EXPECT_LT (bounds.getHeight(), 30) << "one line";
    }
    qelCurrentTheme = &qelLight;
}

TEST (InfoOverlay, ALongTextWrapsUpwardToFourLinesAtMost)
{
    InfoOverlay overlay;
    overlay.setBounds (0, 0, 300, 200);
    overlay.fontHeight = 18.0f;
    juce::String text;
    // This makes 40 * 52 = 2080 characters, far more than four lines of 300 pixels can hold.
    for (int i = 0; i < 40; ++i)
        text << "Match LUFS matches all tracks to the same loudness. ";
    overlay.text = text;
    const auto bounds = inkBounds (gui::paintOnce (overlay));
    EXPECT_GT (bounds.getBottom(), 200 - 8);
    EXPECT_GT (bounds.getHeight(), 3 * 18);
    // The area is 200 pixels high and has room for more, so the limit of 4 * 18 + 6 = 78 comes
    // from the overlay and not from its size.
    EXPECT_LE (bounds.getHeight(), 4 * 18 + 6) << "four lines at most";
}

// A refused file's name longer than a line shows whole, its end included,
// on the lines above the last: nothing of it is cut off with dots.
TEST (InfoOverlay, ANameLongerThanTheLineWrapsAndShowsItsEnd)
{
    InfoOverlay overlay;
    overlay.setBounds (0, 0, 715, 122);
    overlay.fontHeight = 18.0f;
    juce::String name;
    // Eleven pieces of 17 characters make exactly 187. The name has no spaces, so it offers no
    // ordinary place to break a line.
    while (name.length() < 187)
        name << "Final_Master_Take";
    name = name.substring (0, 187) + "_v2.wav";
    overlay.text = name + ": holds no audio";

    const auto lines = overlay.linesShown();
    ASSERT_GT (lines.size(), 1);
    EXPECT_FALSE (lines.joinIntoString ("").contains ("..."));
    // The name is split across lines, so the lines are joined and freed of spaces before it is
    // searched for.
    EXPECT_TRUE (lines.joinIntoString ("").replace (" ", "").contains (name));
    const auto bounds = inkBounds (gui::paintOnce (overlay));
    EXPECT_GT (bounds.getHeight(), 18 * (lines.size() - 1)) << "drawn on as many lines";
    EXPECT_GT (bounds.getBottom(), 122 - 8);
}
