/*
 * Turns an editor's size and lane count into the rectangles its children take, and a zoom into
 * that size. widthFor and heightFor give the size for a zoom, and fittingZoom lowers a zoom until
 * both fit an area. compute then works from the actual size: the width alone sets the scale, and
 * the height moves nothing but the info box.
 */
#include "ui/editor/EditorLayout.h"

int EditorLayout::widthFor (float zoom)
{
    return juce::roundToInt (739.0f * zoom);
}

int EditorLayout::heightFor (int numLanes, float zoom)
{
    // The sum is in design units and halved. Two lanes at zoom 1 give (298 + 160) / 2 = 229, which
    // the floor below lifts to 240; three give (298 + 240) / 2 = 269.
    const auto grown = (int) ((float) (298 + juce::jmax (80 * numLanes, 158)) * 0.5f * zoom);
    return juce::jmax (grown, juce::roundToInt (240.0f * zoom));
}

float EditorLayout::fittingZoom (float zoom, int numLanes, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return zoom;

    const auto fits = [&] (float z) { return widthFor (z) <= area.getWidth() && heightFor (numLanes, z) <= area.getHeight(); };
    // Steps of a hundredth keep the zoom a round percentage.
    auto z = zoom;
    // From 1.10 the next try is 1.09. The loop ends at minZoom even when that still doesn't fit,
    // so the result can be larger than the area.
    while (z > minZoom && ! fits (z))
        z = juce::jmax (minZoom, (float) (juce::roundToInt (z * 100.0f) - 1) / 100.0f);
    return z;
}

EditorLayout EditorLayout::compute (int width, int height, int numLanes)
{
    EditorLayout l;
    l.scale = (float) width / designWidth;
    l.zoom = 2.0f * l.scale;
    const auto t = [&l] (float v) { return l.t (v); };

    l.whole = { 0, 0, width, height };
    l.titleFontHeight = 41.5f * l.scale;
    l.title = { width - t (42) - t (520), t (42), t (520), t (50) };

    l.selectorWidth = t (16) + t (58) + t (50);
    l.boxSize = t (58);
    l.letterWidth = t (50);
    // Box and gap are truncated separately, as the lane's own height is, so rows stay evenly
    // spaced at any scale.
    const auto laneStep = t (58) + t (22);
    for (int i = 0; i < numLanes; ++i)
        l.lanes.emplace_back (t (87), t (199) + i * laneStep, t (900) + t (16) + t (58) + t (50), t (58));

    l.waveAreaX = t (87) + t (16) + t (58) + t (50);
    l.waveAreaWidth = t (900);
    // In the gap between the transport (which ends at 161) and the first lane.
    l.loopBand = { l.waveAreaX, t (168), l.waveAreaWidth, t (26) };

    const auto nextLaneY = t (199) + numLanes * laneStep;
    const auto addY = nextLaneY + (t (58) - t (29)) / 2;
    l.addTrack = { t (87), addY, t (58), t (29) };
    l.countField = { t (87) + t (58), addY, t (50), t (29) };
    l.addTrackVisible = numLanes < maxLanes;

    l.info = { t (12), height / 2, width - 2 * t (12), height / 2 - t (12) };
    l.infoFontHeight = (float) t (36);

    const auto prevX = t (87) + (t (58) - (t (10) + 2 * t (29))) / 2;
    l.prev = { prevX, t (132), t (29), t (29) };
    l.next = { prevX + t (29) + t (10), t (132), t (29), t (29) };

    const auto playWidth = juce::roundToInt ((float) (t (29) + 4) * 0.866025388f);
    // Half of play, gap and stop together; the 6 returns in stop's x, which keeps the pair centred
    // in the window.
    const auto halfPair = (t (29) + t (10) + playWidth + 6) / 2;
    l.play = { width / 2 - halfPair, t (132) - 2, playWidth, t (29) + 4 };
    l.stop = { l.play.getX() + playWidth + t (10) + 6, t (132), t (29), t (29) };

    const auto columnX = width - (t (87) + t (58));
    l.match = { columnX, t (212), t (58), t (29) };
    l.blind = { columnX, t (212) + t (80), t (58), t (29) };
    l.shuffle = { columnX, t (212) + 2 * t (80), t (58), t (29) };

    l.lufsField = { l.match.getX() + l.match.getWidth() / 2 - t (80), t (132), t (160), t (29) };
    l.monitor = { l.stop.getRight() + t (70), t (132), t (330), t (29) };
    l.monitorFontHeight = 20.0f * l.zoom;
    return l;
}
