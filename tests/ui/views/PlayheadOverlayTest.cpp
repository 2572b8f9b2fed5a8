/*
 * Drives a PlayheadOverlay with simulated mouse events and reads back what it paints.
 * OverlayWindow stacks the overlay over a component that records presses, so each click ends up
 * either in seeks (the overlay took it) or in beneath.presses (it fell through). The overlay
 * learns the line's place through callbacks, which read lineX when called, so a test can move or
 * remove the line after construction.
 */
#include "GuiDriver.h"
#include "ui/theme/ThemePalette.h"
#include "ui/views/PlayheadOverlay.h"

namespace
{
/** What lies beneath the overlay: it counts the clicks that fall through. */
struct Beneath : juce::Component
{
    void mouseDown (const juce::MouseEvent& e) override { presses.push_back (e.x); }
    std::vector<int> presses;
};

/** An overlay over a component that records clicks, in a window. */
struct OverlayWindow
{
    OverlayWindow()
    {
        window.setSize (600, 300);
        beneath.setBounds (window.getLocalBounds());
        overlay.setBounds (window.getLocalBounds());
        window.addAndMakeVisible (beneath);
        // Added after beneath, so it lies in front and is offered each click first.
        window.addAndMakeVisible (overlay);
        overlay.getPlayheadX = [this] { return lineX; };
        overlay.getTopY = [] { return 50; };
        overlay.getBottomY = [] { return 250; };
        // Seeks are recorded but lineX stays where it is, so during a drag the mouse really moves
        // away from the line.
        overlay.onSeek = [this] (int x) { seeks.push_back (x); };
        gui::showWindow (window);
    }

    void press (int x, int y = 150)
    {
        // The mouse first moves there with no button held, then the button goes down at the same
        // spot, as with a real click.
        gui::mouseEvent (window, { x, y }, {}, gui::nextEventTime());
        gui::mouseEvent (window, { x, y }, juce::ModifierKeys::leftButtonModifier, gui::nextEventTime (1));
    }
    void dragTo (int x, int y = 150)
    {
        gui::mouseEvent (window, { x, y }, juce::ModifierKeys::leftButtonModifier, gui::nextEventTime (1));
    }
    void release (int x, int y = 150) { gui::mouseEvent (window, { x, y }, {}, gui::nextEventTime (1)); }

    juce::Component window;
    Beneath beneath;
    PlayheadOverlay overlay;
    int lineX = 200;
    std::vector<int> seeks;
};

juce::MouseCursor resizeCursor() { return juce::MouseCursor::LeftRightResizeCursor; }
} // namespace

TEST (PlayheadOverlay, DrawsAThreePixelAccentLineBetweenItsEnds)
{
    OverlayWindow w;
    for (const auto* palette : { &qelLight, &qelDark })
    {
        qelCurrentTheme = palette;
        const auto image = gui::paintOnce (w.overlay);
        const auto accent = (*palette)[14].getARGB();
        // The line at 200 covers one pixel to each side. Its top at 50 is painted and its bottom
        // at 250 is not, so 249 is the last row.
        for (const auto x : { 199, 200, 201 })
        {
            EXPECT_EQ (gui::argbAt (image, x, 50), accent) << x;
            EXPECT_EQ (gui::argbAt (image, x, 249), accent) << x;
            EXPECT_EQ (image.getPixelAt (x, 49).getAlpha(), 0) << x;
            EXPECT_EQ (image.getPixelAt (x, 250).getAlpha(), 0) << x;
        }
        EXPECT_EQ (image.getPixelAt (198, 150).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (202, 150).getAlpha(), 0);
    }
    // The theme is a global shared with the tests that run later, so the light one is put back.
    qelCurrentTheme = &qelLight;
}

TEST (PlayheadOverlay, APressEightPixelsBesideGrabsTheLineAndNinePixelsFallsThrough)
{
    OverlayWindow w;
    // 200 - 8 and 200 + 8 are the outermost columns that still grab. One seek per click also shows
    // that the release adds none.
    for (const auto x : { 192, 208, 200 })
    {
        w.press (x);
        w.release (x);
    }
    EXPECT_EQ (w.seeks, (std::vector<int> { 192, 208, 200 }));
    EXPECT_TRUE (w.beneath.presses.empty());

    for (const auto x : { 191, 209, 400 })
    {
        w.press (x);
        w.release (x);
    }
    // Above and below the line's ends the band takes nothing either.
    for (const auto y : { 49, 250, 5 })
    {
        w.press (200, y);
        w.release (200, y);
    }
    EXPECT_EQ (w.seeks.size(), 3u);
    EXPECT_EQ (w.beneath.presses, (std::vector<int> { 191, 209, 400, 200, 200, 200 }));
}

TEST (PlayheadOverlay, AGrabbedLineFollowsTheMouseAnywhereAndTheCursorShowsTheGrip)
{
    OverlayWindow w;
    gui::mouseEvent (w.window, { 205, 150 }, {}, gui::nextEventTime());
    EXPECT_EQ (w.overlay.getMouseCursor(), resizeCursor());

    w.press (205);
    // The seeks are plain mouse positions: the five pixels between the press and the line are not
    // kept as an offset, and -80 and 900 arrive unclamped although the window is 600 wide.
    w.dragTo (450);
    w.dragTo (-80);
    w.dragTo (900, 400);
    w.release (900, 400);
    EXPECT_EQ (w.seeks, (std::vector<int> { 205, 450, -80, 900 }));
    // Released far from the line: the ordinary arrow again.
    EXPECT_EQ (w.overlay.getMouseCursor(), juce::MouseCursor());
    EXPECT_TRUE (w.beneath.presses.empty());
}

TEST (PlayheadOverlay, WithoutALineItDrawsNothingAndTakesNoClick)
{
    OverlayWindow w;
    w.lineX = -1;
    const auto image = gui::paintOnce (w.overlay);
    for (int x = 0; x < image.getWidth(); x += 3)
        ASSERT_EQ (image.getPixelAt (x, 150).getAlpha(), 0) << x;

    // 0 and 1 lie within eight pixels of -1, so these presses would be grabbed if -1 were taken
    // for a position instead of for no line.
    w.press (0);
    w.release (0);
    w.press (1);
    w.release (1);
    EXPECT_TRUE (w.seeks.empty());
    EXPECT_EQ (w.beneath.presses.size(), 2u);
}
