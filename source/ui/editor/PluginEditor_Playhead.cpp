// The playhead line's callbacks (where the line is, where it runs, seeking
// when it is dragged) and the loop region's band.
#include "ui/editor/PluginEditor.h"

#include "ui/views/TimelineMapping.h"

// The callbacks work out their answer at the time of the call from the session and the wave area,
// so a resize or a changed loop needs no new wiring. They hold a plain this, so they must not be
// called once the editor is gone.
void QuillaneAudioProcessorEditor::wirePlayheadOverlay()
{
    playheadOverlay.getPlayheadX = [this] { return playheadX(); };
    playheadOverlay.getTopY = [this] { return playheadTopY(); };
    playheadOverlay.getBottomY = [this] { return playheadBottomY(); };
    playheadOverlay.onSeek = [this] (int x) { seekToX (x); };
    playheadOverlay.getLoopX = [this] { return loopRangeX(); };

    // The band works in its own coordinates, loopRangeX in the editor's: its left edge comes off
    // on the way out and goes back on for a drag. With the band at x 30, a region at 100 to 200
    // reads as 70 to 170.
    loopBand.getRegionX = [this] { return loopRangeX() - loopBand.getX(); };
    loopBand.onDragRegion = [this] (int x1, int x2) { setLoopBetweenX (x1 + loopBand.getX(), x2 + loopBand.getX()); };
    loopBand.onClear = [this] { clearLoop(); };
}

juce::Range<int> QuillaneAudioProcessorEditor::loopRangeX() const
{
    const auto& session = audioProcessor.session;
    const auto region = session.getLoop();
    // An unset loop gives an empty range at 0, so callers can test the range for being empty
    // instead of asking the session.
    if (! region.isSet())
        return {};
    const auto length = session.getTimelineLengthSamples();
    return { TimelineMapping::xForPosition (region.start, length, waveAreaX, waveAreaWidth),
             TimelineMapping::xForPosition (region.end, length, waveAreaX, waveAreaWidth) };
}

void QuillaneAudioProcessorEditor::setLoopBetweenX (int x1, int x2)
{
    auto& session = audioProcessor.session;
    const auto length = session.getTimelineLengthSamples();
    // Sorting the two edges first lets a drag run in either direction: 200 to 100 sets the same
    // loop as 100 to 200.
    const auto a = TimelineMapping::positionForX (juce::jmin (x1, x2), length, waveAreaX, waveAreaWidth);
    const auto b = TimelineMapping::positionForX (juce::jmax (x1, x2), length, waveAreaX, waveAreaWidth);
    // A negative position means an x that maps to nothing; if either edge gives one, the old loop
    // stays.
    if (a >= 0 && b >= 0)
        session.setLoop (a, b);
    playheadOverlay.repaint();
}

void QuillaneAudioProcessorEditor::clearLoop()
{
    audioProcessor.session.clearLoop();
    loopBand.repaint();
    playheadOverlay.repaint();
}

int QuillaneAudioProcessorEditor::playheadX() const
{
    // Without a loaded track there is no place for the line, and -1 says so.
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
    // The bounds are tested before the slot is used as an index, so a row without a valid slot
    // counts as empty.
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
    // Searched from the back, so empty lanes between two loaded ones are still crossed: with
    // tracks in the second and fourth lanes, the line covers the third too.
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
