#include "EditorHarness.h"

#include "ui/editor/EditorLayout.h"

#include <cstdlib>

namespace
{
juce::Rectangle<int> usableAreaAround (juce::Component& c)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (c.getScreenBounds());
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}
} // namespace

// The small screen itself comes from the ctest that runs this on a 1280 x 720
// display (QUILLANE_SMALL_SCREEN set); on the suite's large display the same
// rules hold with the full zoom.
TEST (SmallScreen, TenRowsAtTwoHundredPercentStayOnTheScreenWithEveryRowAndPanelReachable)
{
    EditorHarness h (2.0f);
    h.loadTrack (0);
    auto& e = h.openEditor ({ 0, 0 });
    h.tick();
    h.addRowsUntil (10);
    h.tick();

    const auto area = usableAreaAround (e);
    ASSERT_FALSE (area.isEmpty());
    const auto naturalFits = EditorLayout::widthFor (2.0f) <= area.getWidth()
                             && EditorLayout::heightFor (10, 2.0f) <= area.getHeight() - 40;
    if (std::getenv ("QUILLANE_SMALL_SCREEN") != nullptr)
    {
        ASSERT_FALSE (naturalFits) << "the display is not small: " << area.toString();
    }

    EXPECT_LE (e.getWidth(), area.getWidth());
    EXPECT_LE (e.getHeight() + 40, area.getHeight()) << "no room left for the window's title bar";
    if (naturalFits)
    {
        EXPECT_EQ (e.getWidth(), EditorLayout::widthFor (2.0f));
    }
    else
    {
        // The largest zoom that fits, not merely one that does.
        const auto zoom = (float) e.getWidth() / (float) EditorLayout::widthFor (1.0f);
        EXPECT_GT (EditorLayout::heightFor (10, zoom + 0.02f), area.getHeight() - 40);
        EXPECT_GE (zoom, 1.0f);
    }

    // Every row, the transport and the side buttons are inside the window.
    for (auto& lane : e.lanes)
        EXPECT_TRUE (e.getLocalBounds().contains (lane->getBoundsInParent()));
    for (auto* c : std::initializer_list<juce::Component*> { &e.playButton, &e.shuffleButton, &e.matchButton })
        EXPECT_TRUE (e.getLocalBounds().contains (c->getBoundsInParent()));

    // Rows still take real clicks at the zoom in effect.
    gui::click (*e.lanes[0], { e.lanes[0]->selectorWidth / 2, e.lanes[0]->getHeight() / 2 });
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 0);
}

TEST (SmallScreen, PanelsAndTheStatusBoxZoomWithTheWindow)
{
    for (const auto zoom : { 0.75f, 1.0f, 2.0f })
    {
        EditorHarness h (zoom);
        auto& e = h.openWithTracks (2);
        gui::clickCentre (e.blindButton);
        e.openExportPanel();
        ASSERT_TRUE (e.exportPanel.isVisible());

        // The export button and the name field, as they land on the screen,
        // keep their size beside the title and stay inside the window.
        const auto title = e.titleButton.fontHeight;
        const auto button = e.getLocalArea (&e.exportPanel, e.exportPanel.exportButton.getBoundsInParent());
        EXPECT_NEAR ((float) button.getHeight() / title, 29.0f / (41.5f * 0.5f), 0.1f) << "zoom " << zoom;
        EXPECT_TRUE (e.getLocalBounds().contains (button)) << "zoom " << zoom << ": " << button.toString();

        // A click where the close mark shows closes the panel.
        gui::clickCentre (e.exportPanel.closeButton);
        EXPECT_FALSE (e.exportPanel.isVisible()) << "zoom " << zoom;

        const auto box = e.getLocalArea (&e.statusOverlay, juce::Rectangle<int> (StatusOverlay::boxWidth, StatusOverlay::boxHeight));
        EXPECT_NEAR ((float) box.getHeight() / title, 48.0f / (41.5f * 0.5f), 0.1f) << "zoom " << zoom;
    }
}

// A window manager may force a size the window never asked for (tiling, a
// resize that ignores the fixed-size hint): the window goes back to a size
// that shows every row, and rows still take clicks.
TEST (SmallScreen, AWindowManagersSmallerSizeIsUndoneAndEveryRowStaysInReach)
{
    EditorHarness h;
    h.loadTrack (0);
    auto& e = h.openEditor();
    h.addRowsUntil (10);
    h.loadTrack (9);
    h.tick();
    const auto ownSize = juce::Point<int> (e.getWidth(), e.getHeight());
    ASSERT_GT (ownSize.getY(), 337);
    WindowAroundEditor w (e, { 20, 20 });

    // As a window manager's resize arrives: through the window's peer.
    auto& peer = *w.window.getPeer();
    peer.setBounds (peer.getBounds().withSize (800, 337), false);
    ASSERT_TRUE (gui::pumpUntil ([&] { return juce::Point<int> (e.getWidth(), e.getHeight()) == ownSize; }, 5000))
        << "the editor stayed " << e.getBounds().toString();
    EXPECT_EQ (w.window.getScreenBounds(), e.getScreenBounds()) << "the window follows the editor";
    for (const auto& lane : e.lanes)
        EXPECT_TRUE (e.getLocalBounds().contains (lane->getBoundsInParent())) << lane->getBoundsInParent().toString();

    gui::click (*e.lanes[9], { e.lanes[9]->selectorWidth / 2, e.lanes[9]->getHeight() / 2 });
    EXPECT_EQ (h.processor.session.selectedSlot.load(), 9);

    // A taller window, as a host may give, is kept: the rows fit in it.
    peer.setBounds (peer.getBounds().withHeight (ownSize.getY() + 60), false);
    gui::drainMessages();
    EXPECT_EQ (e.getHeight(), ownSize.getY() + 60);
}