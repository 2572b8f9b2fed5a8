#include "ui/panels/UpdatePanel.h"

#include "ui/panels/SystemOpener.h"
#include "update/UpdateCheck.h"
#include "ui/panels/PanelLook.h"
#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

UpdatePanel::UpdatePanel (QuillaneAudioProcessor& processor) : audioProcessor (processor)
{
    PanelLook::addCloseButton (*this, closeButton, onClose);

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

void UpdatePanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    closeButton.setBounds (w - 38, 10, 28, 28);
    downloadButton.setBounds (w / 2 - 70, h / 2 + 10, 140, 29);
}

void UpdatePanel::paint (juce::Graphics& g)
{
    const auto& p = *qelCurrentTheme;
    PanelLook::paintBackgroundAndTitle (g, *this, "Update Available");

    g.setColour (p[1].withAlpha ((juce::uint8) 0xD9));
    g.drawText ("Version " + audioProcessor.latestVersion + " is available.",
                PanelLook::lineArea (*this, downloadButton.getY() - 60), juce::Justification::centredTop, false);
}

void UpdatePanel::refreshColours()
{
    PanelLook::colourCloseButton (closeButton);
    PanelLook::colourActionButton (downloadButton);
}
