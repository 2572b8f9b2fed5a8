#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where a lane's track box puts its texts and its clear mark, in design
    units like EditorLayout (a length v is v x scale pixels). From the right:
    the "x", whose zone alone clears the track, then the loudness read-out
    ending left of that zone, then the name ending left of the read-out. */
struct LaneLayout
{
    /** box: the track box in the lane's coordinates; scale: the editor's
        width over the design width; loudnessText: the read-out, or empty. */
    static LaneLayout compute (juce::Rectangle<int> box, float scale, const juce::String& loudnessText);

    /** The read-out of a measured loudness, as the lane shows it. */
    static juce::String loudnessText (double lufs);

    /** The width a text takes in the interface font at a height, as drawText lays it out. */
    static float textWidth (const juce::String& text, float height);

    float nameFontHeight = 0.0f;
    float loudnessFontHeight = 0.0f;
    float clearFontHeight = 0.0f;
    /** The "x" as drawn, and the zone a click in clears the track. */
    juce::Rectangle<int> clearMark;
    juce::Rectangle<int> clearZone;
    /** The read-out's text as drawn; empty without a read-out. */
    juce::Rectangle<int> loudness;
    /** Where the name may be drawn: left of the read-out, or of the "x". */
    juce::Rectangle<int> name;
    /** Where the "+" of an empty lane goes: the whole box but its margins. */
    juce::Rectangle<int> empty;
};
