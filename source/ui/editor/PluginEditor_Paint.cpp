// The editor's own painting and mouse handling: the labels beside the
// buttons, the loudness read-out and its drag, and the "+" of the count field.
#include "ui/editor/PluginEditor.h"

#include "blind/RowMapping.h"
#include "ui/editor/EditorLayout.h"
#include "ui/editor/LoudnessTarget.h"
#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

// Draws the editor's background, labels and read-outs, and turns mouse presses on the loudness
// value and the count field into drags or typed entries. A press on the loudness value starts a
// drag that moves the master gain; released without real movement, it opens the text field
// instead. The fields opened here are read and closed by the matching commit methods, which rely
// on the text or slot remembered at opening. While a field is visible, paint leaves out the value
// beneath it.
void QuillaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto& p = *qelCurrentTheme;
    const auto layout = EditorLayout::compute (getWidth(), getHeight(), (int) lanes.size());
    const auto t = [&layout] (float v) { return layout.t (v); };

    g.fillAll (p[0]);
    g.setColour (p[1]);
    g.setFont (juce::Font (qelThemeFont ((float) t (36))));

    // Labels end t(24) left of their button.
    const auto labelBeside = [&t] (juce::Rectangle<int> b) {
        // The box starts t(260) + t(24) left of the button and is t(260) wide, which puts its
        // right edge t(24) before the button; right-justified text ends there.
        return juce::Rectangle<int> (b.getX() - t (260) - t (24), b.getY(), t (260), b.getHeight());
    };

    const std::pair<const juce::Component*, const char*> labels[] = {
        { &matchButton, "Match LUFS" }, { &blindButton, "Blind/Shuffle" }, { &shuffleButton, "Shuffle" }
    };
    for (const auto& [button, label] : labels)
        g.drawText (label, labelBeside (button->getBounds()), juce::Justification::centredRight, false);

    if (audioProcessor.session.matchActive.load())
    {
        // The label borrows the button's x and width but sits on a row of its own at t(132). The
        // value's box is t(160) wide and starts t(80) left of the button's middle, which centres
        // the number on the button.
        const auto m = matchButton.getBounds();
        g.drawText ("LUFS", labelBeside ({ m.getX(), t (132), m.getWidth(), t (29) }),
                    juce::Justification::centredRight, false);
        // The value rectangle is lufsFieldBounds, so the typed entry opens over the number.
        if (! lufsEditor.isVisible())
            g.drawText (juce::String (shownLoudness(), 2),
                        juce::Rectangle<int> (m.getX() - t (80) + m.getWidth() / 2, t (132), t (160), t (29)),
                        juce::Justification::centred, false);
    }

    if (! countEditor.isVisible())
    {
        // At ten rows nothing more can be added, but the field must stay to
        // take rows away: it shows the count in place of the "+".
        const auto c = countFieldBounds;
        const auto text = addTrackButton.isVisible() ? juce::String ("+") : juce::String ((int) lanes.size());
        // Leaves out the left quarter, so the text sits right of the field's middle. Subtracting
        // the rounded quarter keeps the right edge exact: a width of 42 gives 10 left out and 32
        // used.
        g.drawText (text, juce::Rectangle<int> (c.getX() + c.getWidth() / 4, c.getY(), c.getWidth() - c.getWidth() / 4,
                                                c.getHeight()),
                    juce::Justification::centred, false);
    }
}

double QuillaneAudioProcessorEditor::shownLoudness() const
{
    return LoudnessTarget::shownLoudness (audioProcessor.session.matchedLufs.load(), audioProcessor.session.masterGain.load(),
                                          audioProcessor.session.gainCeiling.load());
}

// Counterpart of shownLoudness, used by both the drag and the typed entry. It moves the master
// gain alone; the gains of the single tracks stay as they are.
void QuillaneAudioProcessorEditor::setMasterGainForTarget (double target)
{
    audioProcessor.session.masterGain = LoudnessTarget::masterGainFor (target, audioProcessor.session.matchedLufs.load(),
                                                               audioProcessor.session.gainCeiling.load());
}

//==============================================================================
void QuillaneAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    if (audioProcessor.session.matchActive.load() && lufsFieldBounds.contains (position))
    {
        lufsDragging = true;
        lufsDragMoved = false;
        lufsDragStartY = position.y;
        // Kept for the whole drag, so that every move is worked out from the start and rounding
        // cannot add up.
        lufsDragStartValue = shownLoudness();
        return;
    }

    if (! countEditor.isVisible() && countFieldBounds.contains (position))
        openCountEditor();
}

void QuillaneAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! lufsDragging)
        return;

    // Settles whether the release counts as a click, and stays set even if the mouse returns to
    // where it began. The target below is set on every move, whatever the distance.
    if (std::abs (e.y - lufsDragStartY) >= lufsDragThreshold)
        lufsDragMoved = true;
    setMasterGainForTarget (LoudnessTarget::dragTarget (lufsDragStartValue, lufsDragStartY, e.y));
    repaint();
}

void QuillaneAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    // The match is tested again, as it may have been switched off while the button was held; there
    // is then no loudness value to edit.
    if (lufsDragging && ! lufsDragMoved && audioProcessor.session.matchActive.load())
        openLufsEditor();
    lufsDragging = false;
}

namespace
{
// An editor drawn off screen (the snapshot tool) has no keyboard to give.
void focusIfShowing (juce::Component& c)
{
    if (c.isShowing())
        c.grabKeyboardFocus();
}
} // namespace

void QuillaneAudioProcessorEditor::openCountEditor()
{
    countEditor.setBounds (countFieldBounds);
    countEditor.setText (juce::String ((int) lanes.size()), juce::dontSendNotification);
    // Comes before focusIfShowing, which gives no focus to a hidden field.
    countEditor.setVisible (true);
    countEditor.toFront (false);
    countEditor.selectAll();
    focusIfShowing (countEditor);
    repaint();
}

void QuillaneAudioProcessorEditor::openLufsEditor()
{
    lufsEditor.setBounds (lufsFieldBounds);
    lufsEditor.setText (juce::String (shownLoudness(), 2), juce::dontSendNotification);
    // commitLufsEditor compares against this and leaves the gain alone if the text is untouched.
    // The field holds two decimals, so taking "-14.24" for a loudness of -14.237 would shift the
    // output without anyone having typed.
    lufsTextWhenOpened = lufsEditor.getText();
    lufsEditor.setVisible (true);
    lufsEditor.toFront (false);
    lufsEditor.selectAll();
    focusIfShowing (lufsEditor);
    repaint();
}

// Repeats the conditions of the menu entry, since they may have changed while the menu was open,
// and returns without opening anything if one fails.
void QuillaneAudioProcessorEditor::openOffsetEditor()
{
    auto& session = audioProcessor.session;
    const auto slot = session.selectedSlot.load();
    const auto row = RowMapping::rowOfSlot (session.blindOrder, slot);
    // Offsets tell tracks apart: never while blind, nor in a test's run.
    if (! session.isFollowingHost() || session.blindMode || audioProcessor.abx.test.isRunning() || slot < 0
        || slot >= Session::numSlots || ! session.slots[(size_t) slot].loaded || row < 0 || row >= (int) lanes.size())
        return;
    // commitOffsetEditor takes the slot from here and sets it back to -1, so selecting another
    // track meanwhile does not redirect the entry.
    offsetSlot = slot;
    const auto& lane = *lanes[(size_t) row];
    const auto box = lane.getTrackBox().toNearestInt() + lane.getPosition();
    // Covers the right third of the track box, less a margin of 2: a box from 20 to 320 gives a
    // field from 222 to 318.
    offsetEditor.setBounds (box.withLeft (box.getRight() - box.getWidth() / 3).reduced (2));
    offsetEditor.setText (offsetText (slot), juce::dontSendNotification);
    offsetEditor.setVisible (true);
    offsetEditor.toFront (false);
    offsetEditor.selectAll();
    focusIfShowing (offsetEditor);
    repaint();
}
