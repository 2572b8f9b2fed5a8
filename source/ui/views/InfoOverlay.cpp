/*
 * Wraps the help text to the component's width and paints it as a block resting on the bottom
 * edge. Both methods round the line height up in the same way, so the lines counted as fitting do
 * fit.
 */
#include "ui/views/InfoOverlay.h"

#include "ui/views/LineBreaker.h"

#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

InfoOverlay::InfoOverlay()
{
    setInterceptsMouseClicks (false, false);
}

InfoOverlay::~InfoOverlay() = default;

void InfoOverlay::paint (juce::Graphics& g)
{
    const auto lines = linesShown();
    if (lines.isEmpty())
        return;

    const juce::Font font (qelThemeFont (fontHeight));
    g.setColour (qelIsDarkTheme() ? qelDark[1] : (*qelCurrentTheme)[14]);
    g.setFont (font);
    const auto lineHeight = (int) std::ceil (font.getHeight());
    // Three lines of 20 pixels in a height of 100 start at y 40.
    auto y = getHeight() - lines.size() * lineHeight;
    for (const auto& line : lines)
    {
        g.drawText (line, 0, y, getWidth(), lineHeight, juce::Justification::bottomLeft, false);
        y += lineHeight;
    }
}

juce::StringArray InfoOverlay::linesShown() const
{
    if (text.isEmpty() || getWidth() <= 0)
        return {};
    const juce::Font font (qelThemeFont (fontHeight));
    // A height of 50 with lines of 20 gives two; even an area lower than one line still gets one.
    const auto fitting = juce::jmax (1, getHeight() / juce::jmax (1, (int) std::ceil (font.getHeight())));
    return LineBreaker::lines (text, font, (float) getWidth(), juce::jmin (maxLines, fitting));
}
