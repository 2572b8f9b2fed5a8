#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The playhead line over the lanes, and the band around it that drags it to
    seek. It only takes clicks within that band, along the line's length;
    everywhere else they fall through to the lanes and buttons beneath.
    Message thread. */
class PlayheadOverlay : public juce::Component
{
public:
    PlayheadOverlay();
    ~PlayheadOverlay() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    /** A click grabs the line when it is closer than this: a 17-pixel band. */
    static constexpr int grabDistance = 9;
    /** Pixels, at every zoom. */
    static constexpr int lineWidth = 3;

    /** Whether x lies within the grab band of a line that is shown, at any height. */
    bool isOnLine (int x) const;

    /** Repaints where the line was drawn and where it is now, if it moved;
        nothing else. The window's timer calls it. */
    void refresh();

    /** x of the line in the overlay's coordinates; negative for no line. */
    std::function<int()> getPlayheadX;
    std::function<int()> getTopY;
    std::function<int()> getBottomY;
    /** The loop region's span in the overlay's x, shown across the lanes;
        empty for none. */
    std::function<juce::Range<int>()> getLoopX;
    /** Seek to the timeline position under x. */
    std::function<void (int)> onSeek;

private:
    int currentX() const;
    int topY() const;
    int bottomY() const;
    void updateCursor (int x);
    void seekTo (int x);

    struct Line
    {
        int x = -1, top = 0, bottom = 0;
        bool operator== (const Line& o) const { return x == o.x && top == o.top && bottom == o.bottom; }
    };
    Line lineNow() const;
    /** The pixels a line's paint touches; empty for no line. */
    static juce::Rectangle<int> area (const Line&);
    void repaintLine (const Line&);
    /** The line last drawn or asked to be drawn. */
    Line shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayheadOverlay)
};
