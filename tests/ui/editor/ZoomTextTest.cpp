#include "EditorHarness.h"

namespace
{
/** The heights of the window's texts at a zoom, each over the title's,
    which has always followed the zoom. */
std::vector<std::pair<const char*, float>> textHeightsOverTitle (float zoom)
{
    EditorHarness h (zoom);
    auto& e = h.openWithTracks (1);
    const auto title = e.titleButton.fontHeight;
    const auto lane = e.lanes[0]->layout();
    return {
        { "menu", e.look.getPopupMenuFont().getHeight() / title },
        { "count field", e.countEditor.getFont().getHeight() / title },
        { "loudness field", e.lufsEditor.getFont().getHeight() / title },
        { "lane name", lane.nameFontHeight / title },
        { "lane loudness", lane.loudnessFontHeight / title },
        { "lane x", lane.clearFontHeight / title },
        { "info line", e.infoOverlay.fontHeight / title },
    };
}
} // namespace

TEST (ZoomText, EveryTextKeepsItsSizeBesideTheTitleAtEveryZoom)
{
    const auto atFull = textHeightsOverTitle (1.0f);
    for (const auto zoom : { 0.75f, 2.0f })
    {
        const auto zoomed = textHeightsOverTitle (zoom);
        for (size_t i = 0; i < atFull.size(); ++i)
            // Within rounding of the design units to whole pixels.
            EXPECT_NEAR (zoomed[i].second, atFull[i].second, 0.05f * atFull[i].second)
                << zoomed[i].first << " at zoom " << zoom;
    }
}
