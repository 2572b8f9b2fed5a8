/*
 * Shows grades by letter while the session keeps them by slot. Handlers capture the row and ask
 * slotOfRow for the slot when they run, so they follow the blind order of that moment. The slider,
 * value and note handlers write to session.ratings; refresh copies the session back into the
 * controls, passing over a slider being dragged and a field with the focus. Updates made by code
 * send no notification, so they don't come back as edits. Lines start hidden and appear only
 * through refresh.
 */
#include "ui/panels/RatingsPanel.h"

#include "blind/RowMapping.h"
#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

namespace
{
constexpr int top = 56;
constexpr int letterWidth = 34;
constexpr int valueWidth = 46;
constexpr int footer = 52;
} // namespace

RatingsPanel::RatingsPanel (QuillaneAudioProcessor& processor) : Panel ("Ratings"), audioProcessor (processor)
{
    for (int row = 0; row < (int) lines.size(); ++row)
    {
        auto line = std::make_unique<Line>();
        line->letter.setButtonText (juce::String::charToString ((juce::juce_wchar) ('A' + row)));
        line->letter.textHeight = 18.0f;
        line->letter.squareCorners = true;
        line->letter.onClick = [this, row] {
            if (onSelectRow)
                onSelectRow (row);
        };

        line->slider.setRange (0.0, RatingSheet::maxScore, 1.0);
        line->slider.setSliderSnapsToMousePosition (true);
        line->slider.onValueChange = [this, row] {
            const auto score = (int) lines[(size_t) row]->slider.getValue();
            // The slot is looked up at each change; a slot captured in the constructor would go
            // stale when blindOrder changes.
            audioProcessor.session.ratings.setScore (slotOfRow (row), score);
            lines[(size_t) row]->value.setText (juce::String (score), false);
        };

        for (auto* field : { &line->value, &line->note })
        {
            field->setMultiLine (false, false);
            field->setFont (juce::Font (qelThemeFont (17.0f)));
            field->setIndents (4, 0);
        }
        line->value.setJustification (juce::Justification::centred);
        // Digits only, so no minus sign can be typed, but three digits allow up to 999;
        // commitValue does the clamping.
        line->value.setInputRestrictions (3, "0123456789");
        // The number is stored on Return or on leaving the field, not per keystroke, so typing 85
        // doesn't store 8 on the way.
        line->value.onReturnKey = [this, row] { commitValue (row); };
        line->value.onLeave = [this, row] { commitValue (row); };
        line->note.setInputRestrictions (RatingSheet::maxNoteLength);
        line->note.setTextToShowWhenEmpty ("Note", juce::Colours::grey);
        const auto storeNote = [this, row] {
            audioProcessor.session.ratings.setNote (slotOfRow (row), lines[(size_t) row]->note.getText());
        };
        line->note.onTextChange = storeNote;
        // Storing on leave as well gets the last typed text into the session before refresh can
        // overwrite the field, which is no longer protected by the focus.
        line->note.onLeave = storeNote;

        // addChildComponent leaves the controls invisible, in step with shown being false; refresh
        // then sees a difference for each line it has to show.
        for (auto* c : std::initializer_list<juce::Component*> { &line->letter, &line->slider, &line->value, &line->note })
            addChildComponent (c);
        lines[(size_t) row] = std::move (line);
    }

    for (auto* button : { &playButton, &revealButton })
    {
        button->textHeight = 20.0f;
        button->squareCorners = true;
        button->highlightOnHover = true;
        addAndMakeVisible (button);
    }
    playButton.onClick = [this] {
        if (onPlayStop)
            onPlayStop();
    };
    revealButton.onClick = [this] {
        if (onReveal)
            onReveal();
    };
}

RatingsPanel::~RatingsPanel() = default;

int RatingsPanel::slotOfRow (int row) const { return RowMapping::slotForRow (audioProcessor.session.blindOrder, row); }

void RatingsPanel::commitValue (int row)
{
    auto& line = *lines[(size_t) row];
    const auto text = line.value.getText().trim();
    // An emptied field leaves the stored score alone, and refresh puts that score back once the
    // focus is gone.
    if (text.isEmpty())
        return;
    const auto score = juce::jlimit (0, RatingSheet::maxScore, text.getIntValue());
    audioProcessor.session.ratings.setScore (slotOfRow (row), score);
    line.slider.setValue (score, juce::dontSendNotification);
    // Writes back the number actually stored, so "007" becomes "7" and a value over maxScore shows
    // as maxScore.
    line.value.setText (juce::String (score), false);
}

int RatingsPanel::lineCount() const
{
    int count = 0;
    for (const auto& line : lines)
        count += line->shown ? 1 : 0;
    return count;
}

// With three lines shown this is 56 + 3 * 30 + 52 = 198, the same steps layoutContent takes down
// the panel.
int RatingsPanel::heightNeeded() const { return top + lineCount() * lineHeight + footer; }

void RatingsPanel::refresh()
{
    const auto& session = audioProcessor.session;
    // Read once, so every line is compared with the same slot even if the selection changes during
    // the loop.
    const auto selected = session.selectedSlot.load();
    bool layoutChanged = false;
    for (int row = 0; row < (int) lines.size(); ++row)
    {
        auto& line = *lines[(size_t) row];
        const auto slot = slotOfRow (row);
        // The range test has to come first, as it guards the index into session.slots.
        const auto shown = slot >= 0 && slot < Session::numSlots && session.slots[(size_t) slot].loaded;
        if (shown != line.shown)
        {
            line.shown = shown;
            for (auto* c : std::initializer_list<juce::Component*> { &line.letter, &line.slider, &line.value, &line.note })
                c->setVisible (shown);
            layoutChanged = true;
        }
        if (! shown)
            continue;

        const auto& entry = session.ratings.entry (slot);
        // A slot without a score puts the slider at 0 but leaves the value field empty, so the
        // field is what tells a grade of 0 from no grade.
        if (! line.slider.isMouseButtonDown())
            line.slider.setValue (entry.score.value_or (0), juce::dontSendNotification);
        if (! line.value.hasKeyboardFocus (true))
        {
            const auto text = entry.score ? juce::String (*entry.score) : juce::String();
            // Setting the text only when it differs spares an unchanged field the reset of its
            // contents at each refresh.
            if (line.value.getText() != text)
                line.value.setText (text, false);
        }
        if (! line.note.hasKeyboardFocus (true) && line.note.getText() != entry.note)
            line.note.setText (entry.note, false);

        const auto isSelected = slot == selected;
        if (line.letter.getToggleState() != isSelected)
        {
            line.letter.setToggleState (isSelected, juce::dontSendNotification);
            // The dark theme's text is too faint on the orange of the selected letter.
            line.letter.textColour = (*qelCurrentTheme)[isSelected ? 0 : 1];
            line.letter.repaint();
        }
    }

    const auto playText = session.playing.load() ? juce::String ("Stop") : juce::String ("Play");
    if (playButton.getButtonText() != playText)
    {
        playButton.setButtonText (playText);
        playButton.repaint();
    }
    // resized runs only when the panel's size changes, so lines that appear or vanish at the same
    // size need this call to close the gaps.
    if (layoutChanged)
        layoutContent();
}

void RatingsPanel::layoutContent()
{
    const auto w = getWidth();
    // The note is placed from the right edge, the value beside it, and the slider takes what is
    // left. At width 480 the note is 160 wide at x 300, the value starts at 244, and the slider
    // runs from 64 for 170 pixels.
    const auto noteWidth = std::max (80, w / 3);
    int y = top;
    for (auto& linePtr : lines)
    {
        auto& line = *linePtr;
        // Hidden lines don't advance y, so the shown ones stay packed from the top.
        if (! line.shown)
            continue;
        const auto h = lineHeight - 4;
        line.letter.setBounds (20, y, letterWidth, h);
        line.note.setBounds (w - 20 - noteWidth, y, noteWidth, h);
        line.value.setBounds (line.note.getX() - 10 - valueWidth, y, valueWidth, h);
        line.slider.setBounds (20 + letterWidth + 10, y, std::max (40, line.value.getX() - 10 - (20 + letterWidth + 10)), h);
        y += lineHeight;
    }
    const auto buttonsY = y + (footer - 29) / 2;
    playButton.setBounds (w / 2 - 150, buttonsY, 140, 29);
    revealButton.setBounds (w / 2 + 10, buttonsY, 140, 29);
}

void RatingsPanel::paintContent (juce::Graphics&) {}

void RatingsPanel::refreshColours()
{
    const auto& p = *qelCurrentTheme;
    Panel::refreshColours();
    colourActionButton (playButton);
    colourActionButton (revealButton);
    for (auto& linePtr : lines)
    {
        auto& line = *linePtr;
        line.letter.onColour = qelFlashOrange;
        line.letter.offColour = juce::Colours::transparentBlack;
        line.letter.outlineColour = p[1];
        // refresh changes this colour only when the toggle state flips, so a palette change has to
        // choose it here again for the selected letter.
        line.letter.textColour = p[line.letter.getToggleState() ? 0 : 1];
        line.letter.repaint();

        line.slider.setColour (juce::Slider::backgroundColourId, p[1].withAlpha ((juce::uint8) 0x33));
        line.slider.setColour (juce::Slider::trackColourId, qelFlashOrange);
        line.slider.setColour (juce::Slider::thumbColourId, p[1]);
        for (auto* field : { &line.value, &line.note })
        {
            field->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
            field->setColour (juce::TextEditor::textColourId, p[1]);
            field->setColour (juce::TextEditor::outlineColourId, p[1].withAlpha ((juce::uint8) 0x66));
            field->setColour (juce::TextEditor::focusedOutlineColourId, p[1]);
            field->setColour (juce::TextEditor::highlightColourId, p[1].withAlpha ((juce::uint8) 0x33));
            field->setColour (juce::TextEditor::highlightedTextColourId, p[1]);
            field->setColour (juce::CaretComponent::caretColourId, p[1]);
            // textColourId applies to text added later; what is already in the field needs
            // recolouring separately.
            field->applyColourToAllText (p[1]);
        }
        line.note.setTextToShowWhenEmpty ("Note", p[1].withAlpha ((juce::uint8) 0x80));
        line.slider.repaint();
    }
}
