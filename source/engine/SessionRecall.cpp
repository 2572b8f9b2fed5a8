#include "engine/SessionRecall.h"

#include "audiofile/TrackDecoder.h"
#include "blind/RowMapping.h"

SessionState SessionRecall::capture (const Session& session)
{
    SessionState state;
    for (size_t i = 0; i < state.slots.size(); ++i)
    {
        const auto& slot = session.slots[i];
        if (! slot.loaded || slot.sourceFile == juce::File())
            continue;
        SessionState::SlotFile file;
        file.path = slot.sourceFile.getFullPathName();
        file.size = slot.sourceFileSize;
        file.modifiedMs = slot.sourceFileModifiedMs;
        file.matchGainDb = slot.matchGainDb.load();
        file.trackGain = session.trackGains[i].load();
        if (session.hostSampleRate > 0.0)
            file.hostOffsetSeconds = (double) session.hostOffsets[i].load() / session.hostSampleRate;
        state.slots[i] = file;
    }
    state.rows = juce::jlimit (0, Session::numSlots, session.shownRows);
    state.blindMode = session.blindMode;
    if (session.blindOrder.size() == (size_t) Session::numSlots)
        state.blindOrder = session.blindOrder;
    state.selectedSlot = session.selectedSlot.load();
    state.matchActive = session.matchActive.load();
    state.matchValid = session.matchValid.load();
    state.matchedLufs = session.matchedLufs.load();
    state.gainCeiling = session.gainCeiling.load();
    state.storedGainCeiling = session.storedGainCeiling.load();
    state.outputGain = session.masterGain.load();
    state.sampleRate = session.hostSampleRate;
    if (const auto loop = session.getLoop(); loop.isSet() && session.hostSampleRate > 0.0)
    {
        state.loopStartSeconds = (double) loop.start / session.hostSampleRate;
        state.loopEndSeconds = (double) loop.end / session.hostSampleRate;
    }
    state.followHost = session.isFollowingHost();
    state.monitorMode = session.getMonitorMode();
    state.monitorSplits = session.monitorSplits.load();
    for (int i = 0; i < Session::numSlots; ++i)
        if (const auto& entry = session.ratings.entry (i); entry.score && state.slots[(size_t) i])
            state.ratings[(size_t) i] = SessionState::SlotRating { *entry.score, entry.note };
    return state;
}


namespace
{
/** The rows the saved session showed, and any row with a note, which shows
    like one with a track. */
void showRows (Session& session, const SessionState& state)
{
    // Row indices count from 0, hence the + 1 below: with 3 saved rows and a note in row 5, 6 rows
    // are shown.
    int rows = juce::jlimit (0, Session::numSlots, state.rows);
    for (int i = 0; i < Session::numSlots; ++i)
        if (session.slotNotes[(size_t) i].isNotEmpty())
            rows = std::max (rows, RowMapping::rowOfSlot (session.blindOrder, i) + 1);
    session.shownRows = rows;
}
} // namespace

juce::String SessionRecall::restore (Session& session, const SessionState& state)
{
    juce::String notice;
    // The callback writes to a local variable, so finishLoads has to run it before this function
    // returns.
    startRestore (session, state, [&notice] (const juce::String& line) { notice = line; });
    session.finishLoads();
    return notice;
}

namespace
{
/** What comes back once the restore's loads have ended. */
juce::String finishRestore (Session& session, const SessionState& state, const std::vector<int>& toLoad,
                            const std::vector<juce::File>& files, const std::vector<juce::String>& reasons,
                            int missing, int changed)
{
    int refused = 0, cancelled = 0;
    for (size_t i = 0; i < reasons.size(); ++i)
    {
        if (reasons[i].isEmpty())
            continue;
        // A load the user cancelled (a cleared row, a new file) leaves no note.
        if (reasons[i] == TrackDecoder::cancelledReason)
        {
            ++cancelled;
            continue;
        }
        session.slotNotes[(size_t) toLoad[i]] = "unreadable: " + files[i].getFileName();
        ++refused;
    }

    const auto everyFileBack = missing + changed + refused + cancelled == 0;
    if (everyFileBack)
    {
        // The measurements came back with the files; the stored match is
        // theirs, since every file is the one it was made for.
        for (size_t i = 0; i < state.slots.size(); ++i)
        {
            if (! state.slots[i])
                continue;
            session.slots[i].matchGainDb = state.slots[i]->matchGainDb;
            if (state.matchActive)
                session.trackGains[i] = state.slots[i]->trackGain;
        }
        session.storedGainCeiling = state.storedGainCeiling;
        session.matchedLufs = state.matchedLufs;
        session.matchValid = state.matchValid;
        if (state.matchActive && state.matchValid)
        {
            session.gainCeiling = state.gainCeiling;
            // Only ever below the ceiling, as the read-out's controls keep it.
            session.masterGain = juce::jmin (state.outputGain, state.gainCeiling);
            session.matchActive = true;
        }
        else
        {
            session.returnToUnityGain();
        }

        if (! state.blindOrder.empty())
        {
            session.blindOrder = state.blindOrder;
            session.publishRowSlots();
        }
        session.blindMode = state.blindMode;
    }

    // After the loads: the region is kept within the tracks that came back.
    if (state.loopEndSeconds > state.loopStartSeconds && session.hostSampleRate > 0.0)
        session.setLoop (std::llround (state.loopStartSeconds * session.hostSampleRate),
                         std::llround (state.loopEndSeconds * session.hostSampleRate));

    const auto loaded = session.loadedFlags();
    // An offset belongs to its file: every file that came back keeps its own.
    for (int i = 0; i < Session::numSlots; ++i)
        if (const auto& saved = state.slots[(size_t) i]; saved && loaded[(size_t) i] && session.hostSampleRate > 0.0)
            session.setHostOffset (i, std::llround (saved->hostOffsetSeconds * session.hostSampleRate));
    // A grade belongs to its track: only the tracks that came back keep theirs.
    for (int i = 0; i < Session::numSlots; ++i)
        if (const auto& rating = state.ratings[(size_t) i]; rating && loaded[(size_t) i])
        {
            session.ratings.setScore (i, rating->score);
            session.ratings.setNote (i, rating->note);
        }
    if (state.selectedSlot >= 0 && loaded[(size_t) state.selectedSlot])
        session.selectedSlot = state.selectedSlot;

    // A load cancelled by Reset or a new restore leaves the rows to what came after.
    if (cancelled == 0)
        showRows (session, state);

    if (everyFileBack)
        return {};
    juce::StringArray counts;
    if (missing > 0)
        counts.add (juce::String (missing) + " missing");
    if (changed > 0)
        counts.add (juce::String (changed) + " changed");
    if (refused > 0)
        counts.add (juce::String (refused) + " unreadable");
    if (cancelled > 0)
        counts.add (juce::String (cancelled) + " not loaded");
    const auto what = state.blindMode     ? juce::String ("Blind mode off")
                      : state.matchActive ? juce::String ("Match off")
                                          : juce::String ("Not every file came back");
    return what + ": " + counts.joinIntoString (", ") + " since the session was saved.";
}
} // namespace

void SessionRecall::startRestore (Session& session, const SessionState& state,
                                  std::function<void (const juce::String& notice)> done)
{
    session.reset();
    // How the project was heard and played belongs to no file: it comes back at once.
    session.setFollowHost (state.followHost);
    session.setMonitorMode (state.monitorMode);
    session.setMonitorSplits (state.monitorSplits.lowHz, state.monitorSplits.highHz);

    std::vector<int> toLoad;
    std::vector<juce::File> files;
    int missing = 0, changed = 0;
    for (int i = 0; i < Session::numSlots; ++i)
    {
        const auto& saved = state.slots[(size_t) i];
        if (! saved)
            continue;
        const juce::File file (saved->path);
        if (! file.existsAsFile())
        {
            session.slotNotes[(size_t) i] = "missing: " + file.getFileName();
            ++missing;
        }
        else if (file.getSize() != saved->size
                 || file.getLastModificationTime().toMilliseconds() != saved->modifiedMs)
        {
            session.slotNotes[(size_t) i] = "changed: " + file.getFileName();
            ++changed;
        }
        else
        {
            toLoad.push_back (i);
            files.push_back (file);
        }
    }
    showRows (session, state);

    // The saved order of the files is the slots' order, so the slots are
    // filled as they were saved.
    session.startLoading (toLoad, files,
                          [&session, state, toLoad, files, missing, changed, done = std::move (done)] (
                              const std::vector<juce::String>& reasons) {
                              const auto notice = finishRestore (session, state, toLoad, files, reasons, missing, changed);
                              if (done)
                                  done (notice);
                          });
}
