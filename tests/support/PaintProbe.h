#pragma once

#include "EditorHarness.h"

/** A see-through child over a part of the window: painted whenever any part
    of it is, with the part that was asked for. */
struct PaintProbe : juce::Component
{
    PaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics& g) override
    {
        ++paints;
        widest = juce::jmax (widest, g.getClipBounds().getWidth());
    }
    int paints = 0;
    int widest = 0;
};

/** A probe of its own in a corner of the window, away from the lanes. */
struct PaintSentinel
{
    explicit PaintSentinel (juce::Component& window)
    {
        window.addAndMakeVisible (probe);
        probe.setBounds (0, 0, 4, 4);
    }

    /** Every paint asked for so far, done: the window paints every region
        waiting in one pass, so once the sentinel's is painted, so is any
        other asked for before it. */
    ::testing::AssertionResult flush()
    {
        const auto before = probe.paints;
        probe.repaint();
        if (gui::pumpUntil ([&] { return probe.paints > before; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window never painted";
    }

    PaintProbe probe;
};

/** The window's timer, one tick, and the paints it asked for. */
inline void tickAndPaint (EditorHarness& h, PaintSentinel& sentinel)
{
    h.tick();
    ASSERT_TRUE (sentinel.flush());
}
