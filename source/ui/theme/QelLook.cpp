/*
 * Replaces the framework's drawing of menus, labels and call-out boxes with flat shapes in the
 * current palette. Colours take two routes: applyTheme copies palette entries into the look's
 * colour table, which the framework's widgets and the menu items look up, while the menu
 * background, separators and call-out boxes read qelCurrentTheme at each paint. After a theme
 * change applyTheme must therefore run again, or the two routes show different palettes.
 */
#include "ui/theme/QelLook.h"

#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

QelLook::QelLook() : typeface (makeEmbeddedTypeface())
{
    applyTheme();
}

QelLook::~QelLook() = default;

void QelLook::applyTheme()
{
    const auto& p = *qelCurrentTheme;
    setColour (juce::ResizableWindow::backgroundColourId, p[0]);
    setColour (juce::Label::textColourId, p[1]);
    setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::textColourId, p[1]);
    setColour (juce::TextEditor::backgroundColourId, p[9]);
    setColour (juce::TextEditor::outlineColourId, p[10]);
    setColour (juce::TextEditor::highlightColourId, p[1].withAlpha ((juce::uint8) 0x33));
    setColour (juce::CaretComponent::caretColourId, p[1]);
    setColour (juce::PopupMenu::backgroundColourId, p[0]);
    setColour (juce::PopupMenu::textColourId, p[1]);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p[1]);
    setColour (juce::PopupMenu::highlightedTextColourId, p[0]);
}

juce::Typeface::Ptr QelLook::getTypefaceForFont (const juce::Font&)
{
    // The requested font is ignored, so a font that names another family or style still gets the
    // embedded typeface.
    return typeface;
}

void QelLook::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll ((*qelCurrentTheme)[0]);
    // On the light lanes the menu's background would blend in without an edge.
    if (! qelIsDarkTheme())
    {
        g.setColour ((*qelCurrentTheme)[1]);
        g.drawRect (0, 0, width, height, 1);
    }
}

void QelLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                 bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                 const juce::String& text, const juce::String&, const juce::Drawable*,
                                 const juce::Colour*)
{
    const auto x = (float) area.getX();
    const auto y = (float) area.getY();
    const auto w = (float) area.getWidth();
    const auto h = (float) area.getHeight();
    // Halved as an integer, so an item 25 pixels high gets 12 and the marks placed from it do not
    // shift by half a pixel.
    const auto halfH = (float) (area.getHeight() / 2);

    if (isSeparator)
    {
        g.setColour ((*qelCurrentTheme)[10].withAlpha ((juce::uint8) 0x33));
        g.fillRect (juce::Rectangle<float> (x + 10.0f, y + halfH - 0.5f, w - 20.0f, 1.0f));
        return;
    }

    const auto background = findColour (isHighlighted ? juce::PopupMenu::highlightedBackgroundColourId
                                                       : juce::PopupMenu::backgroundColourId);
    auto textColour = findColour (isHighlighted ? juce::PopupMenu::highlightedTextColourId
                                                : juce::PopupMenu::textColourId);
    // An inactive item keeps its colour but is drawn at about half opacity, highlighted or not.
    if (! isActive)
        textColour = textColour.withAlpha ((juce::uint8) 0x80);

    g.setColour (background);
    // Items span the whole menu width: in the light theme they stop short of
    // the frame's sides.
    g.fillRect (qelIsDarkTheme() ? area : area.reduced (1, 0));
    g.setColour (textColour);
    g.setFont (getPopupMenuFont());
    // Leaves 20 pixels on the left for the tick and 15 on the right for the arrow: in an item 200
    // wide the text runs from 20 to 185. The lower limit keeps the width from going negative in
    // items narrower than 35.
    g.drawText (text, juce::Rectangle<float> (x + 20.0f, y, juce::jmax (0.0f, w - 35.0f), h),
                juce::Justification::centredLeft, true);

    if (isTicked)
        g.fillRect (juce::Rectangle<float> (x + 8.0f, y + halfH - 3.0f, 6.0f, 6.0f));

    if (hasSubMenu)
    {
        juce::Path arrow;
        arrow.addTriangle (0.0f, 0.0f, 0.0f, 10.0f, 6.0f, 5.0f);
        // The arrow's left edge sits where the text's room ends, 15 pixels from the item's right
        // side.
        g.fillPath (arrow, juce::AffineTransform::translation (x + w - 15.0f, y + halfH - 5.0f));
    }
}

juce::Font QelLook::getPopupMenuFont()
{
    // Built on this look's own typeface, with the same kerning as qelThemeFont so that menus match
    // the other text.
    return juce::Font (juce::FontOptions (typeface).withHeight (20.0f * textScale).withKerningFactor (0.019f));
}

void QelLook::drawPopupMenuUpDownArrow (juce::Graphics&, int, int, bool) {}

int QelLook::getPopupMenuBorderSize() { return 1; }

juce::Font QelLook::getLabelFont (juce::Label&)
{
    return juce::Font (qelThemeFont (16.0f * textScale));
}

// The outline path is not used, so the box is a plain rectangle without the usual pointer towards
// its target.
void QelLook::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path&, juce::Image&)
{
    g.setColour ((*qelCurrentTheme)[0]);
    g.fillRect (0, 0, box.getWidth(), box.getHeight());
}

int QelLook::getCallOutBoxBorderSize (const juce::CallOutBox&) { return 0; }
