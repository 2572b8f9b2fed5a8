/*
 * Takes a snapshot of a session's state and can later write it back, along with the audio of
 * tracks removed in between. The constructor copies the plain state and per-slot measurements, so
 * it has to run before any slot is emptied. keepTrack then moves each doomed track's buffers into
 * the record, and restore moves them back before reapplying the values. Moving hands the samples
 * over without duplicating them, which makes a record good for one restore.
 */
#include "engine/SessionUndo.h"

#include "engine/Session.h"

SessionUndo::SessionUndo (const Session& session, int rowCount)
    : matchValid (session.matchValid.load()), matchActive (session.matchActive.load()),
      storedGainCeiling (session.storedGainCeiling.load()), analysisStatus (session.analysisStatus.load()),
      gainCeiling (session.gainCeiling.load()), matchedLufs (session.matchedLufs.load()),
      masterGain (session.masterGain.load()), blindMode (session.blindMode),
      blindModeEndings (session.blindModeEndings), blindOrder (session.blindOrder),
      exportName (session.exportName), selectedSlot (session.selectedSlot.load()),
      playPosition (session.playPosition.load()), stopPosition (session.stopPosition.load()),
      cuePosition (session.cuePosition.load()), cueSet (session.cueSet.load()), notes (session.slotNotes),
      ratings (session.ratings), loop (session.getLoop()), rows (rowCount)
{
    for (size_t i = 0; i < (size_t) numSlots; ++i)
    {
        const auto& slot = session.slots[i];
        // Read for empty slots too; restore uses an entry only where the slot ends up loaded.
        measurements[i] = { slot.lufs.load(), slot.truePeakDb.load(), slot.matchGainDb.load() };
        trackGains[i] = session.trackGains[i].load();
    }
}

void SessionUndo::keepTrack (FileSlot& slot, int index)
{
    // An empty slot or an index outside 0 to 9 records nothing, so restore leaves that slot's
    // audio alone.
    if (! slot.loaded || index < 0 || index >= numSlots)
        return;
    auto& track = kept[(size_t) index].emplace();
    // From here the slot has given up its buffers while its loaded flag is still set, so the
    // caller must clear it before anything plays or measures it.
    track.sourceBuffer = std::move (slot.sourceBuffer);
    track.sourceSampleRate = slot.sourceSampleRate;
    track.buffer = std::move (slot.buffer);
    track.fileName = slot.fileName;
    track.peaks = std::move (slot.peaks);
    // So that a session saved after the undo still names the file.
    track.sourceFile = slot.sourceFile;
    track.sourceFileSize = slot.sourceFileSize;
    track.sourceFileModifiedMs = slot.sourceFileModifiedMs;
    track.sourceSha256 = slot.sourceSha256;
}

int SessionUndo::restore (Session& session)
{
    for (size_t i = 0; i < (size_t) numSlots; ++i)
    {
        auto& slot = session.slots[i];
        if (auto& track = kept[i])
        {
            slot.clear();
            slot.sourceBuffer = std::move (track->sourceBuffer);
            slot.sourceSampleRate = track->sourceSampleRate;
            slot.buffer = std::move (track->buffer);
            slot.fileName = std::move (track->fileName);
            slot.peaks = std::move (track->peaks);
            slot.sourceFile = track->sourceFile;
            slot.sourceFileSize = track->sourceFileSize;
            slot.sourceFileModifiedMs = track->sourceFileModifiedMs;
            slot.sourceSha256 = track->sourceSha256;
            slot.loaded = true;
            // Dropping the emptied entry keeps a second restore from putting moved-out buffers
            // over a live track.
            track.reset();
        }
        // Covers tracks that never left as well: their measurements return to the recorded values
        // alongside the match state below.
        if (slot.loaded)
        {
            slot.lufs = measurements[i].lufs;
            slot.truePeakDb = measurements[i].truePeakDb;
            slot.matchGainDb = measurements[i].matchGainDb;
        }
        session.trackGains[i] = trackGains[i];
    }

    session.storedGainCeiling = storedGainCeiling;
    session.gainCeiling = gainCeiling;
    session.matchedLufs = matchedLufs;
    session.masterGain = masterGain;
    session.matchValid = matchValid;
    session.matchActive = matchActive;
    session.analysisStatus = analysisStatus;

    // The listener has seen which name was behind which letter since this was
    // put away: the same letters again would tell, so blind mode stays off
    // (the editor says so; switching it on draws a new order).
    session.lastUndoLeftBlindOff = blindMode && session.blindModeEndings != blindModeEndings;
    // Recorded on with 2 endings and now at 3, it stays off; still at 2, it comes back on.
    session.blindMode = blindMode && ! session.lastUndoLeftBlindOff;
    session.blindOrder = blindOrder;
    session.publishRowSlots();
    session.exportName = exportName;
    session.selectedSlot = selectedSlot;
    session.stopPosition = stopPosition;
    session.cuePosition = cuePosition;
    session.cueSet = cueSet;
    session.playPosition = playPosition;
    session.slotNotes = notes;
    session.ratings = ratings;
    // After the tracks: the region is kept within the timeline they make.
    session.setLoop (loop.start, loop.end);
    return rows;
}

std::size_t SessionUndo::audioBytes() const
{
    std::size_t bytes = 0;
    for (const auto& track : kept)
        if (track)
            for (const auto* b : { &track->sourceBuffer, &track->buffer })
                bytes += (std::size_t) b->getNumChannels() * (std::size_t) b->getNumSamples() * sizeof (float);
    return bytes;
}
