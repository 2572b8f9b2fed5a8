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

PlayheadOverlay::Line PlayheadOverlay::lineNow() const { return { currentX(), topY(), bottomY() }; }

juce::Rectangle<int> PlayheadOverlay::area (const Line& line)
{
    return line.x < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (line.x - 2, line.top, lineWidth + 2,
                                                                         juce::jmax (0, line.bottom - line.top));
}

void PlayheadOverlay::repaintLine (const Line& line)
{
    if (line.x >= 0)
        repaint (area (line));
}

void PlayheadOverlay::refresh()
{
    const auto now = lineNow();
    if (now == shown)
        return;
    repaintLine (shown);
    repaintLine (now);
    shown = now;
}

void PlayheadOverlay::paint (juce::Graphics& g)
{
    // The line may have moved since refresh asked for this paint. A paint
    // asked for by something else (a button's flash) covers only part of the
    // old and new lines: the rest of the old one is still on screen, so the
    // next refresh must still clear it.
    const auto now = lineNow();
    const auto clip = g.getClipBounds();
    const auto covers = [&clip] (const Line& line) { return line.x < 0 || clip.contains (area (line)); };
    if (covers (shown) && covers (now))
        shown = now;
    if (now.x < 0)
        return;
    if (const auto loop = getLoopX ? getLoopX() : juce::Range<int>(); ! loop.isEmpty())
    {
        g.setColour ((*qelCurrentTheme)[14].withAlpha (0.15f));
        g.fillRect (loop.getStart(), now.top, loop.getLength(), juce::jmax (0, now.bottom - now.top));
    }
    g.setColour ((*qelCurrentTheme)[14]);
    g.fillRect (now.x - 1, now.top, lineWidth, juce::jmax (0, now.bottom - now.top));
}
