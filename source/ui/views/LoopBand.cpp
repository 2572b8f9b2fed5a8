/*
 * Turns mouse drags into calls with two x values and keeps only the x of the press. The region
 * itself lives behind getRegionX, which paint asks afresh, so the repaint after a callback shows
 * whatever that call led to.
 */
#include "ui/views/LoopBand.h"

#include "ui/theme/ThemePalette.h"

LoopBand::LoopBand() { setMouseCursor (juce::MouseCursor::IBeamCursor); }

LoopBand::~LoopBand() = default;

void LoopBand::paint (juce::Graphics& g)
{
    const auto& palette = *qelCurrentTheme;
    // A thin rule shows where the band is before any region exists.
    g.setColour (palette[1].withAlpha (0.25f));
    g.fillRect (0, getHeight() - 1, getWidth(), 1);

    const auto region = getRegionX ? getRegionX() : juce::Range<int>();
    if (region.isEmpty())
        return;
    g.setColour (palette[14]);
    g.fillRect (region.getStart(), getHeight() / 4, region.getLength(), getHeight() / 2);
}

void LoopBand::mouseDown (const juce::MouseEvent& e) { anchorX = e.x; }

void LoopBand::mouseDrag (const juce::MouseEvent& e)
{
    // Measured from the press, not from the last move: pressed at 100, a move to 102 does nothing
    // and 103 reports (100, 103).
    if (std::abs (e.x - anchorX) < minimumDrag)
        return;
    if (onDragRegion)
        onDragRegion (anchorX, e.x);
    repaint();
}

void LoopBand::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onClear)
        onClear();
    repaint();
}
