#pragma once

#include "engine/Session.h"
#include "engine/SessionState.h"

#include <functional>

/** A session into its saved state and back. Control thread (they read and
    fill slots). */
struct SessionRecall
{
    static SessionState capture (const Session& session);

    /** Empties the session, then loads every saved file still found as it
        was saved (same size and modification time). A slot whose file is
        missing, changed or refused stays empty with a note saying so
        ("missing: NAME"), and then the blind order and the match, which
        belong to the whole set, come back off. Returns the line that says
        why, empty when everything came back. */
    static juce::String restore (Session& session, const SessionState& state);

    /** The same without waiting: the notes and rows are set at once, the
        files load in the background, and what belongs to the whole set (the
        match, the blind order, the loop, the selection) comes back when the
        last file is in, in done, called with the line restore returns. */
    static void startRestore (Session& session, const SessionState& state,
                              std::function<void (const juce::String& notice)> done);
};
