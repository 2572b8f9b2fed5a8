/*
 * Paints a panel's background and title, colours its buttons and wires up its close button. The
 * functions keep no state: they work on the component or button passed in and read the current
 * palette at each call, so colours have to be applied again after a palette change.
 */
#include "ui/panels/PanelLook.h"

#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

void PanelLook::paintBackgroundAndTitle (juce::Graphics& g, const juce::Component& panel, const juce::String& title)
{
    const auto& p = *qelCurrentTheme;
    const auto bounds = panel.getLocalBounds().toFloat();
    // The rounded rectangle is drawn over this veil, so only the corners outside its radius show
    // the veil alone, at 217/255 or about 85% opacity.
    g.fillAll (p[0].withAlpha ((juce::uint8) 0xD9));
    g.setColour (p[0]);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (p[10]);
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);

    g.setColour (p[1]);
    g.setFont (juce::Font (qelThemeFont (20.0f)));
    g.drawText (title, lineArea (panel, 16), juce::Justification::centredTop, false);
}

juce::Rectangle<int> PanelLook::lineArea (const juce::Component& panel, int y)
{
    return { 0, y, panel.getWidth(), std::min (40, std::max (0, panel.getHeight() - y)) };
}

void PanelLook::colourCloseButton (SimpleButton& button)
{
    const auto& p = *qelCurrentTheme;
    button.onColour = p[11];
    button.offColour = juce::Colours::transparentBlack;
    button.outlineColour = juce::Colours::transparentBlack;
    button.textColour = p[1];
    button.repaint();
}

void PanelLook::colourActionButton (SimpleButton& button)
{
    const auto& p = *qelCurrentTheme;
    button.onColour = qelFlashOrange;
    button.offColour = juce::Colours::transparentBlack;
    button.outlineColour = p[1];
    button.textColour = p[1];
    button.hoverTextColour = p[0];
    button.repaint();
}

void PanelLook::addCloseButton (juce::Component& panel, SimpleButton& closeButton, const std::function<void()>& onClose)
{
    closeButton.textHeight = 22.0f;
    closeButton.squareCorners = true;
    // The lambda holds a reference, not a copy, so the function passed in must live as long as the
    // button can be clicked; a temporary would dangle.
    closeButton.onClick = [&onClose] {
        if (onClose)
            onClose();
    };
    panel.addAndMakeVisible (closeButton);
}
