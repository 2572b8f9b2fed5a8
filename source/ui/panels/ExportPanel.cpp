/*
 * Exports the tracks as WAV files into a chosen folder and follows the job until it ends. The
 * button opens the folder dialog, exportToFolder makes the plan and starts the processor's
 * exportJob, and the panel then swaps its form for a progress bar and a cancel button. From there
 * poll has to be called repeatedly: it updates the progress and collects the result. Success,
 * failure and cancelling all pass through finishExporting, which restores the form and closes the
 * panel, before report hands the outcome to the owner.
 */
#include "ui/panels/ExportPanel.h"

#include "base/DisplayText.h"
#include "ui/panels/SystemOpener.h"
#include "export/ExportWriter.h"
#include "ui/panels/PanelFileChooser.h"
#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

const juce::String ExportPanel::NameField::placeholderText { "Name (optional)" };

const juce::String ExportPanel::explanation {
    "All tracks will be saved as WAV files named by their current letter, with an optional name added to each "
    "(Name_A.wav).\n\nThe original names are stored in the WAV files. You can use Reveal Exported Files to see them."
};

//==============================================================================
ExportPanel::NameField::NameField() = default;

void ExportPanel::NameField::showPlaceholder() { setTextToShowWhenEmpty (placeholderText, placeholderColour); }

void ExportPanel::NameField::focusGained (FocusChangeType cause)
{
    // No placeholder while typing.
    setTextToShowWhenEmpty ({}, placeholderColour);
    juce::TextEditor::focusGained (cause);
    repaint();
}

void ExportPanel::NameField::focusLost (FocusChangeType cause)
{
    showPlaceholder();
    juce::TextEditor::focusLost (cause);
    repaint();
}

// The frame is drawn here, on top of the text, because refreshColours makes the editor's own
// outlines transparent.
void ExportPanel::NameField::paintOverChildren (juce::Graphics& g)
{
    juce::TextEditor::paintOverChildren (g);
    g.setColour (outlineColour);
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
ExportPanel::ExportPanel (QuillaneAudioProcessor& processor) : Panel ("Export"), audioProcessor (processor)
{
    addAndMakeVisible (nameField);
    nameField.setIndents (4, 0);
    nameField.setMultiLine (false, false);
    nameField.setJustification (juce::Justification::centred);
    nameField.setInputRestrictions (maxNameLength);
    nameField.setFont (juce::Font (qelThemeFont (20.0f)));
    // The false keeps this first fill from counting as a change made by the user.
    nameField.setText (audioProcessor.session.exportName, false);
    // Kept in the processor, so the name outlives this editor.
    nameField.onTextChange = [this] { audioProcessor.session.exportName = nameField.getText(); };

    exportButton.textHeight = 20.0f;
    exportButton.squareCorners = true;
    exportButton.highlightOnHover = true;
    exportButton.onClick = [this] { doExport(); };
    addAndMakeVisible (exportButton);

    cancelButton.textHeight = 20.0f;
    cancelButton.squareCorners = true;
    cancelButton.highlightOnHover = true;
    cancelButton.onClick = [this] { cancelExport(); };
    addChildComponent (cancelButton);
    addChildComponent (progressBar);
}

ExportPanel::~ExportPanel() = default;

void ExportPanel::layoutContent()
{
    const auto w = getWidth();
    nameField.setBounds (w / 2 - 154, 195, 308, 29);
    exportButton.setBounds (w / 2 - 70, 236, 140, 29);
    // Under the title, in the strip the owner leaves while the files are written.
    const auto y = std::min (40, std::max (0, getHeight() - 18));
    // Button and bar share a bottom edge at y + 16. In a strip 30 high, y is 12, so the button
    // spans 0 to 28 and the bar 12 to 28.
    cancelButton.setBounds (w - 110, std::max (0, y - 12), 96, 28);
    // Ends at w - 126, which leaves 16 pixels before the cancel button.
    progressBar.setBounds (16, y, std::max (0, w - 142), 16);
}

void ExportPanel::paintContent (juce::Graphics& g)
{
    const auto& p = *qelCurrentTheme;

    if (isExporting())
        return;
    const auto y = nameField.getY();
    g.setColour (p[1].withAlpha ((juce::uint8) 0xD9));
    g.setFont (juce::Font (qelThemeFont (20.0f)));
    // Fills the space between the title and the name field. With the field at 195 the text starts
    // at 64 and is 119 high, ending 12 above the field; the min and max keep the height from going
    // negative if the field sits higher.
    g.drawFittedText (explanation,
                      juce::Rectangle<int> (40, std::min (y, 76) - 12, std::max (0, getWidth() - 80),
                                            std::max (y, 76) - 76),
                      juce::Justification::centredTop, 6);
}

void ExportPanel::refreshColours()
{
    const auto& p = *qelCurrentTheme;
    Panel::refreshColours();
    colourActionButton (exportButton);
    colourActionButton (cancelButton);
    progressBar.setColour (juce::ProgressBar::backgroundColourId, p[0]);
    progressBar.setColour (juce::ProgressBar::foregroundColourId, qelFlashOrange);

    nameField.placeholderColour = p[1];
    nameField.outlineColour = p[1];
    nameField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    nameField.setColour (juce::TextEditor::textColourId, p[1]);
    nameField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameField.setColour (juce::TextEditor::highlightColourId, p[1].withAlpha ((juce::uint8) 0x33));
    nameField.setColour (juce::TextEditor::highlightedTextColourId, p[1]);
    // Setting the text colour affects text typed later, so what is already in the field has to be
    // recoloured as well.
    nameField.applyColourToAllText (p[1]);
    // A focused field shows no placeholder, and a theme change must not bring it back. focusLost
    // sets it later with the new colour.
    if (! nameField.hasKeyboardFocus (true))
        nameField.showPlaceholder();
    nameField.repaint();
}

void ExportPanel::doExport()
{
    PanelFileChooser::launch (chooser, *this, "Choose export folder", {}, audioProcessor.lastExportFolderToStartIn(),
                              juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [this] (const juce::File& folder) { exportToFolder (folder); });
}

void ExportPanel::exportToFolder (const juce::File& folder)
{
    auto& job = audioProcessor.exportJob;
    // The order in force now: a load finished while the panel was open draws
    // a new one, and the letters must be the ones the window shows.
    auto plan = ExportWriter::makePlan (audioProcessor.session, audioProcessor.session.blindOrder, nameField.getText());
    // What is refused before a byte is written is said at once, as before.
    juce::String refusal;
    if (plan.refusal.isNotEmpty())
        refusal = DisplayText::escape (folder.getFileName()) + ": " + plan.refusal;
    else if (plan.entries.empty())
        refusal = "Exported 0 files to " + DisplayText::escape (folder.getFullPathName());
    else if (job.isActive())
        refusal = "Export: another export is still running";
    // The job is started only when nothing was refused, and starting it gives the plan away, so
    // the plan must not be read after this line.
    if (refusal.isNotEmpty() || ! job.start (std::move (plan), folder))
    {
        close();
        report (refusal);
        return;
    }

    exportFolder = folder;
    progress = 0.0;
    nameField.setVisible (false);
    exportButton.setVisible (false);
    closeButton.setVisible (false);
    progressBar.setVisible (true);
    cancelButton.setVisible (true);
    // Told last, when the controls have been swapped, so the owner can lay the panel out for the
    // export at once.
    if (onExportingChanged)
        onExportingChanged();
    repaint();
}

void ExportPanel::poll()
{
    if (! isExporting())
        return;
    auto& job = audioProcessor.exportJob;
    progress = job.progress();

    // Asked before collecting, so this relies on a finished job staying active until its result is
    // collected. Otherwise a completed export would be reported as cancelled.
    if (! job.isActive())
    {
        // A load, clear, reset, shuffle or new rate cancelled it.
        finishExporting();
        report ("Export cancelled: the tracks changed, and nothing was kept");
        return;
    }
    const auto result = job.collect();
    // No result yet means the files are still being written; the next poll asks again.
    if (! result)
        return;

    // Copied first, because finishExporting empties exportFolder and the folder is still needed
    // below.
    const auto folder = exportFolder;
    finishExporting();
    // The folder is opened and remembered only if at least one file was written, so a failed
    // export does not change where the next dialog starts.
    if (! result->written.empty() && folder.exists())
    {
        SystemOpener::openFolder (folder);
        audioProcessor.lastExportFolder = folder.getFullPathName();
        audioProcessor.saveGlobalPreferences();
    }
    // One failure is enough to replace the success message. The first failed file is named with
    // the first reason, so the two lists must run in parallel.
    if (! result->failed.empty())
        report (DisplayText::escape (result->failed.front().getFileName()) + ": " + result->failureReasons.front());
    else
        report ("Exported " + juce::String ((int) result->written.size())
                + (result->written.size() == 1 ? " file to " : " files to ") + DisplayText::escape (folder.getFullPathName()));
}

void ExportPanel::cancelExport()
{
    if (! isExporting())
        return;
    audioProcessor.exportJob.cancel();
    finishExporting();
    report ("Export cancelled: nothing was kept");
}

// Undoes the swap made by exportToFolder, so the form is back when the panel opens again. The
// owner is told after the panel has closed.
void ExportPanel::finishExporting()
{
    exportFolder = juce::File();
    progressBar.setVisible (false);
    cancelButton.setVisible (false);
    nameField.setVisible (true);
    exportButton.setVisible (true);
    closeButton.setVisible (true);
    close();
    if (onExportingChanged)
        onExportingChanged();
}

void ExportPanel::report (const juce::String& text)
{
    if (onExported)
        onExported (text);
}
