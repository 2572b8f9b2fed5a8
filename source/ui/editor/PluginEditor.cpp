/*
 * Builds the plugin's window and keeps it in step with the processor's session. Clicks, keys and
 * dropped files become calls on the session, with slotFor finding the slot behind a row. The timer
 * goes the other way: each tick reads the session, copies the slots into the lanes and repaints
 * what differs from the tick before. resized() places the children from one EditorLayout. Hover
 * help and messages share the info line, and refusalTicks decides which of them holds it.
 */
#include "ui/editor/PluginEditor.h"

#include "ui/editor/EditorLayout.h"
#include "base/DisplayText.h"
#include "blind/RowMapping.h"
#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

#include <optional>
#include <utility>

const juce::String QuillaneAudioProcessorEditor::laneSelectorInfo { "Track Selection: Selects which track is played." };
const juce::String QuillaneAudioProcessorEditor::emptyLaneInfo {
    "Track: Click to add an audio file, or drag one into the box."
};

namespace
{
// Keys of values stored on the components themselves: the hover text that findHoverInfoText looks
// up, and whether repaintWhileFlashing last saw a flash under way.
const juce::Identifier infoProperty { "info" };
const juce::Identifier flashingProperty { "flashing" };
} // namespace

// The order matters: the palette is chosen before anything is coloured, the children exist before
// the lanes are laid out around them, and the timer starts last, so that its first tick finds a
// complete window.
QuillaneAudioProcessorEditor::QuillaneAudioProcessorEditor (QuillaneAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p), statusOverlay (p), exportPanel (p), decodePanel (p),
      updatePanel (p), abxPanel (p), ratingsPanel (p)
{
    qelCurrentTheme = audioProcessor.lightMode ? &qelLight : &qelDark;
    look.applyTheme();
    setLookAndFeel (&look);

    setWantsKeyboardFocus (true);
    addKeyListener (this);
    // The true asks for the events of all nested children too; without it, movement over a button
    // or a lane would not reach the watch.
    addMouseListener (&activityWatch, true);

    addButtons();
    addHiddenChildren();
    wirePanels();
    // Any text: what is not a level is refused with the reason when entered,
    // never quietly read as another number.
    setUpTextField (lufsEditor, 16, {}, [this] { commitLufsEditor(); });
    setUpTextField (countEditor, 2, "0123456789", [this] { commitCountEditor(); });
    setUpTextField (offsetEditor, 20, {}, [this] { commitOffsetEditor(); });

    wirePlayheadOverlay();
    addAndMakeVisible (loopBand);
    addAndMakeVisible (playheadOverlay);
    addAndMakeVisible (infoOverlay);
    setInfoTexts();

    lanes.clear();
    // Enough rows for the tracks loaded or loading under the current order, or the row count the
    // session remembers if that is larger, within the number of slots.
    const auto numLanes = juce::jlimit (
        0, Session::numSlots,
        std::max (RowMapping::lanesToShow (audioProcessor.session.blindOrder, audioProcessor.session.loadedOrLoadingFlags()),
                  audioProcessor.session.shownRows));
    // Taking the counters as they stand now keeps the first tick from rebuilding lanes just made,
    // or from flashing Shuffle for a draw that happened before the window opened.
    restoresShown = audioProcessor.restoresStarted + audioProcessor.restoresApplied;
    loadDrawsShown = audioProcessor.session.blindOrderDrawsByLoads;
    for (int i = 0; i < numLanes; ++i)
        addLaneComponent (i);

    resizeForLanes (true);
    refreshAllColours();
    startTimer (timerPeriodMs);
}

// The look and feel is a member, so the editor lets go of it here, before the members are
// destroyed. The listeners come off for the same reason.
QuillaneAudioProcessorEditor::~QuillaneAudioProcessorEditor()
{
    removeMouseListener (&activityWatch);
    removeKeyListener (this);
    setLookAndFeel (nullptr);
    stopTimer();
    // No window is left to show the export's end or to cancel it: it stops
    // with the window rather than write on unseen.
    audioProcessor.exportJob.cancel();
    // The row count goes into the session before the state is refreshed. The next editor's
    // constructor reads it, so empty rows the user added survive closing the window.
    audioProcessor.session.shownRows = (int) lanes.size();
    audioProcessor.refreshSavedState();
}

void QuillaneAudioProcessorEditor::addButtons()
{
    titleButton.justification = juce::Justification::centredRight;
    playButton.drawAsTriangle = true;

    for (auto* button : { &addTrackButton, &matchButton, &playButton, &stopButton, &prevButton, &nextButton,
                          &blindButton, &shuffleButton })
        button->squareCorners = true;

    titleButton.onClick = [this] { showMainMenu(); };
    monitorButton.onClick = [this] { showMonitorMenu(); };
    addTrackButton.onClick = [this] { clickAddTrack (juce::ModifierKeys::currentModifiers.isShiftDown()); };
    matchButton.onClick = [this] { clickMatch(); };
    playButton.onClick = [this] { clickPlay(); };
    stopButton.onClick = [this] { audioProcessor.session.stop(); };
    stopButton.onDoubleClick = [this] { audioProcessor.session.returnToStart(); };
    prevButton.onClick = [this] { cycleSelection (-1); };
    nextButton.onClick = [this] { cycleSelection (1); };
    blindButton.onClick = [this] { clickBlind(); };
    shuffleButton.onClick = [this] { clickShuffle(); };

    for (auto* button : std::initializer_list<juce::Button*> { &titleButton, &monitorButton, &addTrackButton, &matchButton,
                                                                &playButton, &stopButton, &prevButton, &nextButton,
                                                                &blindButton, &shuffleButton })
    {
        // The window keeps the keys: a clicked button with the focus took
        // Return for itself (the menu opened again) and left Space unheard.
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (button);
    }
}

void QuillaneAudioProcessorEditor::addHiddenChildren()
{
    addChildComponent (statusOverlay);
    addChildComponent (exportPanel);
    addChildComponent (decodePanel);
    addChildComponent (updatePanel);
    addChildComponent (abxPanel);
    addChildComponent (ratingsPanel);
    addChildComponent (revealPanel);
}

// Prepares a field that stays hidden until it is needed. Return and the loss of focus both run
// commit, so one entry may reach it more than once. Escape hides the field without calling commit
// itself. The Escape callback keeps a reference to the field, which must therefore live as long as
// its own callbacks, as the editor's members do.
void QuillaneAudioProcessorEditor::setUpTextField (juce::TextEditor& field, int maxLength,
                                                   const juce::String& allowedCharacters,
                                                   std::function<void()> commit)
{
    addChildComponent (field);
    field.setMultiLine (false, false);
    field.setJustification (juce::Justification::centred);
    field.setInputRestrictions (maxLength, allowedCharacters);
    field.onReturnKey = commit;
    field.onFocusLost = commit;
    field.onEscapeKey = [this, &field] {
        field.setVisible (false);
        repaint();
    };
}

void QuillaneAudioProcessorEditor::setInfoTexts()
{
    const std::pair<juce::Component*, const char*> texts[] = {
        { &titleButton, "Main Menu: Opens the menu with more controls and features." },
        { &monitorButton, "Monitoring: Hear every track in stereo, mono, the side signal, one side alone or one "
                          "band. The loudness shown stays that of the tracks." },
        { &prevButton, "Previous Track" },
        { &nextButton, "Next Track" },
        { &playButton, "Play: You can change the playback behavior in the Main Menu." },
        { &stopButton, "Stop: Stops playback. Double-click to go back to the start." },
        { &addTrackButton, "Add Track: Add a track or shift-click to remove an empty track. Enter the total track "
                           "number into the \"+\" field." },
        { &matchButton, "Match LUFS: Matches all tracks to the same perceived loudness (LUFS), then sets the level "
                        "so the loudest peak is no louder than -0.1 dBTP." },
        { &blindButton, "Blind/Shuffle: Hides the track names and shuffles their order so you blind test." },
        { &shuffleButton, "Shuffle: Randomizes the order of the hidden tracks." },
    };
    // The text travels with the component as a property, so findHoverInfoText needs no table of
    // controls, and a control without the property simply has no help.
    for (const auto& [component, text] : texts)
        component->getProperties().set (infoProperty, juce::String (text));
}

//==============================================================================
void QuillaneAudioProcessorEditor::resized()
{
    // A window manager or host that forces a smaller size would leave rows
    // out of reach; the way back goes through the queue, after the caller's
    // own layout is done.
    if (! ownSize.isEmpty() && ! ownSizeRestorePending
        && (getWidth() != ownSize.getWidth() || getHeight() < ownSize.getHeight()))
    {
        // Another width or a smaller height leads here, while extra height is accepted. The flag
        // keeps a burst of resizes from queuing several restores.
        ownSizeRestorePending = true;
        // The editor may be deleted before the queued call runs; the SafePointer is then null and
        // the call does nothing.
        juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<QuillaneAudioProcessorEditor> (this)] {
            if (editor != nullptr)
                editor->restoreOwnSize();
        });
    }
    // The layout gets as many lane rectangles as there are lanes, which the indexing further down
    // relies on. Code that adds or removes lanes has to lay out again afterwards.
    const auto layout = EditorLayout::compute (getWidth(), getHeight(), (int) lanes.size());

    titleButton.fontHeight = layout.titleFontHeight;
    // The first layout comes before the editor has a size.
    if (layout.zoom > 0.0f)
    {
        look.textScale = layout.zoom;
        for (auto* field : { &lufsEditor, &countEditor, &offsetEditor })
        {
            // setFont affects only text entered from now on; the next call changes what the field
            // already holds.
            field->setFont (juce::Font (qelThemeFont (20.0f * layout.zoom)));
            field->applyFontToAllText (field->getFont());
        }
    }
    titleButton.setBounds (layout.title);
    monitorButton.fontHeight = layout.monitorFontHeight;
    monitorButton.setBounds (layout.monitor);

    for (size_t i = 0; i < lanes.size(); ++i)
    {
        auto& lane = *lanes[i];
        lane.setBounds (layout.lanes[i]);
        lane.selectorWidth = layout.selectorWidth;
        lane.boxSize = layout.boxSize;
        lane.letterWidth = layout.letterWidth;
    }

    // Kept for code that needs the waveform's horizontal span in the editor's own coordinates,
    // without asking a lane.
    waveAreaX = layout.waveAreaX;
    waveAreaWidth = layout.waveAreaWidth;

    loopBand.setBounds (layout.loopBand);
    // The overlay covers the whole editor and goes in front of the lanes and buttons just placed.
    // The panels are raised after it, so this has to come before their loop.
    playheadOverlay.setBounds (layout.whole);
    playheadOverlay.toFront (false);

    addTrackButton.setBounds (layout.addTrack);
    countFieldBounds = layout.countField;

    infoOverlay.setBounds (layout.info);
    infoOverlay.fontHeight = layout.infoFontHeight;

    addTrackButton.setVisible (layout.addTrackVisible);

    prevButton.setBounds (layout.prev);
    nextButton.setBounds (layout.next);
    playButton.setBounds (layout.play);
    stopButton.setBounds (layout.stop);

    matchButton.setBounds (layout.match);
    blindButton.setBounds (layout.blind);
    shuffleButton.setBounds (layout.shuffle);

    lufsFieldBounds = layout.lufsField;
    lufsEditor.setBounds (layout.lufsField);

    // The panels and the status box are laid out at 100 %: one transform
    // zooms each of them, its texts included.
    const auto zoom = layout.zoom > 0.0f ? layout.zoom : 1.0f;
    // Rounded up so that the scaled panel leaves no uncovered strip at the right or the bottom. A
    // height of 500 at zoom 1.5 gives 334, which scales back to 501.
    const juce::Rectangle<int> unzoomed ((int) std::ceil ((float) getWidth() / zoom),
                                         (int) std::ceil ((float) getHeight() / zoom));
    for (auto* panel : std::initializer_list<juce::Component*> { &statusOverlay, &exportPanel, &decodePanel,
                                                                  &updatePanel, &abxPanel, &ratingsPanel, &revealPanel })
    {
        panel->setTransform (juce::AffineTransform::scale (zoom));
        panel->setBounds (unzoomed);
        // The playhead went to the front above; an open panel stays over it.
        if (panel != &statusOverlay && panel->isVisible())
            panel->toFront (false);
    }
    // While the files are written the panel keeps to the title's strip, so
    // the transport and the lanes stay in reach.
    if (exportPanel.isExporting())
        exportPanel.setBounds (unzoomed.withHeight (std::max (0, (int) ((float) (layout.play.getY() - 2) / zoom))));
}

// Hands the current palette to the children that keep their own copy of colours. It must run again
// after a change of theme and after lanes are rebuilt, since nothing here follows the palette by
// itself.
void QuillaneAudioProcessorEditor::refreshAllColours()
{
    const auto& p = *qelCurrentTheme;
    const auto transport = qelIsDarkTheme() ? qelDark[13] : p[4];

    titleButton.colour = p[12];
    monitorButton.colour = p[12];

    // An absent colour means the button keeps the one it has, which is different from setting it
    // to transparent.
    struct ButtonColours
    {
        SimpleButton* button;
        juce::Colour on;
        std::optional<juce::Colour> off;
        std::optional<juce::Colour> text;
    };
    // Shuffle has no off colour here because updateButtonStates picks it by theme and by the
    // number of loaded tracks; setting it here as well would make the two fight over it.
    const ButtonColours table[] = {
        { &addTrackButton, p[16], p[16], p[0] }, { &prevButton, transport, transport, {} },
        { &nextButton, transport, transport, {} }, { &stopButton, p[15], p[15], {} },
        { &playButton, p[14], transport, {} },    { &matchButton, p[17], p[13], p[6] },
        { &blindButton, p[18], p[13], p[6] },     { &shuffleButton, p[19], {}, p[6] },
    };
    for (const auto& entry : table)
    {
        auto& button = *entry.button;
        if (button.getButtonText().isNotEmpty())
            button.setButtonText ({});
        button.onColour = entry.on;
        if (entry.off)
            button.offColour = *entry.off;
        button.outlineColour = p[5];
        if (entry.text)
            button.textColour = *entry.text;
        button.repaint();
    }

    for (auto* field : { &lufsEditor, &countEditor, &offsetEditor })
    {
        field->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        field->setColour (juce::TextEditor::textColourId, p[1]);
        field->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        // The loudness field shows no selection highlight, while the other two get a faint tint of
        // the text colour.
        field->setColour (juce::TextEditor::highlightColourId, field == &lufsEditor
                                                                   ? juce::Colours::transparentBlack
                                                                   : p[1].withAlpha ((juce::uint8) 0x33));
        field->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        field->setColour (juce::TextEditor::highlightedTextColourId, p[1]);
        field->setColour (juce::CaretComponent::caretColourId, p[1]);
        // The text colour set above counts for new text; this recolours what is already in the
        // field.
        field->applyColourToAllText (p[1]);
    }

    exportPanel.refreshColours();
    abxPanel.refreshColours();
    ratingsPanel.refreshColours();
    revealPanel.refreshColours();

    for (auto& lane : lanes)
        lane->repaint();
}

//==============================================================================
int QuillaneAudioProcessorEditor::slotFor (int row) const
{
    // A row is a place on screen and a slot is a track's storage in the session. The blind order
    // links them and changes with each shuffle, so look the slot up when it is needed instead of
    // keeping it. Callers that index the slots check the range first.
    return RowMapping::slotForRow (audioProcessor.session.blindOrder, row);
}

// The order carries each change to the screen within one tick. A restored session rebuilds the
// lanes before they are filled, finished loads start their flashes before the lanes check for
// them, and the default slot is selected before the selection is copied.
void QuillaneAudioProcessorEditor::timerCallback()
{
    // Called on each tick but costs nothing after the first: the processor keeps a flag and
    // returns at once when the check has already been started.
    audioProcessor.checkForUpdate();
    showUpdateNoticeIfDue();
    followRestoredSession();
    exportPanel.poll();
    followAbxTest();
    showFinishedLoads();
    selectDefaultSlot();
    copySlotsIntoLanes();

    const auto loadedCount = audioProcessor.session.countLoadedSlots();
    updateButtonStates (loadedCount);
    showMonitoring();
    updateStatusOverlay();
    followListeningTest();
    updateHoverInfo();

    // Only what changed is repainted: an idle window paints nothing.
    for (auto* button : { &addTrackButton, &matchButton, &playButton, &stopButton, &prevButton, &nextButton,
                          &blindButton, &shuffleButton })
        repaintWhileFlashing (*button, button->flashTicks);
    repaintReadOutIfChanged();
    playheadOverlay.refresh();
    // The region also changes without the band: a restored session, a new rate.
    if (const auto loop = loopRangeX(); loop != shownLoopX)
    {
        shownLoopX = loop;
        loopBand.repaint();
        playheadOverlay.repaint();
    }
    // Decided last, from the counters and states this tick has just updated, so a flash or message
    // that began above already keeps the timer at its running rate.
    keepTimerRate (isIdle());
}

// True when nothing moves, counts down or waits for the pointer. Anything new that advances by
// timer ticks needs a condition here, or it will run at the idle rate. An info text on show keeps
// its counter above zero and so counts as activity.
bool QuillaneAudioProcessorEditor::isIdle() const
{
    const auto& session = audioProcessor.session;
    if (session.playing.load() || session.analysisStatus.load() == Session::Running || statusHoldTicks > 0
        || refusalTicks > 0 || hoverTicks > 0 || isMouseOver (true) || isMouseButtonDownAnywhere())
        return false;
    for (auto* button : { &addTrackButton, &matchButton, &playButton, &stopButton, &prevButton, &nextButton,
                          &blindButton, &shuffleButton })
        if (button->flashTicks > 0)
            return false;
    for (auto& lane : lanes)
        if (lane->flashTicks > 0 || lane->refusalFlashTicks > 0)
            return false;
    // A visible panel keeps the full rate, since its contents are followed by the same timer.
    for (auto* child : getChildren())
        if (dynamic_cast<Panel*> (child) != nullptr && child->isVisible())
            return false;
    return true;
}

// Starting a timer again restarts its countdown. The comparison avoids that when the rate already
// fits; otherwise quick key presses could keep pushing the next tick away.
void QuillaneAudioProcessorEditor::keepTimerRate (bool idle)
{
    const auto period = idle ? idleTimerPeriodMs : timerPeriodMs;
    if (getTimerInterval() != period)
        startTimer (period);
}

// With one paint left the component repaints and the property becomes true; on the next call, with
// none left, it repaints once more and the property becomes false; after that nothing is painted.
void QuillaneAudioProcessorEditor::repaintWhileFlashing (juce::Component& c, int paintsLeft)
{
    // A flash counts down as it paints, so one paint more after its last
    // brings back the colour it flashed over.
    const auto wasFlashing = (bool) c.getProperties().getWithDefault (flashingProperty, false);
    if (paintsLeft > 0 || wasFlashing)
        c.repaint();
    c.getProperties().set (flashingProperty, paintsLeft > 0);
}

// Compares the text and not the value, so changes too small for two decimals paint nothing. With
// matching off the text is empty, which also makes switching it off count as a change and wipes
// the old number.
void QuillaneAudioProcessorEditor::repaintReadOutIfChanged()
{
    const auto readOut = audioProcessor.session.matchActive.load() ? juce::String (shownLoudness(), 2) : juce::String();
    if (readOut == shownReadOut)
        return;
    shownReadOut = readOut;
    // The strip runs across the whole window at the field's height, because the editor paints the
    // read-out itself and not a child that could be repainted alone.
    repaint (0, lufsFieldBounds.getY(), getWidth(), lufsFieldBounds.getHeight());
}

// Follows a session that was replaced while the window is open. Counting restores both when they
// start and when they are applied gives a rebuild at each of the two points: rows first, contents
// later.
void QuillaneAudioProcessorEditor::followRestoredSession()
{
    auto& session = audioProcessor.session;
    if (const auto restores = audioProcessor.restoresStarted + audioProcessor.restoresApplied; restoresShown != restores)
    {
        restoresShown = restores;
        const auto numLanes = juce::jlimit (
            0, Session::numSlots,
            std::max (RowMapping::lanesToShow (session.blindOrder, session.loadedOrLoadingFlags()), session.shownRows));
        // Destroys the old lane components, so no pointer to a lane may be kept across ticks.
        lanes.clear();
        for (int i = 0; i < numLanes; ++i)
            addLaneComponent (i);
        resizeForLanes (true);
        refreshAllColours();
    }
    // Written only after the restored count has been read above. The other way round, the window's
    // old row count would overwrite the one that came with the session.
    session.shownRows = (int) lanes.size();

    if (audioProcessor.recallNotice.isNotEmpty())
    {
        infoOverlay.text = audioProcessor.recallNotice;
        infoOverlay.repaint();
        // Borrows the countdown of refused files, so hover help cannot replace the notice while it
        // lasts.
        refusalTicks = recallNoticeTicks;
        audioProcessor.recallNotice.clear();
    }

    // Hosts may save from another thread, which reads the last document made here.
    if (--stateRefreshTicks <= 0)
    {
        // Counted in ticks, so the real time between refreshes depends on the timer's current
        // rate.
        stateRefreshTicks = stateRefreshPeriodTicks;
        audioProcessor.refreshSavedState();
    }
}

// Gives the session a slot to play when it has none; a negative selectedSlot means no choice yet.
// A choice already made is left alone, so tracks loaded later don't take over the selection.
void QuillaneAudioProcessorEditor::selectDefaultSlot()
{
    if (audioProcessor.session.selectedSlot.load() >= 0)
        return;
    // Nothing has been heard yet, so the first block starts on it without a
    // crossfade.
    audioProcessor.session.selectSlot (audioProcessor.session.lowestLoadedSlot());
}

// Copies what each lane needs to paint from the slot behind its row. The values that hold for all
// lanes are read once before the loop, so the lanes of one tick agree with each other.
void QuillaneAudioProcessorEditor::copySlotsIntoLanes()
{
    const auto selected = audioProcessor.session.selectedSlot.load();
    const auto timelineLength = audioProcessor.session.getTimelineLengthSamples();
    const auto matching = audioProcessor.session.matchActive.load();
    const auto masterGain = audioProcessor.session.masterGain.load();
    // Nothing under the test's panel may tell the pair apart: no names,
    // waveforms, loudness or selection while a run is active.
    const auto testing = audioProcessor.abx.test.isRunning();

    for (auto& lanePtr : lanes)
    {
        auto& lane = *lanePtr;
        const auto slotIndex = slotFor (lane.row);
        if (slotIndex < 0 || slotIndex >= Session::numSlots)
            continue;
        const auto& slot = audioProcessor.session.slots[(size_t) slotIndex];
        // The state is taken before the fields are overwritten and compared at the end. A new
        // field that affects painting must be part of shownState, or its changes will not show
        // until something else repaints the lane.
        const auto before = lane.shownState();

        lane.loaded = slot.loaded;
        lane.blind = audioProcessor.session.blindMode;
        // The letter follows the row and not the slot: row 2 is C whichever track a shuffle has
        // put there, so it gives nothing away.
        lane.letter = juce::String::charToString ((juce::juce_wchar) ('A' + lane.row));
        // Escaped once per name, not on every tick.
        const auto& name = testing ? juce::String() : slot.fileName;
        if (lane.unescapedName != name)
        {
            lane.unescapedName = name;
            lane.fileName = DisplayText::escape (name);
        }
        // A running test hides the track even when blind mode is off. This has to come before the
        // note, which is dropped for a blind lane.
        lane.blind = lane.blind || testing;
        const auto& note = audioProcessor.session.slotNotes[(size_t) slotIndex];
        lane.note = note.isEmpty() || lane.blind ? juce::String() : DisplayText::escape (note);
        // noValue stands for no read-out. While matching is on, the single tracks' measured
        // loudness is withheld from the lanes.
        lane.loudness = matching || testing ? FileSlot::noValue : slot.lufs.load();
        // The lane gets the address of the slot's peaks and not a copy, so the slot must outlive
        // the lane and stay in place.
        lane.peaks = &slot.peaks;
        // The waveform is drawn at the level that is heard: a track gain of 0.5 under a master
        // gain of 0.8 draws at 0.4.
        lane.displayGain = audioProcessor.session.trackGains[(size_t) slotIndex].load() * masterGain;
        lane.hideWaveform = audioProcessor.hideWaveforms || testing;
        lane.timelineLength = timelineLength;
        lane.trackLength = slot.buffer.getNumSamples();
        lane.selected = slotIndex == selected && ! testing;
        lane.loading = audioProcessor.session.isLoading (slotIndex);
        lane.loadProgress = audioProcessor.session.loadProgress (slotIndex);
        // Escaped only while a lane loads; a test in progress shows no names.
        if (lane.loading || lane.loadingName.isNotEmpty())
            lane.loadingName = lane.loading && ! testing
                                   ? DisplayText::escape (audioProcessor.session.loadingFileName (slotIndex))
                                   : juce::String();
        // A lane can flash for two reasons at once; the longer countdown decides when the painting
        // may end.
        repaintWhileFlashing (lane, juce::jmax (lane.flashTicks, lane.refusalFlashTicks));
        if (lane.shownState() != before)
            lane.repaint();
    }
}

// Brings the buttons in line with the session, whoever changed it: a click, a key, the host or a
// restored state. Each property is compared first, so that an unchanged button is not repainted on
// each tick.
void QuillaneAudioProcessorEditor::updateButtonStates (int loadedCount)
{
    blindButton.setToggleState (audioProcessor.session.blindMode, juce::dontSendNotification);

    // Stepping, matching and blind listening need two tracks to compare. With fewer, Previous and
    // Next disappear, while Match, Blind and Shuffle stay visible but dimmed.
    const auto canStep = loadedCount >= 2;
    if (prevButton.isVisible() != canStep)
        prevButton.setVisible (canStep);
    if (nextButton.isVisible() != canStep)
        nextButton.setVisible (canStep);

    const auto setToggle = [] (SimpleButton& button, bool on) {
        if (button.getToggleState() == on)
            return;
        // Without dontSendNotification a toggle counts as a click and would run onClick, so merely
        // showing that playback has started would act on the transport again.
        button.setToggleState (on, juce::dontSendNotification);
        button.repaint();
    };
    setToggle (playButton, audioProcessor.session.playing.load());
    setToggle (matchButton, audioProcessor.session.matchActive.load());

    for (auto* button : { &matchButton, &blindButton, &shuffleButton })
    {
        if (button->dimmed == ! canStep)
            continue;
        button->dimmed = ! canStep;
        button->repaint();
    }

    // In the light theme the colour depends on whether there is anything to shuffle, so it has to
    // follow the track count and not just a change of theme.
    const auto shuffleOff = qelIsDarkTheme() ? qelDark[13]
                                             : (canStep ? (*qelCurrentTheme)[19] : juce::Colours::transparentBlack);
    if (shuffleButton.offColour != shuffleOff)
    {
        shuffleButton.offColour = shuffleOff;
        shuffleButton.repaint();
    }
}

// Finds the help for whatever lies under the main mouse pointer; an empty string means there is
// none. It asks the desktop on each call and needs no enter or exit events from the controls.
juce::String QuillaneAudioProcessorEditor::findHoverInfoText() const
{
    const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto screenPosition = mouse.getScreenPosition().roundToInt();
    auto* component = juce::Desktop::getInstance().findComponentAt (screenPosition);

    // Only this editor's controls: another window (another instance's editor)
    // may lie under the mouse, and its texts do not belong here.
    if (component == nullptr || component == this || ! isParentOf (component))
        return {};

    // The search starts at the innermost component and climbs to the editor, since the pointer may
    // be over a child of the control or lane that has the help.
    for (auto* c = component; c != nullptr && c != this; c = c->getParentComponent())
    {
        for (const auto& lane : lanes)
        {
            if (lane.get() != c)
                continue;
            // A null source means the point is in screen coordinates, which are converted here to
            // the lane's own.
            const auto local = lane->getLocalPoint (nullptr, screenPosition);
            if (local.x < lane->selectorWidth)
                return laneSelectorInfo;
            if (! lane->loaded)
                return emptyLaneInfo;
            // The whole name, as the lane may show it cut; never while blind.
            if (! audioProcessor.session.blindMode && lane->layout().name.contains (local))
                return lane->fileName;
            return laneSelectorInfo;
        }
        if (const auto* info = c->getProperties().getVarPointer (infoProperty))
            return info->toString();
    }
    return {};
}

// Runs once per tick in three stages: a message holds the line until its time is up, hidden help
// empties it, and otherwise the text under the pointer appears after resting there for
// hoverTicksToShow ticks.
void QuillaneAudioProcessorEditor::updateHoverInfo()
{
    // A refused file's reason is no hover help: it holds the line for its
    // time even over another control or with the help hidden.
    if (refusalTicks > 0)
    {
        // While the countdown lasts, nothing below runs, so neither the hover text nor the hide
        // setting can touch the message.
        if (--refusalTicks > 0)
            return;
        // Read or not, it stays until the pointer next moves over the window.
        if (refusalTicks == 0 && ! std::exchange (pointerMoved, false))
        {
            // Going back to 1 makes the next tick reach zero and ask again. The message therefore
            // waits here, one tick at a time, until the pointer has moved.
            refusalTicks = 1;
            return;
        }
        infoOverlay.text.clear();
        infoOverlay.repaint();
        hoverInfoText.clear();
        hoverTicks = 0;
    }

    if (audioProcessor.hideInfo)
    {
        if (infoOverlay.text.isNotEmpty())
        {
            infoOverlay.text.clear();
            infoOverlay.repaint();
        }
        hoverInfoText.clear();
        hoverTicks = 0;
        return;
    }

    const auto text = findHoverInfoText();
    // Moving to another control clears the old help at once and starts the wait anew, so a pointer
    // that crosses several controls shows no text on its way.
    if (text != hoverInfoText)
    {
        hoverInfoText = text;
        hoverTicks = 0;
        if (infoOverlay.text.isNotEmpty())
        {
            infoOverlay.text.clear();
            infoOverlay.repaint();
        }
        return;
    }

    if (text.isNotEmpty() && hoverTicks < hoverTicksToShow)
    {
        // The counter stops at its limit, so the text is set exactly once for each rest of the
        // pointer.
        if (++hoverTicks == hoverTicksToShow)
        {
            infoOverlay.text = text;
            infoOverlay.repaint();
        }
    }
}

//==============================================================================
void QuillaneAudioProcessorEditor::addLaneComponent (int index)
{
    // The callbacks pass the row, and the slot is looked up when they run. A slot captured here
    // would be wrong after the next shuffle. Callers append lanes in order, so a lane's index in
    // the vector is also its row.
    auto lane = std::make_unique<LaneComponent> (index);
    lane->onFileChosen = [this] (int row, const juce::File& file) { loadFileIntoRow (row, file); };
    lane->onFilesChosen = [this] (const juce::Array<juce::File>& files) { loadFilesIntoFreeRows (files); };
    lane->onClear = [this] (int row) { clearRow (row); };
    lane->onSelect = [this] (int row) { selectRow (row); };
    lane->onCancelLoad = [this] (int row) { audioProcessor.session.cancelLoad (slotFor (row)); };
    addAndMakeVisible (*lane);
    // The vector owns the lane; the editor as its parent only refers to it.
    lanes.push_back (std::move (lane));
}

// Only starts the load. A refusal arrives later through the session's list, which
// showFinishedLoads reads on a tick.
void QuillaneAudioProcessorEditor::loadFileIntoRow (int row, const juce::File& file)
{
    audioProcessor.session.startLoading ({ slotFor (row) }, { file });
}

// The slot may have no row on screen, for instance when rows were removed during the load. The
// flash is then skipped, but the message still appears.
void QuillaneAudioProcessorEditor::showRefusedLoad (int row, const juce::String& fileName, const juce::String& whyNot)
{
    if (row >= 0 && row < (int) lanes.size())
        lanes[(size_t) row]->flashRefusal();
    showMessage (DisplayText::escape (fileName) + ": " + whyNot);
}

// Picks up what background loads have left in the session since the last tick.
void QuillaneAudioProcessorEditor::showFinishedLoads()
{
    auto& session = audioProcessor.session;
    // Loads can draw a new blind order by themselves. The flash tells the user that the rows were
    // shuffled without a click.
    if (session.blindOrderDrawsByLoads != loadDrawsShown)
    {
        loadDrawsShown = session.blindOrderDrawsByLoads;
        flashShuffle();
    }
    // Every refused row flashes; the line tells the first reason.
    const auto refusals = std::move (session.loadRefusals);
    // A list that was moved from may hold anything, so it is emptied explicitly; otherwise a
    // refusal could be reported twice.
    session.loadRefusals.clear();
    // Runs backwards because each message replaces the one before: with three refusals the order
    // is 2, 1, 0, and the text of the first stays.
    for (auto i = refusals.size(); i-- > 0;)
        showRefusedLoad (RowMapping::rowOfSlot (session.blindOrder, refusals[i].slot), refusals[i].fileName,
                         refusals[i].whyNot);
}

// Puts a message on the info line and protects it from hover help. Clearing pointerMoved means
// that only movement after this moment can dismiss it. The text is shown as given, so file names
// have to be escaped by the caller.
void QuillaneAudioProcessorEditor::showMessage (const juce::String& text)
{
    infoOverlay.text = text;
    infoOverlay.repaint();
    refusalTicks = refusalHoldTicks;
    pointerMoved = false;
}

bool QuillaneAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Any file, as on a row: the loader tells audio by its content.
    return ! files.isEmpty() && ! isCoveredByPanel (true);
}

void QuillaneAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    if (const auto kept = LaneComponent::droppedFiles (files); ! kept.isEmpty())
        loadFilesIntoFreeRows (kept);
}

// Spreads several files over the rows that are free and adds rows where needed. The new lanes must
// exist and be laid out before loading starts, so that progress and refusals have a row to appear
// in.
void QuillaneAudioProcessorEditor::loadFilesIntoFreeRows (const juce::Array<juce::File>& files)
{
    // A row being loaded is taken, as one that holds a track.
    const auto spread = RowMapping::spreadFiles (audioProcessor.session.blindOrder, audioProcessor.session.loadedOrLoadingFlags(), (int) lanes.size(),
                                                 files.size());
    while ((int) lanes.size() < spread.numLanes)
        addLaneComponent ((int) lanes.size());

    resizeForLanes (false);

    // A file that fails to load uses up its row all the same.
    std::vector<juce::File> toLoad;
    // File i goes to target slot i. There may be fewer targets than files, so the loop is bounded
    // by the targets.
    for (size_t i = 0; i < spread.targetSlots.size(); ++i)
        toLoad.push_back (files.getReference ((int) i));
    audioProcessor.session.startLoading (spread.targetSlots, toLoad);

    // More files than free rows: those left out are named, never dropped unseen.
    const auto leftOut = files.size() - (int) spread.targetSlots.size();
    if (leftOut > 0)
    {
        // The first file without a slot has the index targetSlots.size(). With 12 files and 9
        // targets that is index 9, and the line names it "and 2 more".
        const auto first = DisplayText::escape (files.getReference ((int) spread.targetSlots.size()).getFileName());
        showMessage ((leftOut == 1 ? first : first + " and " + juce::String (leftOut - 1) + " more")
                     + ": not loaded, every row is taken (ten at most)");
    }
}

void QuillaneAudioProcessorEditor::clearRow (int row)
{
    // The current row count goes along with the removal, which undoLastRemoval can take back from
    // the keyboard.
    audioProcessor.session.clearSlotsUndoably ({ slotFor (row) }, (int) lanes.size());
}

// Empty rows are ignored, so a click or a digit key cannot switch the playback to silence. The
// range is tested first because the slot is used as an index.
void QuillaneAudioProcessorEditor::selectRow (int row)
{
    const auto slot = slotFor (row);
    if (slot >= 0 && slot < Session::numSlots && audioProcessor.session.slots[(size_t) slot].loaded)
        audioProcessor.session.selectSlot (slot);
}

//==============================================================================
void QuillaneAudioProcessorEditor::shufflePreservingSelection()
{
    audioProcessor.session.shuffleKeepingSelectedRow();
}

// Steps through the loaded tracks in the order of the rows, -1 for up and 1 for down. A negative
// target means there is nowhere to go, and the selection stays.
void QuillaneAudioProcessorEditor::cycleSelection (int delta)
{
    const auto slot = RowMapping::cycleTarget (audioProcessor.session.blindOrder, audioProcessor.session.loadedFlags(),
                                               audioProcessor.session.selectedSlot.load(), delta);
    if (slot >= 0)
        audioProcessor.session.selectSlot (slot);
}

void QuillaneAudioProcessorEditor::clickBlind()
{
    // Fewer than two tracks make no blind test, but switching it off must
    // stay possible: clearing rows while blind leads here.
    if (! audioProcessor.session.blindMode && audioProcessor.session.countLoadedSlots() < 2)
        return;

    // Blind mode is switched before the shuffle, and the shuffle happens only on the way in;
    // leaving blind mode draws no new order.
    audioProcessor.session.setBlindMode (! audioProcessor.session.blindMode);
    if (audioProcessor.session.blindMode)
        shufflePreservingSelection();
    resized();
    refreshAllColours();
}

// The host case comes first because the host then owns the transport and the user needs to be told
// why the button does nothing. When play() reports failure, the button itself shows the refusal.
void QuillaneAudioProcessorEditor::clickPlay()
{
    if (audioProcessor.session.isFollowingHost())
        showMessage ("Following the host's transport: play and stop in the host.");
    else if (! audioProcessor.session.play())
        refuse (playButton);
}

void QuillaneAudioProcessorEditor::clickShuffle()
{
    if (audioProcessor.session.countLoadedSlots() < 2)
        return;

    flashShuffle();
    shufflePreservingSelection();
}

// Four ticks of colour, which the button counts down as it paints. The timer supplies the repaints
// through repaintWhileFlashing. Clicks and loads that redraw the order share this signal.
void QuillaneAudioProcessorEditor::flashShuffle()
{
    shuffleButton.flashTicks = 4;
    shuffleButton.flashColour = qelCurrentTheme == &qelLight ? qelFlashOrange : (*qelCurrentTheme)[14];
    shuffleButton.repaint();
}

// Returning true uses the key up; false lets it travel on, in a plugin possibly to the host. So
// only keys that have a meaning here may return true.
bool QuillaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Leaves the idle rate at once, so the effect of a key shows without waiting for a slow tick.
    keepTimerRate (false);
    // Not used with nothing to undo, so a host may take it for its own undo.
    if (key == juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0))
        return undoLastRemoval();

    // Undo has to be tested before this line, which turns away each key with a modifier, Shift
    // included.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    // A panel covers the transport and the rows: what is typed belongs to the
    // panel. The listener plays and switches while grading; a text field that
    // has the focus takes its keys before they come here.
    if (isCoveredByPanel (false))
        return false;

    // For listening with eyes shut: 1 to 9 and 0 are rows A to J, letters
    // only, as the rows show them in blind mode too.
    const auto code = key.getKeyCode();
    if (code >= '0' && code <= '9')
    {
        // "1" gives row 0, which is A, and "0" gives row 9, which is J. A digit beyond the last
        // row selects nothing but is still used up.
        const auto row = code == '0' ? 9 : code - '1';
        if (row < (int) lanes.size())
            selectRow (row);
        return true;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        cycleSelection (code == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }

    if (code != juce::KeyPress::spaceKey)
        return false;
    // Starting goes through clickPlay, so the keyboard gets the same host message and refusal as
    // the button.
    if (audioProcessor.session.playing.load())
        audioProcessor.session.stop();
    else
        clickPlay();
    return true;
}
