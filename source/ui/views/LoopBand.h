#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The band above the lanes, as wide as the waveform area, where a drag sets
    the loop region and a double-click clears it. Neither the playhead's grab
    band nor the lanes reach it. x values are the band's own. Message thread. */
class LoopBand : public juce::Component
{
public:
    LoopBand();
    ~LoopBand() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** A drag shorter than this is a click, which leaves the region alone. */
    static constexpr int minimumDrag = 3;

    /** The region's span in the band's x; empty for none. */
    std::function<juce::Range<int>()> getRegionX;
    /** A drag from one x to the other, in either order. */
    std::function<void (int, int)> onDragRegion;
    std::function<void()> onClear;

private:
    int anchorX = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopBand)
};
