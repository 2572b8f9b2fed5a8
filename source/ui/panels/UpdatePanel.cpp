/*
 * Shows which newer version is available, above a button that opens its download page through
 * SystemOpener. The message is placed from the button's bounds, so layoutContent has to run before
 * the first useful paint.
 */
#include "ui/panels/UpdatePanel.h"

#include "ui/panels/SystemOpener.h"
#include "update/UpdateCheck.h"
#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

UpdatePanel::UpdatePanel (QuillaneAudioProcessor& processor) : Panel ("Update Available"), audioProcessor (processor)
{
    downloadButton.textHeight = 20.0f;
    downloadButton.squareCorners = true;
    downloadButton.highlightOnHover = true;
    // Neither closes the notice nor marks the version as seen.
    downloadButton.onClick = [this] { SystemOpener::openWebPage (downloadPage (audioProcessor)); };
    addAndMakeVisible (downloadButton);
}

UpdatePanel::~UpdatePanel() = default;

juce::URL UpdatePanel::downloadPage (const QuillaneAudioProcessor& processor)
{
    return juce::URL (processor.updateSiteAddress + UpdateCheck::downloadPagePath);
}

void UpdatePanel::layoutContent()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Centred across the panel and starting just below its middle: a 400 by 200 panel puts the
    // button at x 130, y 110.
    downloadButton.setBounds (w / 2 - 70, h / 2 + 10, 140, 29);
}

void UpdatePanel::paintContent (juce::Graphics& g)
{
    const auto& p = *qelCurrentTheme;

    g.setColour (p[1].withAlpha ((juce::uint8) 0xD9));
    // Hung 60 pixels above the button's top, so moving the button moves the message too.
    g.drawText ("Version " + audioProcessor.latestVersion + " is available.",
                lineArea (downloadButton.getY() - 60), juce::Justification::centredTop, false);
}

void UpdatePanel::refreshColours()
{
    Panel::refreshColours();
    colourActionButton (downloadButton);
}
