// The track and loudness controls: adding and removing rows, the track count
// field, the match button, the target loudness field and the status box.
#include "PluginEditor.h"

#include "editor/EditorLayout.h"
#include "editor/LoudnessTarget.h"
#include "editor/TrackCountEntry.h"
#include "theme/ThemePalette.h"

void QuillaneAudioProcessorEditor::refuse (SimpleButton& button)
{
    button.flashColour = qelFlashGrey;
    button.flashTicks = 4;
    button.repaint();
}

void QuillaneAudioProcessorEditor::resizeForLanes (bool shrinkAllowed)
{
    const auto height = EditorLayout::heightFor ((int) lanes.size(), audioProcessor.zoom);
    if (shrinkAllowed || getHeight() < height)
        setSize (getWidth(), height);
    resized();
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
    if (n <= EditorLayout::minLanes || rowShowsTrack (n - 1))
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
    if (audioProcessor.matchActive.load())
        audioProcessor.returnToUnityGain();
    audioProcessor.matchValid = false;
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
    const auto wasMatching = audioProcessor.matchActive.load();
    bool trackRemoved = false;
    bool rowsAdded = false;

    while ((int) lanes.size() > *wanted)
    {
        if (rowShowsTrack ((int) lanes.size() - 1))
        {
            audioProcessor.clearSlot (slotFor ((int) lanes.size() - 1));
            trackRemoved = true;
        }
        lanes.pop_back();
    }
    while ((int) lanes.size() < *wanted)
    {
        addLaneComponent ((int) lanes.size());
        rowsAdded = true;
    }

    if (trackRemoved)
    {
        audioProcessor.stop();
        int lowest = -1;
        for (int i = 0; i < QuillaneAudioProcessor::numSlots && lowest < 0; ++i)
            if (audioProcessor.slots[(size_t) i].loaded)
                lowest = i;
        audioProcessor.selectedSlot = lowest;
    }

    if (rowsAdded || trackRemoved)
    {
        if (wasMatching || audioProcessor.matchActive.load())
            audioProcessor.returnToUnityGain();
        audioProcessor.matchValid = false;
    }

    resizeForLanes (true);
    repaint();
}

//==============================================================================
void QuillaneAudioProcessorEditor::clickMatch()
{
    if (audioProcessor.countLoadedSlots() < 2)
        return;

    if (audioProcessor.matchActive.load())
        audioProcessor.returnToUnityGain();
    else if (audioProcessor.matchValid.load())
        switchStoredMatchOn();
    else
        startMatchJob();
}

void QuillaneAudioProcessorEditor::switchStoredMatchOn()
{
    for (int i = 0; i < QuillaneAudioProcessor::numSlots; ++i)
    {
        const auto& slot = audioProcessor.slots[(size_t) i];
        audioProcessor.trackGains[(size_t) i] = LoudnessTarget::storedTrackGain (slot.loaded, slot.matchGainDb.load());
    }
    const auto ceiling = audioProcessor.storedGainCeiling.load();
    audioProcessor.gainCeiling = ceiling;
    audioProcessor.masterGain = ceiling;
    audioProcessor.matchActive = true;
}

void QuillaneAudioProcessorEditor::startMatchJob()
{
    audioProcessor.startAnalysis (AnalysisTask::Match);
    statusHoldTicks = statusHoldTicksAfterJob;
    statusOverlay.setVisible (true);
    statusOverlay.toFront (false);
    // The line stays draggable over the box.
    playheadOverlay.toFront (false);
}

void QuillaneAudioProcessorEditor::updateStatusOverlay()
{
    switch (audioProcessor.analysisStatus.load())
    {
        case QuillaneAudioProcessor::Running:
            statusOverlay.setVisible (true);
            statusHoldTicks = statusHoldTicksAfterJob;
            break;
        case QuillaneAudioProcessor::Done:
        case QuillaneAudioProcessor::NeedTwoFiles:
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
    if (text.isNotEmpty() && audioProcessor.matchActive.load())
        setMasterGainForTarget (text.getDoubleValue());

    lufsEditor.setVisible (false);
    repaint();
}
