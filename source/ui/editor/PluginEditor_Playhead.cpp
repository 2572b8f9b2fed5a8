// The playhead line's four callbacks: where the line is, where it runs, and
// seeking when it is dragged.
#include "ui/editor/PluginEditor.h"

#include "ui/views/TimelineMapping.h"

void QuillaneAudioProcessorEditor::wirePlayheadOverlay()
{
    playheadOverlay.getPlayheadX = [this] { return playheadX(); };
    playheadOverlay.getTopY = [this] { return playheadTopY(); };
    playheadOverlay.getBottomY = [this] { return playheadBottomY(); };
    playheadOverlay.onSeek = [this] (int x) { seekToX (x); };
}

int QuillaneAudioProcessorEditor::playheadX() const
{
    if (audioProcessor.session.countLoadedSlots() == 0)
        return -1;

    // Stopped with a cue set, the line shows where play will start.
    const auto useCue = ! audioProcessor.session.playing.load() && audioProcessor.session.cueSet.load();
    const auto position = useCue ? audioProcessor.session.cuePosition.load() : audioProcessor.session.playPosition.load();
    return TimelineMapping::xForPosition (position, audioProcessor.session.getTimelineLengthSamples(), waveAreaX,
                                          waveAreaWidth);
}

bool QuillaneAudioProcessorEditor::rowShowsTrack (int row) const
{
    const auto slot = slotFor (row);
    return slot >= 0 && slot < Session::numSlots && audioProcessor.session.slots[(size_t) slot].loaded;
}

// The line runs from the first to the last lane that shows a track; over all
// lanes when none does.
int QuillaneAudioProcessorEditor::playheadTopY() const
{
    for (const auto& lane : lanes)
        if (rowShowsTrack (lane->row))
            return lane->getY();
    return lanes.empty() ? 0 : lanes.front()->getY();
}

int QuillaneAudioProcessorEditor::playheadBottomY() const
{
    for (auto it = lanes.rbegin(); it != lanes.rend(); ++it)
        if (rowShowsTrack ((*it)->row))
            return (*it)->getBottom();
    return lanes.empty() ? getHeight() : lanes.back()->getBottom();
}

void QuillaneAudioProcessorEditor::seekToX (int x)
{
    const auto position = TimelineMapping::positionForX (x, audioProcessor.session.getTimelineLengthSamples(), waveAreaX,
                                                         waveAreaWidth);
    if (position >= 0)
        audioProcessor.session.seek (position);
    playheadOverlay.repaint();
}
