// The track and loudness controls: adding and removing rows, the track count
// field, the match button, the target loudness field and the status box; and
// the editor's own size, which it keeps and keeps on the screen.
#include "ui/editor/PluginEditor.h"

#include "blind/RowMapping.h"
#include "ui/editor/EditorLayout.h"
#include "ui/editor/LoudnessTarget.h"
#include "ui/editor/PlainNumber.h"
#include "ui/editor/TrackCountEntry.h"
#include "ui/theme/ThemePalette.h"

void QuillaneAudioProcessorEditor::refuse (SimpleButton& button)
{
    button.flashColour = qelFlashGrey;
    button.flashTicks = 4;
    button.repaint();
}

void QuillaneAudioProcessorEditor::resizeForLanes (bool shrinkAllowed)
{
    const auto numLanes = (int) lanes.size();
    const auto zoom = zoomInEffect (numLanes);
    const auto width = EditorLayout::widthFor (zoom);
    const auto height = EditorLayout::heightFor (numLanes, zoom);
    setOwnSize (width, shrinkAllowed ? height : std::max (height, getHeight()));
    resized();
}

void QuillaneAudioProcessorEditor::setOwnSize (int width, int height)
{
    JUCE_ASSERT_MESSAGE_THREAD
    ownSize = { width, height };
    setSize (width, height);
    keepWindowOnScreen();
}

void QuillaneAudioProcessorEditor::restoreOwnSize()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ownSizeRestorePending = false;
    if (ownSize.isEmpty() || (getWidth() == ownSize.getWidth() && getHeight() >= ownSize.getHeight()))
        return;
    setSize (ownSize.getWidth(), ownSize.getHeight());
    keepWindowOnScreen();
}

void QuillaneAudioProcessorEditor::keepWindowOnScreen()
{
    auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent());
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    if (peer == nullptr)
        return;
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
    if (display == nullptr)
        return;
    // The title bar and borders the system draws lie outside the bounds.
    const auto reported = peer->getFrameSizeIfPresent();
    const auto frame = reported ? *reported : juce::BorderSize<int>();
    const auto outer = frame.addedTo (window->getBounds());
    const auto placed = outer.constrainedWithin (display->userArea);
    if (placed != outer)
        window->setTopLeftPosition (frame.subtractedFrom (placed).getPosition());
}

float QuillaneAudioProcessorEditor::zoomInEffect (int numLanes) const
{
    return EditorLayout::fittingZoom (audioProcessor.zoom, numLanes, usableScreenArea());
}

juce::Rectangle<int> QuillaneAudioProcessorEditor::usableScreenArea() const
{
    // Room for the title bar a host or the Standalone puts around the editor.
    constexpr int windowFrameAllowance = 40;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    if (display == nullptr)
        return {};
    return display->userArea.withTrimmedTop (windowFrameAllowance);
}

//==============================================================================
void QuillaneAudioProcessorEditor::clickAddTrack (bool shiftHeld)
{
    if (shiftHeld)
        removeLastEmptyRow();
    else
        addRow();
}

void QuillaneAudioProcessorEditor::removeLastEmptyRow()
{
    const auto n = (int) lanes.size();
    // A row being loaded is as good as one with a track.
    if (n <= EditorLayout::minLanes || rowShowsTrack (n - 1) || audioProcessor.session.isLoading (slotFor (n - 1)))
    {
        refuse (addTrackButton);
        return;
    }
    // An empty row holds no gain, so the loudness match stays as it is.
    lanes.pop_back();
    resizeForLanes (true);
}

void QuillaneAudioProcessorEditor::addRow()
{
    const auto n = (int) lanes.size();
    if (n >= EditorLayout::maxLanes)
    {
        refuse (addTrackButton);
        return;
    }
    addLaneComponent (n);
    resizeForLanes (false);

    // The stored match no longer covers every row: the next press measures.
    if (audioProcessor.session.matchActive.load())
        audioProcessor.session.returnToUnityGain();
    audioProcessor.session.matchValid = false;
}

//==============================================================================
void QuillaneAudioProcessorEditor::commitCountEditor()
{
    if (! countEditor.isVisible())
        return;

    const auto text = countEditor.getText();
    countEditor.setVisible (false);

    const auto wanted = TrackCountEntry::parse (text);
    if (! wanted || *wanted == (int) lanes.size())
    {
        repaint();
        return;
    }

    // Read before any track goes: clearing a track drops the match, and the
    // gains heard must end up agreeing with the match shown.
    const auto wasMatching = audioProcessor.session.matchActive.load();
    bool trackRemoved = false;
    bool rowsAdded = false;

    std::vector<int> removedSlots;
    const auto removedRowsFrom = lanes.size();
    for (auto row = (int) lanes.size() - 1; row >= *wanted; --row)
        if (rowShowsTrack (row))
            removedSlots.push_back (slotFor (row));
    if (! removedSlots.empty())
    {
        audioProcessor.session.clearSlotsUndoably (removedSlots, (int) lanes.size());
        trackRemoved = true;
    }
    while ((int) lanes.size() > *wanted)
        lanes.pop_back();
    while ((int) lanes.size() < *wanted)
    {
        addLaneComponent ((int) lanes.size());
        rowsAdded = true;
    }

    if (trackRemoved)
    {
        // What is heard goes on unless it went (the session fades it out).
        auto& session = audioProcessor.session;
        if (const auto selected = session.selectedSlot.load(); selected < 0 || ! session.slots[(size_t) selected].loaded)
            session.selectedSlot = session.lowestLoadedSlot();
        // Never in silence: which rows went, and the way back.
        const auto count = (int) removedSlots.size();
        const auto letter = [] (int row) { return juce::String::charToString ((juce::juce_wchar) ('A' + row)); };
        const auto last = (int) removedRowsFrom - 1;
        const auto rows = last == *wanted ? "row " + letter (last) : "rows " + letter (*wanted) + " to " + letter (last);
        showMessage ("Removed " + rows + " with " + (count == 1 ? juce::String ("its track") : juce::String (count) + " tracks")
                     + ": Ctrl+Z brings " + (count == 1 ? "it" : "them") + " back");
    }

    if (rowsAdded || trackRemoved)
    {
        if (wasMatching || audioProcessor.session.matchActive.load())
            audioProcessor.session.returnToUnityGain();
        audioProcessor.session.matchValid = false;
    }

    resizeForLanes (true);
    repaint();
}

//==============================================================================
void QuillaneAudioProcessorEditor::clickMatch()
{
    // Dimmed or not, a match with too little to compare says so: the job
    // refuses and the status box shows why.
    if (audioProcessor.session.matchActive.load())
        audioProcessor.session.returnToUnityGain();
    else if (audioProcessor.session.matchValid.load())
        switchStoredMatchOn();
    else
        startMatchJob();
}

void QuillaneAudioProcessorEditor::switchStoredMatchOn()
{
    for (int i = 0; i < Session::numSlots; ++i)
    {
        const auto& slot = audioProcessor.session.slots[(size_t) i];
        audioProcessor.session.trackGains[(size_t) i] = LoudnessTarget::storedTrackGain (slot.loaded, slot.matchGainDb.load());
    }
    const auto ceiling = audioProcessor.session.storedGainCeiling.load();
    audioProcessor.session.gainCeiling = ceiling;
    audioProcessor.session.masterGain = ceiling;
    audioProcessor.session.matchActive = true;
}

void QuillaneAudioProcessorEditor::startMatchJob()
{
    audioProcessor.session.startAnalysis (AnalysisTask::Match);
    statusHoldTicks = statusHoldTicksAfterJob;
    statusOverlay.setVisible (true);
    statusOverlay.toFront (false);
    // The line stays draggable over the box.
    playheadOverlay.toFront (false);
}

void QuillaneAudioProcessorEditor::updateStatusOverlay()
{
    // "Need 2 files" with tracks loaded: the line says which cannot be measured, and why.
    const auto status = audioProcessor.session.analysisStatus.load();
    if (status == Session::NeedTwoFiles && std::exchange (lastAnalysisStatus, status) != status)
        if (const auto why = StatusOverlay::whyUnmeasured (audioProcessor.session); why.isNotEmpty())
            showMessage (why);
    lastAnalysisStatus = status;
    switch (status)
    {
        case Session::Running:
            statusOverlay.setVisible (true);
            statusHoldTicks = statusHoldTicksAfterJob;
            break;
        case Session::Done:
        case Session::NeedTwoFiles:
            if (statusHoldTicks > 0)
                --statusHoldTicks;
            else
                statusOverlay.setVisible (false);
            break;
        default:
            statusOverlay.setVisible (false);
            break;
    }
    if (statusOverlay.isVisible())
        statusOverlay.repaint();
}

//==============================================================================
void QuillaneAudioProcessorEditor::commitLufsEditor()
{
    if (! lufsEditor.isVisible())
        return;

    const auto text = lufsEditor.getText().trim();
    // The field's focus loss may arrive after a click elsewhere has been handled;
    // if that click switched the match off, a target no longer means anything
    // and must not lower the unmatched output unseen.
    if (text.isNotEmpty() && text != lufsTextWhenOpened && audioProcessor.session.matchActive.load())
    {
        // A refused entry changes nothing and says why.
        const auto typed = LoudnessTarget::readTyped (text, audioProcessor.session.matchedLufs.load());
        if (typed.target)
            setMasterGainForTarget (*typed.target);
        else
            showMessage (typed.refusal);
    }

    lufsEditor.setVisible (false);
    repaint();
}

//==============================================================================
juce::String QuillaneAudioProcessorEditor::offsetText (int slot) const
{
    const auto rate = audioProcessor.session.hostSampleRate;
    const auto samples = slot >= 0 && slot < Session::numSlots ? audioProcessor.session.hostOffsets[(size_t) slot].load() : 0;
    const auto seconds = rate > 0.0 ? (double) samples / rate : 0.0;
    return (seconds >= 0.0 ? "+" : "") + juce::String (seconds, 3) + " s";
}

void QuillaneAudioProcessorEditor::commitOffsetEditor()
{
    if (! offsetEditor.isVisible())
        return;
    auto& session = audioProcessor.session;
    const auto slot = std::exchange (offsetSlot, -1);
    const auto text = offsetEditor.getText().trim();
    offsetEditor.setVisible (false);
    repaint();
    if (slot < 0 || text == offsetText (slot))
        return;
    const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + RowMapping::rowOfSlot (session.blindOrder, slot)));
    const auto seconds = PlainNumber::read (text, "s");
    if (! seconds || std::abs (*seconds) > Session::longestHostOffsetSeconds
        || ! session.setHostOffset (slot, std::llround (*seconds * session.hostSampleRate)))
    {
        showMessage ("Row " + letter + "'s offset stays " + offsetText (slot) + ": type seconds from -3600 to 3600, such as 1.25");
        return;
    }
    showMessage ("Row " + letter + " starts at " + offsetText (slot) + " on the host's timeline.");
    audioProcessor.refreshSavedState();
}
