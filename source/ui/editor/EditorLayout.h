#pragma once

#include "base/Constants.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Where the editor's children go, for an editor of a given size and number
    of lanes. Positions come from a design space designWidth units wide: with
    W the editor's width, s = W / designWidth and a length v becomes v * s
    truncated. */
struct EditorLayout
{
    static constexpr float designWidth = quillane::designWidth;
    static constexpr int minLanes = 2;
    static constexpr int maxLanes = quillane::numRows;

    /** The size rule: width 739 x zoom, and a height that grows by 40 x zoom
        per lane beyond two. */
    static int widthFor (float zoom);
    static int heightFor (int numLanes, float zoom);
    /** The largest zoom, at most the one asked for and no less than minZoom,
        at which an editor of numLanes fits in area (an empty area sets no
        limit). */
    static float fittingZoom (float zoom, int numLanes, juce::Rectangle<int> area);
    static constexpr float minZoom = 0.5f;

    static EditorLayout compute (int width, int height, int numLanes);

    float scale = 1.0f;
    /** The zoom the width gives: a text of height h at 100 % is h x zoom here. */
    float zoom = 1.0f;
    /** v in design units, in pixels. */
    int t (float v) const { return (int) (v * scale); }

    juce::Rectangle<int> title;
    float titleFontHeight = 0.0f;
    std::vector<juce::Rectangle<int>> lanes;
    int selectorWidth = 0;
    int boxSize = 0;
    int letterWidth = 0;
    int waveAreaX = 0;
    int waveAreaWidth = 0;
    /** Above the first lane, over the waveform area: the loop region's band. */
    juce::Rectangle<int> loopBand;
    juce::Rectangle<int> addTrack;
    bool addTrackVisible = false;
    juce::Rectangle<int> countField;
    juce::Rectangle<int> info;
    float infoFontHeight = 0.0f;
    juce::Rectangle<int> prev, next, play, stop;
    juce::Rectangle<int> match, blind, shuffle;
    juce::Rectangle<int> lufsField;
    /** In the transport's row, between Stop and the read-out. */
    juce::Rectangle<int> monitor;
    float monitorFontHeight = 0.0f;
    /** The overlays and panels cover the whole editor. */
    juce::Rectangle<int> whole;
};
