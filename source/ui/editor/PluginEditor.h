#pragma once

#include "plugin/PluginProcessor.h"
#include "ui/panels/AbxPanel.h"
#include "ui/panels/UpdatePanel.h"
#include "ui/panels/DecodePanel.h"
#include "ui/panels/ExportPanel.h"
#include "ui/panels/RatingsPanel.h"
#include "ui/panels/RevealPanel.h"
#include "ui/theme/QelLook.h"
#include "ui/theme/QelTextButton.h"
#include "ui/theme/SimpleButton.h"
#include "ui/views/InfoOverlay.h"
#include "ui/views/LaneComponent.h"
#include "ui/views/LoopBand.h"
#include "ui/views/PlayheadOverlay.h"
#include "ui/views/StatusOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The plug-in's window. It never hears from the processor: a 33 ms timer
    polls the processor and brings the children up to date, and every user
    action calls the processor directly. Message thread only. Children are
    public so that the window can be inspected as a whole. */
class QuillaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::Timer,
                                     public juce::KeyListener,
                                     public juce::FileDragAndDropTarget
{
public:
    explicit QuillaneAudioProcessorEditor (QuillaneAudioProcessor& p);
    ~QuillaneAudioProcessorEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    /** Files dropped beside the rows (on the header, the buttons, the info
        line) go into free rows, as several dropped on a row do; not while a
        panel covers the window. A row takes its own drops first. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    /** One poll of the processor; the timer calls it every 33 ms. */
    void timerCallback() override;
    /** True when a tick has nothing to animate or count down: stopped, no
        job, no flash or held message, no panel, the pointer elsewhere. */
    bool isIdle() const;
    int tickPeriodMs() const { return getTimerInterval(); }

    void addLaneComponent (int index);
    void refreshAllColours();

    /** Apply the track count and the target loudness fields; each does
        nothing while its field is hidden, so Return followed by the focus
        loss applies once. */
    void commitCountEditor();
    void commitLufsEditor();
    /** The track count field over countFieldBounds, holding the row count, all selected. */
    void openCountEditor();
    /** The empty target loudness field over the read-out. */
    void openLufsEditor();
    /** While following the host: the selected row's offset on the host's
        timeline, typed in seconds in a field over its lane. */
    void openOffsetEditor();
    void commitOffsetEditor();
    /** A slot's offset as the field and the menu show it ("+1.250 s"). */
    juce::String offsetText (int slot) const;

    void shufflePreservingSelection();
    void cycleSelection (int delta);

    /** The slot behind a row, through the blind permutation while one is in use. */
    int slotFor (int row) const;
    /** The info text of the control under the mouse, if it is part of this editor. */
    juce::String findHoverInfoText() const;

    // Panels (PluginEditor_Panels.cpp).
    /** Colours a panel and shows it on top of everything. */
    void openPanel (Panel&);
    /** Whether an open panel covers the window (a running export's strip
        does not). The ratings panel counts only when asked: its own play
        button leaves the transport to the listener. */
    bool isCoveredByPanel (bool countingRatings) const;
    /** Hides a panel; the export panel gives back the height it took, and a
        closed update notice counts as seen. What every panel's "x" calls. */
    void closePanel (Panel&);
    /** Only in blind mode, with the rows' current order. */
    void openExportPanel();
    void openDecodePanel();
    /** With two tracks or more; shows the run in progress when there is one. */
    void openAbxPanel();
    void showUpdatePanel();
    /** The timer's part: the notice once per editor, not over another panel. */
    void showUpdateNoticeIfDue();
    /** Only in blind mode with two tracks or more. */
    void openRatingsPanel();
    /** Ends a graded blind test: blind mode off as the Blind button does it,
        the table of letters, names and grades, and the results file written
        into the results folder (the info line says where once it is). */
    void revealRatings();

    // Main menu (PluginEditor_Menu.cpp).
    enum MainMenuItemId
    {
        exportItemId = 1,
        revealItemId = 3,
        updateItemId = 4,
        themeItemId = 5,
        resetItemId = 6,
        undoItemId = 7,
        abxItemId = 8,
        rateItemId = 9,
        resultsFolderItemId = 10
    };
    /** The menu as it is now: its states and labels follow the processor. */
    juce::PopupMenu buildMainMenu();
    void showMainMenu();
    void handleMainMenuResult (int itemId);
    /** The monitoring menu behind its button: the ways of listening and the
        crossover's splits. */
    juce::PopupMenu buildMonitorMenu();
    void showMonitorMenu();
    /** The button says how the output is heard now. */
    void showMonitoring();
    void showUpdateNoticeOrSite();
    void toggleTheme();
    void togglePlayFromStart();
    void toggleFollowHost();
    void toggleHideInfo();
    void toggleHideWaveforms();
    void setZoom (float value);
    void resetAll();
    /** Takes back the last clear, row-count reduction or Reset: tracks, rows,
        selection, match and blind order as they were. False with nothing to
        undo. */
    bool undoLastRemoval();
    /** A folder dialog, opened in the folder in use (or the nearest one that
        exists); the chosen one takes the next results files of both tests,
        and the info line says so. */
    void chooseResultsFolder();
    static const juce::String resultsFolderDialogTitle;

    static constexpr int minPanelHeight = 300;
    static constexpr int timerPeriodMs = 33;
    /** The timer's period while nothing moves, counts down or is under the
        pointer: each wake-up costs more than the little a tick then does. */
    static constexpr int idleTimerPeriodMs = 100;
    static constexpr int hoverTicksToShow = 30;
    static constexpr int refusalHoldTicks = 3000 / timerPeriodMs;
    /** A restored session's line: long enough to be read while a project opens. */
    static constexpr int recallNoticeTicks = 10000 / timerPeriodMs;
    /** Timer ticks the status box stays after a job ends or is refused. */
    static constexpr int statusHoldTicksAfterJob = 2000 / timerPeriodMs;
    /** Vertical pixels a press in the read-out must move to be a drag. */
    static constexpr int lufsDragThreshold = 3;
    static const juce::String laneSelectorInfo;
    static const juce::String emptyLaneInfo;

    QuillaneAudioProcessor& audioProcessor;
    QelLook look;
    QelTextButton titleButton { "QUILLANE" };
    QelTextButton monitorButton { "Stereo" };
    SimpleButton addTrackButton { "" };
    SimpleButton matchButton { "Analyze" };
    SimpleButton playButton { "Play" };
    SimpleButton stopButton { "" };
    SimpleButton prevButton { "" };
    SimpleButton nextButton { "" };
    SimpleButton blindButton { "Blind" };
    SimpleButton shuffleButton { "Shuffle" };
    juce::TextEditor lufsEditor;
    juce::TextEditor countEditor;
    juce::TextEditor offsetEditor;
    /** The slot whose offset the field sets, -1 while it is closed. */
    int offsetSlot = -1;
    StatusOverlay statusOverlay;
    ExportPanel exportPanel;
    DecodePanel decodePanel;
    UpdatePanel updatePanel;
    AbxPanel abxPanel;
    RatingsPanel ratingsPanel;
    RevealPanel revealPanel;
    bool updateNoticeShown = false;
    PlayheadOverlay playheadOverlay;
    LoopBand loopBand;
    InfoOverlay infoOverlay;
    std::vector<std::unique_ptr<LaneComponent>> lanes;
    /** The results folder dialog, while it is open. */
    std::unique_ptr<juce::FileChooser> resultsFolderChooser;
    juce::Rectangle<int> countFieldBounds;
    int waveAreaX = 0;
    int waveAreaWidth = 0;
    juce::Rectangle<int> lufsFieldBounds;
    bool lufsDragging = false;
    int lufsDragStartY = 0;
    double lufsDragStartValue = 0.0;
    bool lufsDragMoved = false;
    /** The value the target field opened with: Return on it unchanged keeps the exact level. */
    juce::String lufsTextWhenOpened;
    int statusHoldTicks = 0;
    /** The analysis status the timer saw last, to notice a new refusal. */
    int lastAnalysisStatus = Session::Idle;
    int heightBeforePanel = 0;
    juce::String hoverInfoText;
    int hoverTicks = 0;
    /** Ticks the last message (a refused file's reason ...) stays in the info line. */
    int refusalTicks = 0;
    /** Set by any pointer movement over the window; a refusal's reason, once
        its time is up, stays until it is. Message thread. */
    bool pointerMoved = false;
    /** The processor's restores this editor has shown. */
    /** Restores started plus applied, as last followed. */
    int restoresShown = 0;
    /** Blind orders drawn by loads, as last flashed for. */
    std::uint64_t loadDrawsShown = 0;
    /** Ticks until the processor's saved document is next brought up to date. */
    int stateRefreshTicks = 0;
    static constexpr int stateRefreshPeriodTicks = 15;
    /** The loop region as last painted, in the editor's x. */
    juce::Range<int> shownLoopX;
    /** The loudness read-out as last asked to be painted; empty while unmatched. */
    juce::String shownReadOut;
    /** The size the editor last gave itself; empty before the first. A taller
        window (a host's, an earlier panel's) is kept, anything else is put
        back. Message thread. */
    juce::Rectangle<int> ownSize;
    bool ownSizeRestorePending = false;

private:
    /** Back to the full timer rate at once when the pointer comes in or a
        key is pressed, rather than at the next slow tick. */
    struct ActivityWatch : juce::MouseListener
    {
        explicit ActivityWatch (QuillaneAudioProcessorEditor& e) : editor (e) {}
        void mouseEnter (const juce::MouseEvent&) override { editor.keepTimerRate (false); }
        void mouseDown (const juce::MouseEvent&) override { editor.keepTimerRate (false); }
        // A reason held on the line goes once the pointer moves again.
        void mouseMove (const juce::MouseEvent&) override { editor.pointerMoved = true; }
        QuillaneAudioProcessorEditor& editor;
    };
    ActivityWatch activityWatch { *this };
    void keepTimerRate (bool idle);

    void addButtons();
    void addHiddenChildren();
    void wirePanels();
    void setUpTextField (juce::TextEditor& field, int maxLength, const juce::String& allowedCharacters,
                         std::function<void()> commit);
    void setInfoTexts();
    void clickBlind();
    void clickPlay();
    void clickShuffle();
    void flashShuffle();
    /** What finished loads left for the window: a blind order a batch drew
        (the shuffle button flashes) and refusals (grey flash, reason in the
        info line). */
    void showFinishedLoads();

    // Track and loudness controls.
    void clickAddTrack (bool shiftHeld);
    void removeLastEmptyRow();
    void addRow();
    void refuse (SimpleButton& button);
    /** The editor's size for its lanes at the zoom in effect; shrinkAllowed
        false keeps a taller height (a panel may have grown it). */
    void resizeForLanes (bool shrinkAllowed);
    /** Every size the editor gives itself goes through here: it is kept as
        the size to return to when a window manager or host forces another,
        and a Standalone window that grew is moved back onto its screen. */
    void setOwnSize (int width, int height);
    /** Back to the editor's own size after something else changed it: at a
        smaller size rows and buttons would be cut off out of reach. */
    void restoreOwnSize();
    /** Moves the Standalone's window inside its screen's usable area; a
        host's window is the host's to place. */
    void keepWindowOnScreen();
    /** The chosen zoom, or less where the editor would not fit the screen. */
    float zoomInEffect (int numLanes) const;
    /** The usable area of the screen the editor is on, less a host's window
        frame; empty when no screen is known. */
    juce::Rectangle<int> usableScreenArea() const;
    void clickMatch();
    void switchStoredMatchOn();
    void startMatchJob();
    void updateStatusOverlay();
    double shownLoudness() const;
    void setMasterGainForTarget (double target);

    // Playhead.
    void wirePlayheadOverlay();
    int playheadX() const;
    int playheadTopY() const;
    int playheadBottomY() const;
    bool rowShowsTrack (int row) const;
    void seekToX (int x);
    /** The loop region's span in the editor's x; empty for none. */
    juce::Range<int> loopRangeX() const;
    void setLoopBetweenX (int x1, int x2);
    void clearLoop();

    /** Rebuilds the rows after a restore and shows its line; otherwise
        tells the session how many rows show, for the next save. */
    void followRestoredSession();
    /** The test's panel shows whenever a run is active, and its lines reach the info area. */
    void followAbxTest();
    void selectDefaultSlot();
    void copySlotsIntoLanes();
    void updateButtonStates (int loadedCount);
    void updateHoverInfo();
    void repaintWhileFlashing (juce::Component&, int paintsLeft);
    void repaintReadOutIfChanged();
    /** The ratings panel follows the session; finished results files are reported. */
    void followListeningTest();
    /** A panel taller than the window grows it; closing gives the height back. */
    void openPanelGrowing (Panel&, int heightNeeded);

    void loadFileIntoRow (int row, const juce::File& file);
    void loadFilesIntoFreeRows (const juce::Array<juce::File>& files);
    void clearRow (int row);
    void showRefusedLoad (int row, const juce::String& fileName, const juce::String& whyNot);
    /** A message in the info line, held like a refusal's reason. */
    void showMessage (const juce::String& text);
    void selectRow (int row);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillaneAudioProcessorEditor)
};
