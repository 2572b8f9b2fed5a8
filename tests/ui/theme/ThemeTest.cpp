/*
 * Checks the two colour palettes, the embedded font and the look that draws menus, labels and
 * call-out boxes. They are tied together by one process-wide pointer to the current palette. A
 * test therefore selects the palette first, then constructs the look and finally paints into an
 * image whose pixels are compared with palette entries. Tests that select a palette do so through
 * a scope object, so the next test starts with the light one again.
 */
#include "GuiDriver.h"
#include "ui/theme/QelLook.h"
#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

namespace
{
/** Restores the process-wide palette after a test that switches it. */
struct ThemeScope
{
    // Only the address is kept, so the palette must outlive its use as the current one. The two
    // palettes used here are globals.
    explicit ThemeScope (const ThemePalette& palette) { qelCurrentTheme = &palette; }
    // This goes back to the light palette, not to whichever was current before, so an inner scope
    // would not bring back the palette of an outer one.
    ~ThemeScope() { qelCurrentTheme = &qelLight; }
};

// The values are ARGB with alpha first: 0x992B2B2B is the text colour at alpha 0x99, which is 153
// of 255 or 60 percent. The position matters, since callers pick colours by index.
const juce::uint32 lightEntries[] = { 0xFFDCD9D5, 0xFF2B2B2B, 0x992B2B2B, 0x00000000, 0xFF2B2B2B,
                                      0xFF2B2B2B, 0xFF2B2B2B, 0xFF2B2B2B, 0xFF2B2B2B, 0x00000000,
                                      0xFF2B2B2B, 0xFF2B2B2B, 0xFF2B2B2B, 0x00000000, 0xFFB95D26,
                                      0xFF2B2B2B, 0xFF2B2B2B, 0xFFB95D26, 0xFFB95D26, 0xFF2B2B2B };
const juce::uint32 darkEntries[] = { 0xFF1A1A1A, 0xFF8F8A82, 0xB28F8A82, 0xFF3B3938, 0xFF8C8982,
                                     0x00000000, 0xFFC6C1B7, 0xFF3E5173, 0xFF7B8392, 0x00000000,
                                     0xFF464441, 0xFF8C8982, 0xFF8F8A82, 0xFF464441, 0xFF6E4B35,
                                     0xFF464441, 0xFF464441, 0xFF6E4B35, 0xFF6E4B35, 0xFF6E4B35 };
} // namespace

TEST (ThemePalette, BothPalettesHoldTheirTwentyEntriesInOrder)
{
    // The loop runs to numEntries, so both tables above need a value for each index. A palette
    // that grows needs new values here too.
    for (int i = 0; i < ThemePalette::numEntries; ++i)
    {
        EXPECT_EQ (qelLight[i].getARGB(), lightEntries[i]) << "light entry " << i;
        EXPECT_EQ (qelDark[i].getARGB(), darkEntries[i]) << "dark entry " << i;
    }
    EXPECT_EQ (qelFlashGrey.getARGB(), 0xFF9A9A9Au);
    EXPECT_EQ (qelFlashOrange.getARGB(), 0xFFB95D26u);
}

TEST (ThemePalette, TheDarkTestFollowsTheCurrentPalette)
{
    // This holds only because each test that switches the palette puts the light one back.
    EXPECT_FALSE (qelIsDarkTheme());
    const ThemeScope dark (qelDark);
    EXPECT_TRUE (qelIsDarkTheme());
}

TEST (ThemeFont, IsTheEmbeddedJostAtTheAskedHeightWithItsKerning)
{
    const auto options = qelThemeFont (23.5f);
    // The next line dereferences the typeface, so a null one has to end the test here.
    ASSERT_NE (options.getTypeface(), nullptr);
    EXPECT_EQ (options.getTypeface()->getName(), "Jost");
    EXPECT_FLOAT_EQ (options.getHeight(), 23.5f);
    // The kerning factor is a proportion of the font height: at 23.5 it adds about 0.45 pixels
    // after each character.
    EXPECT_FLOAT_EQ (options.getKerningFactor(), 0.019f);
    // One typeface for the whole process.
    EXPECT_EQ (qelThemeFont (10.0f).getTypeface(), options.getTypeface());

    const juce::Font font (options);
    EXPECT_GT (juce::GlyphArrangement::getStringWidth (font, "QUILLANE"), 0.0f);
}

TEST (QelLook, ApplyThemeCopiesTheCurrentPaletteIntoTheLook)
{
    for (const auto* palette : { &qelLight, &qelDark })
    {
        // The palette has to be current before the look is constructed, because the look takes its
        // colours from it. At the end of each round the look is destroyed first and the palette is
        // reset after it.
        const ThemeScope scope (*palette);
        QelLook look;
        const auto& p = *palette;
        // Most colours come straight from entries 0, 1, 9 and 10. The label outline is transparent
        // in both themes, the text selection is entry 1 at alpha 0x33 (20 percent), and a
        // highlighted menu item swaps entries 0 and 1.
        const std::pair<int, juce::Colour> expected[] = {
            { juce::ResizableWindow::backgroundColourId, p[0] },
            { juce::Label::textColourId, p[1] },
            { juce::Label::outlineColourId, juce::Colours::transparentBlack },
            { juce::TextEditor::textColourId, p[1] },
            { juce::TextEditor::backgroundColourId, p[9] },
            { juce::TextEditor::outlineColourId, p[10] },
            { juce::TextEditor::highlightColourId, p[1].withAlpha ((juce::uint8) 0x33) },
            { juce::PopupMenu::backgroundColourId, p[0] },
            { juce::PopupMenu::textColourId, p[1] },
            { juce::PopupMenu::highlightedBackgroundColourId, p[1] },
            { juce::PopupMenu::highlightedTextColourId, p[0] },
        };
        for (const auto& [id, colour] : expected)
            EXPECT_EQ (look.findColour (id).getARGB(), colour.getARGB()) << "colour id " << id;
    }
}

TEST (QelLook, EveryFontAndLabelUsesTheEmbeddedTypeface)
{
    QelLook look;
    ASSERT_NE (look.typeface, nullptr);
    EXPECT_EQ (look.typeface->getName(), "Jost");
    // A font of another family and style shows that the look answers with its own typeface
    // whatever is asked for.
    const juce::Font other (juce::FontOptions ("Some Other Family", 12.0f, juce::Font::bold));
    EXPECT_EQ (look.getTypefaceForFont (other), look.typeface);

    juce::Label label;
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 20.0f);
    EXPECT_EQ (look.getPopupMenuBorderSize(), 1);
}

TEST (QelLook, HighlightedMenuItemsAreInvertedAndInactiveTextIsHalfTransparent)
{
    QelLook look;
    const juce::Rectangle<int> area (0, 0, 200, 30);
    // Paints one item into a fresh transparent image, so each pixel read later comes from that
    // item alone. The fixed false argument says that it is not a separator.
    const auto itemImage = [&look, &area] (bool active, bool highlighted, bool ticked, bool subMenu) {
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, area, false, active, highlighted, ticked, subMenu, "Item", {}, nullptr, nullptr);
        return image;
    };

    const auto highlighted = itemImage (true, true, true, true);
    // The point (150, 2) lies above and to the right of the short text, so it shows the bare item
    // background.
    EXPECT_EQ (highlighted.getPixelAt (150, 2).getARGB(), qelLight[1].getARGB());
    // The tick: a 6 x 6 square at (8, h/2 - 3) in the text colour (entry 0 when highlighted).
    EXPECT_EQ (highlighted.getPixelAt (10, 14).getARGB(), qelLight[0].getARGB());
    // The sub-menu arrow starts at x + w - 15.
    EXPECT_EQ (highlighted.getPixelAt (186, 15).getARGB(), qelLight[0].getARGB());

    // An inactive item that is ticked, because the tick gives a solid area in which the half
    // transparent text colour can be measured.
    const auto plain = itemImage (false, false, true, false);
    EXPECT_EQ (plain.getPixelAt (150, 2).getARGB(), qelLight[0].getARGB());
    // For the light palette the red part mixes 0xDC and 0x2B at alpha 0x80: 220 * 127 / 255 + 43 *
    // 128 / 255 is about 131. The comparison below is a tolerant one, as such a blend is rounded.
    const auto tick = plain.getPixelAt (10, 14);
    // Half transparent text colour over the background.
    EXPECT_TRUE (gui::nearlySameColour (tick.getARGB(),
                                        qelLight[0].overlaidWith (qelLight[1].withAlpha ((juce::uint8) 0x80)).getARGB()));
}

TEST (QelLook, ASeparatorIsAFaintLineTenPixelsInFromBothSides)
{
    QelLook look;
    juce::Image image (juce::Image::ARGB, 100, 11, true);
    {
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, { 0, 0, 100, 11 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    // h = 11: the line covers y 4.5 .. 5.5, so rows 4 and 5 each get half of it.
    EXPECT_EQ (image.getPixelAt (9, 5).getAlpha(), 0);
    // With a width of 100 the line covers columns 10 to 89, so columns 9 and 90 stay empty.
    EXPECT_GT (image.getPixelAt (10, 5).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (89, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (90, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 2).getAlpha(), 0);
    // Row 5 is only half covered, so its alpha has to stay low, at 0x33 or less.
    EXPECT_LE (image.getPixelAt (50, 5).getAlpha(), 0x33);
}

TEST (QelLook, ACallOutBoxIsAFlatRectangleInTheBackgroundColour)
{
    const ThemeScope dark (qelDark);
    QelLook look;
    juce::Component parent;
    parent.setSize (300, 300);
    juce::Label content;
    content.setSize (40, 20);
    // The parent and the content are declared before the box, so they are destroyed after it and
    // stay valid for its whole life.
    juce::CallOutBox box (content, { 100, 100, 10, 10 }, &parent);
    box.setSize (60, 40);
    EXPECT_EQ (look.getCallOutBoxBorderSize (box), 0);

    juce::Image image (juce::Image::ARGB, 60, 40, true);
    juce::Graphics g (image);
    juce::Image cache;
    // An empty path is passed in, so the rectangle cannot come from the outline that JUCE hands
    // over. Both opposite corners must be filled, which leaves no room for an arrow or a rounded
    // edge.
    look.drawCallOutBoxBackground (box, g, juce::Path(), cache);
    for (const auto& point : { juce::Point<int> (0, 0), { 59, 39 }, { 30, 20 } })
        EXPECT_EQ (image.getPixelAt (point.x, point.y).getARGB(), qelDark[0].getARGB());
}

TEST (QelLook, TheLightMenuHasAOnePixelFrameInTheTextColourAndTheDarkOneNone)
{
    for (const auto* palette : { &qelLight, &qelDark })
    {
        ThemeScope scope (*palette);
        QelLook look;
        juce::Image image (juce::Image::ARGB, 120, 80, true);
        {
            juce::Graphics g (image);
            look.drawPopupMenuBackground (g, image.getWidth(), image.getHeight());
        }
        // In the dark theme the expected edge equals the fill, which is how a menu without a frame
        // looks.
        const auto edge = palette == &qelLight ? (*palette)[1] : (*palette)[0];
        for (const auto& [x, y] : { std::pair { 0, 0 }, { 119, 79 }, { 60, 0 }, { 0, 40 }, { 119, 40 }, { 60, 79 } })
            EXPECT_EQ (image.getPixelAt (x, y), edge) << x << "," << y;
        // One pixel in from the corner is already the fill, so the frame is exactly one pixel
        // wide.
        EXPECT_EQ (image.getPixelAt (1, 1), (*palette)[0]);
        EXPECT_EQ (image.getPixelAt (60, 40), (*palette)[0]);

        // An item spans the menu's width, highlighted or not, and leaves the frame's sides.
        if (palette != &qelLight)
            continue;
        for (const auto highlighted : { false, true })
        {
            {
                // The item is painted over the menu background already in the image, so the frame
                // is there to be overwritten.
                juce::Graphics g (image);
                look.drawPopupMenuItem (g, { 0, 20, 120, 24 }, false, true, highlighted, false, false, "Reset", {},
                                        nullptr, nullptr);
            }
            // Row 30 lies within the item, which covers rows 20 to 43. The round without a
            // highlight is the telling one: a highlight has the same colour as the frame, while a
            // plain background drawn to the full width would wipe it out.
            EXPECT_EQ (image.getPixelAt (0, 30), edge) << highlighted;
            EXPECT_EQ (image.getPixelAt (119, 30), edge) << highlighted;
        }
    }
}
