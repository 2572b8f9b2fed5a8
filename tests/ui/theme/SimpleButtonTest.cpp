/*
 * Checks how a filled button and a text-only button paint and respond to the mouse, by painting
 * them into an image and reading pixels back. The fixture gives each role its own colour, so one
 * pixel tells which state won. Painting is not free of side effects here: a flash is counted down
 * by the paints themselves, so the number and order of paints in a test matter. The mouse test
 * shows the button in a window first and then counts the callbacks.
 */
#include "GuiDriver.h"
#include "ui/theme/QelTextButton.h"
#include "ui/theme/SimpleButton.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour on { 0xFF112233 };
const juce::Colour off { 0xFF445566 };
const juce::Colour outline { 0xFF778899 };
const juce::Colour flash { 0xFFAA0000 };

struct ButtonFixture
{
    ButtonFixture()
    {
        button.onColour = on;
        button.offColour = off;
        button.outlineColour = outline;
        button.squareCorners = true;
        button.setSize (40, 20);
    }

    // Each call paints the button anew and so uses up one tick of a running flash. The point (20,
    // 10) is the middle of the 40 x 20 button.
    juce::uint32 centre() { return gui::argbAt (gui::paintOnce (button), 20, 10); }

    SimpleButton button { "" };
};
} // namespace

TEST (SimpleButton, FillFollowsToggleDimmedAndEnabledState)
{
    struct Case
    {
        const char* what;
        bool toggled, dimmed, enabled;
        juce::uint32 expected;
    };
    // The third and fourth rows are toggled on as well, which shows that being dimmed or disabled
    // takes precedence over the toggle state.
    const Case cases[] = {
        { "off", false, false, true, off.getARGB() },
        { "toggled on", true, false, true, on.getARGB() },
        { "dimmed while on", true, true, true, off.getARGB() },
        { "disabled", true, false, false, SimpleButton::disabledColour.getARGB() },
    };
    for (const auto& c : cases)
    {
        // A new fixture for each row keeps the state of one case out of the next.
        ButtonFixture f;
        f.button.setToggleState (c.toggled, juce::dontSendNotification);
        f.button.dimmed = c.dimmed;
        f.button.setEnabled (c.enabled);
        EXPECT_TRUE (gui::nearlySameColour (f.centre(), c.expected)) << c.what;
    }
}

TEST (SimpleButton, AFlashLastsAsManyPaintsAsItsTicks)
{
    ButtonFixture f;
    f.button.flashColour = flash;
    f.button.flashTicks = 4;
    // The ticks go 4, 3, 2, 1, 0 over these four paints, and each of them still shows the flash.
    for (int paint = 0; paint < 4; ++paint)
        EXPECT_EQ (f.centre(), flash.getARGB()) << "paint " << paint;
    // The fifth paint finds no ticks left: it shows the normal fill and leaves the counter at 0
    // instead of taking it below.
    EXPECT_EQ (f.centre(), off.getARGB());
    EXPECT_EQ (f.button.flashTicks, 0);
}

TEST (SimpleButton, ADimmedButtonKeepsItsFlashForLater)
{
    ButtonFixture f;
    f.button.flashColour = flash;
    f.button.flashTicks = 4;
    f.button.dimmed = true;
    // Two paints while dimmed show the off colour and take no tick, so the counter is still 4
    // afterwards.
    EXPECT_EQ (f.centre(), off.getARGB());
    EXPECT_EQ (f.centre(), off.getARGB());
    EXPECT_EQ (f.button.flashTicks, 4);
    f.button.dimmed = false;
    // The first paint after the dimming ends shows the flash and takes the counter from 4 to 3.
    EXPECT_EQ (f.centre(), flash.getARGB());
    EXPECT_EQ (f.button.flashTicks, 3);
}

TEST (SimpleButton, ATransparentFillShowsAOnePixelOutlineAndOutlineText)
{
    ButtonFixture f;
    f.button.offColour = juce::Colours::transparentBlack;
    // White is set only to be told apart from the outline colour: with a transparent fill the text
    // must ignore textColour.
    f.button.textColour = juce::Colours::white;
    f.button.setButtonText ("W");
    f.button.textHeight = 18.0f;
    const auto image = gui::paintOnce (f.button);
    EXPECT_EQ (gui::argbAt (image, 0, 10), outline.getARGB());
    EXPECT_EQ (gui::argbAt (image, 39, 10), outline.getARGB());
    EXPECT_EQ (gui::argbAt (image, 20, 0), outline.getARGB());
    // Two pixels in from the corner nothing is painted, so the outline is thin and the fill really
    // is empty.
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);

    // The text is drawn in the outline colour, never in white.
    bool outlineText = false;
    // The scan stays two pixels inside the button so that the outline itself cannot be counted as
    // text.
    for (int y = 2; y < 18; ++y)
        for (int x = 2; x < 38; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // The outline's red is 0x77 and white's is 0xFF, so a red above 0xC0 means white text.
            // Faint pixels are left out because their colour reads back imprecisely.
            EXPECT_FALSE (pixel.getRed() > 0xC0 && pixel.getAlpha() > 0x40) << x << "," << y;
            outlineText = outlineText || pixel.getARGB() == outline.getARGB();
        }
    EXPECT_TRUE (outlineText);
}

TEST (SimpleButton, ATriangleFillsOnlyItsTriangleAndDisabledDrawsNothing)
{
    ButtonFixture f;
    f.button.drawAsTriangle = true;
    f.button.setSize (30, 30);
    auto image = gui::paintOnce (f.button);
    // Halfway down the left side is inside the triangle, while both right-hand corners are outside
    // it.
    EXPECT_EQ (gui::argbAt (image, 3, 15), off.getARGB());
    EXPECT_EQ (image.getPixelAt (28, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (28, 28).getAlpha(), 0);

    f.button.setEnabled (false);
    image = gui::paintOnce (f.button);
    // ASSERT ends the test at the first painted pixel, rather than reporting up to 900 of them.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST (SimpleButton, ARightClickDoesNotPressAndADoubleClickRunsItsAction)
{
    ButtonFixture f;
    int clicks = 0, doubleClicks = 0;
    f.button.onClick = [&] { ++clicks; };
    f.button.onDoubleClick = [&] { ++doubleClicks; };
    gui::showWindow (f.button);

    gui::click (f.button, { 20, 10 }, {}, true);
    EXPECT_EQ (clicks, 0);
    gui::click (f.button, { 20, 10 });
    EXPECT_EQ (clicks, 1);
    gui::doubleClick (f.button, { 20, 10 });
    // One earlier click plus the two that make up the double-click give the total of 3 below.
    EXPECT_EQ (doubleClicks, 1);
    // The single clicks of a double-click still arrive.
    EXPECT_EQ (clicks, 3);
}

TEST (QelTextButton, DrawsOnlyItsTextInItsColour)
{
    QelTextButton title ("QUILLANE");
    title.colour = juce::Colour (0xFF2B2B2B);
    title.fontHeight = 24.0f;
    title.setSize (200, 40);
    const auto image = gui::paintOnce (title);
    // Fully opaque pixels count as inked in the title's colour and as other in a different one, so
    // any background or frame would show up in other.
    int inked = 0, other = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // Anti-aliased edges are stored premultiplied, so their colour reads back rounded.
            if (pixel.getAlpha() < 0xFF)
                continue;
            if (pixel.getARGB() == 0xFF2B2B2B)
                ++inked;
            else
                ++other;
        }
    EXPECT_GT (inked, 50);
    EXPECT_EQ (other, 0);
    // centredLeft by default: the text starts at the left edge.
    EXPECT_GT (image.getPixelAt (1, 20).getAlpha() + image.getPixelAt (3, 20).getAlpha(), 0);
}
