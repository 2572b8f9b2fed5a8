/*
 * Places numbered marks around the pieces of an editor window and paints them onto a picture of
 * it. The first step reads the editor's current bounds and turns them into points in editor
 * coordinates, so it has to run once the layout is settled. The second needs just those points and
 * a zoom, not the editor. Offsets and circle sizes scale separately, so both steps need the same
 * zoom for the marks to keep their distance from the pieces.
 */
#include "WindowAnnotations.h"

#include "ui/theme/ThemePalette.h"

std::vector<WindowAnnotations::Mark> WindowAnnotations::of (const QuillaneAudioProcessorEditor& e)
{
    // Each mark sits just off its piece's left or top edge, so it points at
    // the piece without hiding what the piece shows.
    const auto zoom = e.audioProcessor.zoom;
    const auto px = [zoom] (int designPixels) { return juce::roundToInt ((float) designPixels * zoom); };
    // The 9 here is one more than the circle's radius of 8 in draw(): at zoom 2 the centre lies 18
    // pixels left of the edge and the circle reaches 16, leaving a gap of 2.
    const auto leftOf = [px] (juce::Rectangle<int> r) { return juce::Point<int> (r.getX() - px (9), r.getCentreY()); };
    const auto above = [px] (juce::Rectangle<int> r) { return juce::Point<int> (r.getCentreX(), r.getY() - px (8)); };
    // front() needs at least one lane to exist.
    const auto& lane = *e.lanes.front();
    // The lane's rectangles are relative to the lane, so its position is added.
    const auto inEditor = [&lane] (juce::Rectangle<int> r) { return r + lane.getPosition(); };
    const auto box = inEditor (lane.getTrackBox().toNearestInt());
    const auto l = lane.layout();
    const auto lineX = e.playheadOverlay.getPlayheadX();
    // Fallback for mark 7: with an empty loop range it sits 24 - 12 = 12 design pixels inside the
    // band's left edge, otherwise 12 before the loop's start.
    const auto loop = e.loopBand.getBounds();

    return {
        { 1, leftOf (inEditor (lane.getSelectorBox())).withY (lane.getY() + px (4)) },
        { 2, above (inEditor (lane.getLetterArea())).translated (0, px (6)) },
        { 3, { box.getX() + px (40), box.getBottom() + px (2) } },
        { 4, above (inEditor (l.clearMark)).translated (0, px (2)) },
        { 5, above (inEditor (l.loudness)).translated (-px (20), px (2)) },
        { 6, { lineX, box.getBottom() + px (2) } },
        { 7, { (e.playheadOverlay.getLoopX().isEmpty() ? loop.getX() + px (24) : e.playheadOverlay.getLoopX().getStart()) - px (12),
               loop.getCentreY() } },
        { 8, leftOf (e.playButton.getBounds()) },
        { 9, above (e.prevButton.getBounds().getUnion (e.nextButton.getBounds())) },
        { 10, leftOf (e.matchButton.getBounds()).translated (-px (80), 0) },
        { 11, leftOf (e.lufsFieldBounds).translated (-px (40), 0) },
        { 12, leftOf (e.blindButton.getBounds()).translated (-px (95), 0) },
        { 13, leftOf (e.shuffleButton.getBounds()).translated (-px (70), 0) },
        { 14, leftOf (e.addTrackButton.getBounds()) },
        // The title is drawn at its button's right end.
        { 15, { e.titleButton.getRight() - px (100), e.titleButton.getBounds().getCentreY() } },
        { 16, { px (10), e.getHeight() - px (10) } },
        { 17, leftOf (e.monitorButton.getBounds()).translated (-px (6), 0) },
    };
}

void WindowAnnotations::draw (juce::Graphics& g, const std::vector<Mark>& marks, float zoom)
{
    // Radius and font follow the zoom, while the outline stays 1 unit wide.
    const auto radius = 8.0f * zoom;
    g.setFont (juce::FontOptions (11.0f * zoom, juce::Font::bold));
    for (const auto& mark : marks)
    {
        const auto centre = mark.at.toFloat();
        const auto circle = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
        g.setColour (qelFlashOrange);
        g.fillEllipse (circle);
        // Set after the fill, this colour serves both the ring and the number.
        g.setColour (juce::Colours::white);
        g.drawEllipse (circle, 1.0f);
        g.drawText (juce::String (mark.number), circle, juce::Justification::centred, false);
    }
}
