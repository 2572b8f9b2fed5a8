/*
 * Reads the name stored in a WAV file and shows it in one row across the panel. A dropped file and
 * one picked in the dialog both end in decodeFile, which fills resultText and resultFileName.
 * Whether resultText is empty is the panel's whole state: it decides what paintContent draws and
 * whether a click opens the dialog or clears the result. layoutContent sets the two areas that
 * painting and clicks share.
 */
#include "ui/panels/DecodePanel.h"

#include "base/Constants.h"
#include "base/DisplayText.h"
#include "ui/panels/PanelFileChooser.h"
#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"
#include "export/StoredNameWav.h"

#include <cmath>

// Stored as the result when no name is read, so it must not be empty: the panel would look idle
// after a failed read.
const juce::String DecodePanel::noNameText { "No stored name found" };

namespace
{
constexpr int designRowHeight = 58;
constexpr int clearWidth = 40;
} // namespace

DecodePanel::DecodePanel (QuillaneAudioProcessor& processor) : Panel ("Reveal Exported Files"), audioProcessor (processor)
{
}

DecodePanel::~DecodePanel() = default;

void DecodePanel::layoutContent()
{
    const auto w = getWidth();

    // Scales the row with the panel: at half the design width, 58 becomes 29. A panel without a
    // width yet gets the unscaled height.
    const auto rowHeight = w > 0 ? (int) std::lround ((double) w * designRowHeight / (double) quillane::designWidth)
                                 : designRowHeight;
    const auto innerWidth = std::max (0, w - 80);
    const auto innerHeight = std::max (0, getHeight() - 80);
    // Centres the row between margins of 40. At a height of 480 with a row of 58 this gives 200 -
    // 29 + 40 = 211, whose middle is 240.
    const auto y = innerHeight / 2 - rowHeight / 2 + 40;
    dropZone = { 40, y, innerWidth, rowHeight };
    // Starting at innerWidth puts its right edge at innerWidth + 40, the same as the drop zone's,
    // so it covers the zone's last 40 pixels.
    clearArea = { innerWidth, y, clearWidth, rowHeight };
}

void DecodePanel::paintContent (juce::Graphics& g)
{
    const auto& p = *qelCurrentTheme;

    g.setColour (p[1].withAlpha ((juce::uint8) 0x99));
    g.drawRect (dropZone, 1);

    g.setColour (p[1]);
    g.setFont (juce::Font (qelThemeFont (18.0f)));
    const auto z = dropZone;
    if (! isShowingResult())
    {
        g.drawText ("+", juce::Rectangle<int> (z.getX() + 10, z.getY(), std::max (0, z.getWidth() - 20), z.getHeight()),
                    juce::Justification::centredLeft, false);
        return;
    }

    const auto shown = resultFileName.isEmpty() ? resultText : DisplayText::escape (resultFileName) + ":  " + resultText;
    // The text ends 50 pixels before the zone's right edge, which keeps it clear of the 40 wide
    // clear area.
    g.drawText (shown,
                juce::Rectangle<int> (z.getX() + 10, z.getY(), std::max (0, z.getWidth() - 60), z.getHeight()),
                juce::Justification::centredLeft, true);
    g.setFont (juce::Font (qelThemeFont (16.0f)));
    g.drawText ("x", juce::Rectangle<int> (z.getX(), z.getY(), std::max (0, z.getWidth() - 14), z.getHeight()),
                juce::Justification::centredRight, false);
}

void DecodePanel::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    // While a result shows, a click outside the clear area does nothing; the dialog opens again
    // after clearing.
    if (isShowingResult())
    {
        if (clearArea.contains (position))
            clearResult();
    }
    else if (dropZone.contains (position))
    {
        chooseFile();
    }
}

void DecodePanel::chooseFile()
{
    // The files to read back are usually the ones just exported.
    PanelFileChooser::launch (chooser, *this, "Select an exported file", "*.wav",
                              audioProcessor.lastExportFolderToStartIn(),
                              juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::File& file) { decodeFile (file); });
}

void DecodePanel::decodeFile (const juce::File& file)
{
    const auto name = file == juce::File() ? juce::String() : StoredNameWav::readStoredName (file, audioProcessor.session.formatManager);
    // Escaped here, while the file name is kept raw and escaped when painted. Escaping at both
    // places would do it twice.
    resultText = name.isNotEmpty() ? DisplayText::escape (name) : noNameText;
    resultFileName = file.getFileName();
    repaint();
}

void DecodePanel::clearResult()
{
    resultText.clear();
    resultFileName.clear();
    repaint();
}

void DecodePanel::visibilityChanged()
{
    // Always opens idle.
    if (! isVisible())
        clearResult();
}

// A new file replaces what shows: refusing it while a name showed let the
// drop fall through to the window, and the old name read as the new file's.
bool DecodePanel::isInterestedInFileDrag (const juce::StringArray&) { return true; }

void DecodePanel::filesDropped (const juce::StringArray& files, int, int)
{
    // Of several dropped files the first is read and the others are ignored.
    if (files.isEmpty())
        return;
    // The system drops absolute paths; anything else names no file.
    if (juce::File::isAbsolutePath (files[0]))
        decodeFile (juce::File (files[0]));
    else
        decodeFile ({});
}
