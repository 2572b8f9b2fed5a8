#pragma once

#include "base/Constants.h"
#include "ui/editor/LaneLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

/** One track row: a selector box and the row's letter on the left, and a
    track box with "+", the file name, loudness and clear mark, or in blind
    mode the waveform or a solid block. It knows no processor: the editor
    copies the state in on every tick and handles the four callbacks. */
class LaneComponent : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    explicit LaneComponent (int rowIndex);
    ~LaneComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    /** The existing files among a drop's paths, in order. */
    static juce::Array<juce::File> droppedFiles (const juce::StringArray& paths);

    /** Title and pattern of the file dialog: the audio extensions first,
        then every file. */
    static const juce::String dialogTitle;
    static const juce::String dialogPatterns;

    /** What the dialog's results turn into: nothing, one existing file for
        onFileChosen, or two or more files as they are for onFilesChosen. */
    void handleDialogResults (const juce::Array<juce::File>& results);

    /** Everything the editor copies in that paint shows, to repaint only
        when some of it changed. */
    auto shownState() const
    {
        return std::make_tuple (loaded, blind, selected, loudness, letter, fileName, peaks,
                                peaks != nullptr ? peaks->data() : nullptr, displayGain, hideWaveform, timelineLength,
                                trackLength, loading, shownProgressWidth(), loadingName);
    }

    juce::Rectangle<int> getSelectorBox() const;
    juce::Rectangle<int> getLetterArea() const;
    juce::Rectangle<float> getTrackBox() const;

    const int row;
    std::function<void (int, const juce::File&)> onFileChosen;
    std::function<void (const juce::Array<juce::File>&)> onFilesChosen;
    std::function<void (int)> onClear;
    std::function<void (int)> onSelect;
    /** The "x" of a lane being loaded: the load stops, the lane stays as it was. */
    std::function<void (int)> onCancelLoad;

    bool loaded = false;
    bool blind = false;
    bool selected = false;
    double loudness = quillane::noValue;
    juce::String letter;
    juce::String fileName;         // as shown: escaped
    juce::String unescapedName;    // the slot's name fileName was made from
    /** Shown instead of "+" in an empty lane: why a restored session's file
        is not there ("missing: NAME"), escaped. A click or drop loads
        another as in any empty lane. */
    juce::String note;
    /** A file is being loaded into the lane: its progress bar (0..1, copied
        from the session on every tick) and its name, escaped; the "x"
        cancels it. */
    bool loading = false;
    float loadProgress = 0.0f;
    juce::String loadingName;
    /** The progress bar's fill, where the editor paints it now. */
    juce::Rectangle<float> progressBar() const;
    const std::vector<float>* peaks = nullptr;
    float displayGain = 1.0f;
    bool hideWaveform = true;
    juce::int64 timelineLength = 0;
    juce::int64 trackLength = 0;
    int flashTicks = 0;
    /** Paints still to come that show the track box grey: a file was refused. */
    int refusalFlashTicks = 0;
    /** About a second at the editor's paint rate: long enough to see which
        row refused, where a selection's flash is a blink. */
    static constexpr int refusalFlashPaints = 30;
    void flashRefusal();
    int selectorWidth = 0;
    int boxSize = 0;
    int letterWidth = 0;
    /** What a click in clears the track: the "x" alone. */
    juce::Rectangle<int> clearArea;
    /** Where the track box puts its texts and its "x" now. */
    LaneLayout layout() const;
    std::unique_ptr<juce::FileChooser> chooser;

private:
    float designScale() const;
    void openFileDialog();
    void paintSelector (juce::Graphics&);
    void paintLetter (juce::Graphics&);
    bool paintWaveform (juce::Graphics&, juce::Rectangle<float> box);
    void paintName (juce::Graphics&, const LaneLayout&);
    /** fileName cut in its middle to the name's room. */
    const juce::String& cutName (const LaneLayout&);
    void paintClearAndLoudness (juce::Graphics&, const LaneLayout&);
    void paintLoading (juce::Graphics&, const LaneLayout&);
    /** The bar's width in whole pixels: a tick that moves it less repaints nothing. */
    int shownProgressWidth() const { return loading ? (int) progressBar().getWidth() : -1; }

    juce::String cutSource, cut;
    int cutWidth = -1;
    float cutFontHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneComponent)
};
