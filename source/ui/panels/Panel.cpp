/*
 * Draws the frame and title shared by the panels, places the close button, then passes control to
 * the subclass through paintContent and layoutContent. Closing only calls onClose, so what happens
 * next is up to the owner. The constructor sets no colours; refreshColours takes them from the
 * current palette.
 */
#include "ui/panels/Panel.h"

#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

Panel::Panel (const juce::String& panelTitle) : title (panelTitle)
{
    closeButton.textHeight = 22.0f;
    closeButton.squareCorners = true;
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);
}

Panel::~Panel() = default;

void Panel::close()
{
    if (onClose)
        onClose();
}

void Panel::paint (juce::Graphics& g)
{
    const auto& p = *qelCurrentTheme;
    const auto bounds = getLocalBounds().toFloat();
    g.fillAll (p[0].withAlpha ((juce::uint8) 0xD9));
    g.setColour (p[0]);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (p[10]);
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);

    g.setColour (p[1]);
    g.setFont (juce::Font (qelThemeFont (20.0f)));
    g.drawText (title, lineArea (16), juce::Justification::centredTop, false);

    paintContent (g);
}

void Panel::resized()
{
    // 38 is the button's 28 plus a margin of 10 at the right, matching the 10 above it.
    closeButton.setBounds (getWidth() - 38, 10, 28, 28);
    layoutContent();
}

juce::Rectangle<int> Panel::lineArea (int y) const
{
    // In a panel 50 high, y 16 leaves a height of 34; a y below the bottom gives 0, not a negative
    // height.
    return { 0, y, getWidth(), std::min (40, std::max (0, getHeight() - y)) };
}

void Panel::refreshColours()
{
    const auto& p = *qelCurrentTheme;
    closeButton.onColour = p[11];
    closeButton.offColour = juce::Colours::transparentBlack;
    closeButton.outlineColour = juce::Colours::transparentBlack;
    closeButton.textColour = p[1];
    closeButton.repaint();
}

void Panel::colourActionButton (SimpleButton& button)
{
    const auto& p = *qelCurrentTheme;
    button.onColour = qelFlashOrange;
    button.offColour = juce::Colours::transparentBlack;
    button.outlineColour = p[1];
    button.textColour = p[1];
    button.hoverTextColour = p[0];
    button.repaint();
}
