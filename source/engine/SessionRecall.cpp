#include "engine/SessionRecall.h"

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
    if (const auto loop = session.getLoop(); loop.isSet() && session.hostSampleRate > 0.0)
    {
        state.loopStartSeconds = (double) loop.start / session.hostSampleRate;
        state.loopEndSeconds = (double) loop.end / session.hostSampleRate;
    }
    for (int i = 0; i < Session::numSlots; ++i)
        if (const auto& entry = session.ratings.entry (i); entry.score && state.slots[(size_t) i])
            state.ratings[(size_t) i] = SessionState::SlotRating { *entry.score, entry.note };
    return state;
}

juce::String SessionRecall::restore (Session& session, const SessionState& state)
{
    session.reset();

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

    // The saved order of the files is the slots' order, so the slots are
    // filled as they were saved.
    const auto reasons = session.loadFilesIntoSlots (toLoad, files);
    int refused = 0;
    for (size_t i = 0; i < reasons.size(); ++i)
    {
        if (reasons[i].isEmpty())
            continue;
        session.slotNotes[(size_t) toLoad[i]] = "unreadable: " + files[i].getFileName();
        ++refused;
    }

    const auto everyFileBack = missing + changed + refused == 0;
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
            session.blindOrder = state.blindOrder;
        session.blindMode = state.blindMode;
    }

    // After the loads: the region is kept within the tracks that came back.
    if (state.loopEndSeconds > state.loopStartSeconds && session.hostSampleRate > 0.0)
        session.setLoop (std::llround (state.loopStartSeconds * session.hostSampleRate),
                         std::llround (state.loopEndSeconds * session.hostSampleRate));

    const auto loaded = session.loadedFlags();
    // A grade belongs to its track: only the tracks that came back keep theirs.
    for (int i = 0; i < Session::numSlots; ++i)
        if (const auto& rating = state.ratings[(size_t) i]; rating && loaded[(size_t) i])
        {
            session.ratings.setScore (i, rating->score);
            session.ratings.setNote (i, rating->note);
        }
    if (state.selectedSlot >= 0 && loaded[(size_t) state.selectedSlot])
        session.selectedSlot = state.selectedSlot;

    // A row with a note shows, like one with a track.
    int rows = juce::jlimit (0, Session::numSlots, state.rows);
    for (int i = 0; i < Session::numSlots; ++i)
        if (session.slotNotes[(size_t) i].isNotEmpty())
            rows = std::max (rows, RowMapping::rowOfSlot (session.blindOrder, i) + 1);
    session.shownRows = rows;

    if (everyFileBack)
        return {};
    juce::StringArray counts;
    if (missing > 0)
        counts.add (juce::String (missing) + " missing");
    if (changed > 0)
        counts.add (juce::String (changed) + " changed");
    if (refused > 0)
        counts.add (juce::String (refused) + " unreadable");
    const auto what = state.blindMode     ? juce::String ("Blind mode off")
                      : state.matchActive ? juce::String ("Match off")
                                          : juce::String ("Not every file came back");
    return what + ": " + counts.joinIntoString (", ") + " since the session was saved.";
}
