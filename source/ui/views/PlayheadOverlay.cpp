#include "ui/views/PlayheadOverlay.h"

#include "ui/theme/ThemePalette.h"

PlayheadOverlay::PlayheadOverlay() = default;

PlayheadOverlay::~PlayheadOverlay() = default;

int PlayheadOverlay::currentX() const
{
    return getPlayheadX ? getPlayheadX() : -1;
}

bool PlayheadOverlay::isOnLine (int x) const
{
    const auto px = currentX();
    return px >= 0 && std::abs (x - px) < grabDistance;
}

int PlayheadOverlay::topY() const { return getTopY ? getTopY() : 0; }
int PlayheadOverlay::bottomY() const { return getBottomY ? getBottomY() : getHeight(); }

bool PlayheadOverlay::hitTest (int x, int y)
{
    // Only where the line is drawn: above and below it lie the transport and
    // title buttons, and a click on them must never seek instead.
    return isOnLine (x) && y >= topY() && y < bottomY();
}

void PlayheadOverlay::updateCursor (int x)
{
    setMouseCursor (isOnLine (x) ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor());
}

void PlayheadOverlay::seekTo (int x)
{
    if (onSeek)
        onSeek (x);
}

void PlayheadOverlay::mouseEnter (const juce::MouseEvent& e) { updateCursor (e.x); }
void PlayheadOverlay::mouseMove (const juce::MouseEvent& e) { updateCursor (e.x); }
void PlayheadOverlay::mouseUp (const juce::MouseEvent& e) { updateCursor (e.x); }

// The overlay keeps the drag after a press in its band, so the line follows
// the mouse anywhere, also past the ends of the waveform area.
void PlayheadOverlay::mouseDown (const juce::MouseEvent& e) { seekTo (e.x); }
void PlayheadOverlay::mouseDrag (const juce::MouseEvent& e) { seekTo (e.x); }

void PlayheadOverlay::paint (juce::Graphics& g)
{
    const auto px = currentX();
    if (px < 0)
        return;
    const auto top = topY();
    const auto bottom = bottomY();
    if (const auto loop = getLoopX ? getLoopX() : juce::Range<int>(); ! loop.isEmpty())
    {
        g.setColour ((*qelCurrentTheme)[14].withAlpha (0.15f));
        g.fillRect (loop.getStart(), top, loop.getLength(), juce::jmax (0, bottom - top));
    }
    g.setColour ((*qelCurrentTheme)[14]);
    g.fillRect (px - 1, top, lineWidth, juce::jmax (0, bottom - top));
}
