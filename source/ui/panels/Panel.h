#pragma once

#include "ui/theme/SimpleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the export, decoding and update panels share: a veiled, framed
    background with a title, the "x" in the corner that asks the owner to close
    the panel, and the colours of their buttons. A panel paints and lays out
    only its own content; the editor opens and closes every panel through one
    pair of calls. Message thread only; current palette. */
class Panel : public juce::Component
{
public:
    explicit Panel (const juce::String& panelTitle);
    ~Panel() override;

    void paint (juce::Graphics&) final;
    void resized() final;

    /** Recolours the panel from the current palette; panels with more to
        colour extend it. */
    virtual void refreshColours();

    /** A text line centred at the top of a rectangle x 0, y, width W, at most
        40 high, within the panel. */
    juce::Rectangle<int> lineArea (int y) const;

    /** "Export" and "Download": an outlined button lit orange under the mouse. */
    static void colourActionButton (SimpleButton&);

    const juce::String title;
    /** Set by the owner; called by the "x" and by a panel that is done. */
    std::function<void()> onClose;
    SimpleButton closeButton { "x" };

protected:
    /** Asks the owner to close the panel. */
    void close();

    virtual void paintContent (juce::Graphics&) {}
    virtual void layoutContent() {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};
