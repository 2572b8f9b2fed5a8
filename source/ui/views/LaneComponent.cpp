/*
 * Draws one track row and turns clicks, drops and dialog results into callbacks that mostly carry
 * the row's number. The editor writes the public members and paint reads them, with loading shown
 * ahead of the waveform, and the waveform ahead of the name. The click area of the "x" is stored
 * by resized, so the selector's width must be set before the bounds. Both flash counters go down
 * inside paint, so a flash needs further repaints to end.
 */
#include "ui/views/LaneComponent.h"

#include "ui/editor/LaneLayout.h"
#include "ui/editor/MiddleCut.h"
#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

namespace
{
constexpr int selectorFlashPaints = 8;
constexpr float letterHeight = 36.0f;
} // namespace

const juce::String LaneComponent::dialogTitle { "Select audio files" };
// JUCE's chooser takes one filter: the audio extensions lead it, and the final
// "*" shows every other file too, since the loader knows audio by its content.
const juce::String LaneComponent::dialogPatterns { "*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac;*.ogg;*.oga;*.mp3;*" };

LaneComponent::LaneComponent (int rowIndex) : row (rowIndex) {}

LaneComponent::~LaneComponent() = default;

float LaneComponent::designScale() const
{
    // The scale comes from the parent's width, not the row's: a parent twice designWidth gives 2.
    // Without a parent, or before it has a width, 1 keeps the fonts at a usable size.
    if (auto* parent = getParentComponent(); parent != nullptr && parent->getWidth() != 0)
        return (float) parent->getWidth() / quillane::designWidth;
    return 1.0f;
}

juce::Rectangle<int> LaneComponent::getSelectorBox() const
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto d = juce::jmin (w, boxSize);
    // The middle half of the row's height: a row 40 high gives y 10 and height 20. In a row
    // narrower than boxSize the box stays centred and overhangs both sides, so width 10 with
    // boxSize 20 gives x -5.
    return { d / 2 - boxSize / 2, h / 2 - h / 4, boxSize, h / 2 };
}

juce::Rectangle<int> LaneComponent::getLetterArea() const
{
    const auto w = getWidth();
    const auto d = juce::jmin (w, boxSize);
    // A quarter of letterWidth is left as a gap after the box. With boxSize 20, letterWidth 40 and
    // a wide row, the area runs from 30 to 60; a narrow row shortens it, down to zero but not
    // below.
    return { d + letterWidth / 4, 0, juce::jmax (0, juce::jmin (letterWidth, w - d) - letterWidth / 4), getHeight() };
}

juce::Rectangle<float> LaneComponent::getTrackBox() const
{
    return { (float) selectorWidth, 0.0f, (float) juce::jmax (0, getWidth() - selectorWidth), (float) getHeight() };
}

LaneLayout LaneComponent::layout() const
{
    // A loudness at or below noValue counts as not measured and gives the layout an empty text.
    return LaneLayout::compute (getTrackBox().toNearestInt(), designScale(),
                                loudness > quillane::noValue ? LaneLayout::loudnessText (loudness) : juce::String());
}

void LaneComponent::resized()
{
    clearArea = layout().clearZone;
}

//==============================================================================
void LaneComponent::paint (juce::Graphics& g)
{
    const auto& p = *qelCurrentTheme;
    paintSelector (g);
    paintLetter (g);

    const auto box = getTrackBox();
    g.setColour (p[9]);
    if (refusalFlashTicks > 0)
    {
        --refusalFlashTicks;
        g.setColour (qelFlashGrey);
    }
    g.fillRect (box);
    g.setColour (p[10]);
    g.drawRect (box, 1.0f);

    // The colour is still the outline's, so a blind lane with a hidden waveform becomes a solid
    // block.
    if (loaded && blind && hideWaveform)
        g.fillRect (box);

    const auto l = layout();
    // Loading comes first even when the lane still holds an earlier track, whose name or waveform
    // is then not drawn.
    if (loading)
    {
        paintLoading (g, l);
        return;
    }

    if (paintWaveform (g, box))
        return;

    paintName (g, l);
    if (loaded && ! blind)
        paintClearAndLoudness (g, l);
}

juce::Rectangle<float> LaneComponent::progressBar() const
{
    // A band along the box's foot, under the name, so the name stays legible.
    const auto box = getTrackBox().reduced (1.0f);
    const auto height = juce::jmax (3.0f, box.getHeight() * 0.12f);
    // A track box 202 by 52 shrinks to 200 by 50 inside its outline, so the bar is 6 high and at a
    // progress of 0.25 it is 50 wide. Progress outside 0 to 1 is clamped, so the bar cannot leave
    // the box.
    return box.withTop (box.getBottom() - height).withWidth (box.getWidth() * juce::jlimit (0.0f, 1.0f, loadProgress));
}

void LaneComponent::paintLoading (juce::Graphics& g, const LaneLayout& l)
{
    g.setColour ((*qelCurrentTheme)[14]);
    g.fillRect (progressBar());

    g.setColour ((*qelCurrentTheme)[1]);
    g.setFont (juce::Font (qelThemeFont (l.nameFontHeight)));
    // Blind lanes never name a file, not even the one coming.
    const auto text = blind ? juce::String ("loading") : "loading: " + loadingName;
    g.drawText (text, l.name, juce::Justification::centredLeft, true);
    g.setFont (juce::Font (qelThemeFont (l.clearFontHeight)));
    g.drawText ("x", l.clearMark, juce::Justification::centred, false);
}

void LaneComponent::flashRefusal()
{
    // A second refusal during a flash starts the count again at the full number. The repaint here
    // brings only the first of those paints.
    refusalFlashTicks = refusalFlashPaints;
    repaint();
}

void LaneComponent::paintSelector (juce::Graphics& g)
{
    const auto selector = getSelectorBox();
    // One state is shown, in this order: a refused click, selection, then the theme's idle look,
    // which is filled in the dark theme and only outlined in the light one.
    if (flashTicks > 0)
    {
        --flashTicks;
        g.setColour (qelFlashGrey);
        g.fillRect (selector);
    }
    else if (selected)
    {
        g.setColour ((*qelCurrentTheme)[14]);
        g.fillRect (selector);
    }
    else if (qelIsDarkTheme())
    {
        g.setColour (qelDark[13]);
        g.fillRect (selector);
    }
    else
    {
        g.setColour ((*qelCurrentTheme)[10]);
        g.drawRect (selector, 1);
    }
}

void LaneComponent::paintLetter (juce::Graphics& g)
{
    g.setColour ((*qelCurrentTheme)[1]);
    g.setFont (juce::Font (qelThemeFont (letterHeight * designScale())));
    g.drawText (letter, getLetterArea(), juce::Justification::centred, false);
}

bool LaneComponent::paintWaveform (juce::Graphics& g, juce::Rectangle<float> box)
{
    // False sends paint on to paintName, which writes nothing for a loaded blind lane. The checks
    // also keep the code below from reading an empty list or dividing by a zero trackLength.
    if (! loaded || ! blind || hideWaveform || peaks == nullptr || peaks->empty() || timelineLength <= 0
        || trackLength <= 0)
        return false;

    const auto& values = *peaks;
    // Six pixels stay free above and below: a box 52 high gives a half height of 20 around a
    // centre at 26.
    const auto half = juce::jmax (0.0f, box.getHeight() - 12.0f) * 0.5f;
    const auto centre = 6.0f + half;
    const auto n = (juce::int64) values.size();
    const auto columns = juce::jmax (1, (int) box.getWidth());

    g.setColour ((*qelCurrentTheme)[1].withAlpha ((juce::uint8) 0x8C));
    for (int x = 0; x < columns; ++x)
    {
        // Columns span the timeline, not the track, so a shorter track ends early. With a timeline
        // of 1000, a track of 800 and 100 columns, column 50 is position 500, and drawing stops
        // from column 80.
        const auto position = timelineLength * x / columns;
        if (position < 0 || position >= trackLength)
            continue;
        // Position 500 in a track of 800 with 400 peaks reads peak 250.
        const auto index = juce::jlimit ((juce::int64) 0, n - 1, position * n / trackLength);
        // The gain can push a peak past the box, so it is cut off at the half height. A peak of
        // 0.5 at gain 1 and half height 20 reaches 10 pixels each way from the centre.
        const auto v = juce::jmin (values[(size_t) index] * displayGain * half, half);
        const auto top = centre - v;
        const auto bottom = centre + v;
        if (bottom > top)
            g.fillRect (juce::Rectangle<float> ((float) (int) (box.getX() + (float) x), top, 1.0f, bottom - top));
    }
    return true;
}

void LaneComponent::paintName (juce::Graphics& g, const LaneLayout& l)
{
    g.setColour ((*qelCurrentTheme)[1]);
    g.setFont (juce::Font (qelThemeFont (l.nameFontHeight)));
    // A file that did not come back with the session says so in its lane.
    if (! loaded)
        g.drawText (note.isNotEmpty() ? note : juce::String ("+"), l.empty, juce::Justification::centredLeft, true);
    else if (! blind)
        g.drawText (cutName (l), l.name, juce::Justification::centredLeft, false);
}

const juce::String& LaneComponent::cutName (const LaneLayout& l)
{
    // Cut again only when the name or its room changes, not on every paint.
    if (fileName != cutSource || l.name.getWidth() != cutWidth || l.nameFontHeight != cutFontHeight)
    {
        // These three values are the key to the stored cut. They must change together with it, or
        // a later paint would reuse text cut for another name, width or font size.
        cutSource = fileName;
        cutWidth = l.name.getWidth();
        cutFontHeight = l.nameFontHeight;
        cut = MiddleCut::fit (fileName, juce::Font (qelThemeFont (cutFontHeight)), (float) cutWidth);
    }
    return cut;
}

void LaneComponent::paintClearAndLoudness (juce::Graphics& g, const LaneLayout& l)
{
    g.setColour ((*qelCurrentTheme)[1]);
    g.setFont (juce::Font (qelThemeFont (l.clearFontHeight)));
    g.drawText ("x", l.clearMark, juce::Justification::centred, false);

    if (! l.loudness.isEmpty())
    {
        g.setFont (juce::Font (qelThemeFont (l.loudnessFontHeight)));
        // Right-aligned from the name's side: the text ends where the layout says.
        g.drawText (LaneLayout::loudnessText (loudness), l.loudness.withLeft (l.name.getX()),
                    juce::Justification::centredRight, false);
    }
}

//==============================================================================
void LaneComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    const auto position = e.getPosition();
    // Tested before the clear below, because a lane can hold a track while another loads; the "x"
    // then stops the load and leaves the track alone.
    if (loading && clearArea.contains (position))
    {
        if (onCancelLoad)
            onCancelLoad (row);
        return;
    }
    // A blind lane draws no "x" for its track, so a click there falls through to selection.
    if (loaded && ! blind && clearArea.contains (position))
    {
        if (onClear)
            onClear (row);
        return;
    }

    // A loaded lane does not open the file dialog on a click; a new file can still reach it by a
    // drop.
    if (loaded)
    {
        if (onSelect)
            onSelect (row);
        return;
    }

    // An empty lane has nothing to select, so a click left of the track box only flashes the
    // selector grey. A click further right opens the dialog.
    if (position.x < selectorWidth)
    {
        flashTicks = selectorFlashPaints;
        repaint();
        return;
    }

    openFileDialog();
}

void LaneComponent::openFileDialog()
{
    // Kept as a member because launchAsync returns while the dialog is still open, and destroying
    // the chooser would end it.
    chooser = std::make_unique<juce::FileChooser> (dialogTitle, juce::File(), dialogPatterns);
    const auto dialogFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::canSelectMultipleItems;
    // The lane may be deleted before the dialog is answered; the safe pointer is then null and the
    // results are dropped.
    chooser->launchAsync (dialogFlags, [safeThis = juce::Component::SafePointer<LaneComponent> (this)] (
                                     const juce::FileChooser& dialog) {
        if (safeThis != nullptr)
            safeThis->handleDialogResults (dialog.getResults());
    });
}

void LaneComponent::handleDialogResults (const juce::Array<juce::File>& results)
{
    // A cancelled dialog gives an empty array, which matches neither branch.
    if (results.size() == 1)
    {
        const auto& file = results.getReference (0);
        if (file.existsAsFile() && onFileChosen)
            onFileChosen (row, file);
    }
    else if (results.size() >= 2 && onFilesChosen)
    {
        onFilesChosen (results);
    }
}

//==============================================================================
bool LaneComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Any file: the loader tells audio by its content and says why it refuses.
    return ! files.isEmpty();
}

juce::Array<juce::File> LaneComponent::droppedFiles (const juce::StringArray& paths)
{
    juce::Array<juce::File> kept;
    for (const auto& path : paths)
    {
        // Drops always carry absolute paths; anything else names no file.
        if (! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        // A folder fails this test too, so dropped folders are left out and not searched.
        if (file.existsAsFile())
            kept.add (file);
    }
    return kept;
}

void LaneComponent::filesDropped (const juce::StringArray& files, int, int)
{
    const auto kept = droppedFiles (files);
    // The count is of the files kept, not the paths dropped: one file together with a folder loads
    // as a single file into this row, while two files go to onFilesChosen without a row.
    if (kept.size() == 1)
    {
        if (onFileChosen)
            onFileChosen (row, kept.getReference (0));
    }
    else if (kept.size() >= 2 && onFilesChosen)
    {
        onFilesChosen (kept);
    }
}
