#pragma once

#include "engine/Session.h"
#include "engine/SessionState.h"
#include "listening/AbxSession.h"
#include "engine/ResultsWriter.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

/** The ABX test of one processor: the run (AbxSession), what it makes the
    session play, and its results file. A, B and X select a slot of the
    session, through the same gains and loop whichever slot X is; during a
    run every press dips through silence at the same position (a press of
    what already plays too) and the pair ends together, so nothing heard
    tells X. Kept by the processor, so a new editor shows the same run.
    Message thread. */
class AbxController
{
public:
    explicit AbxController (Session& sessionToDrive);
    ~AbxController();

    /** Starts a run over `test.setup`'s pair when both slots hold a track;
        plays A. A seed makes X's draws repeatable (the snapshot tool). */
    bool start (std::optional<std::uint64_t> seed = std::nullopt);
    /** Switches what plays to A, B or X. */
    void listen (AbxSession::Listen which);
    /** The answer of the current trial; the last one writes the results file
        into resultsFolder (on a worker thread). */
    void answer (AbxRun::Choice choice);
    /** Drops a run in progress, nothing written; the line says so. */
    void abandon();
    /** Back to the choices of a new run after a finished one. */
    void startOver();

    /** The test's choices and a run in progress, into a saved state. */
    void capture (SessionState& state) const;
    /** After the session was restored: the choices come back when both
        slots did; a run that was in progress comes back abandoned, with a
        line saying so (empty otherwise). */
    juce::String restore (const SessionState& state);

    /** Once per editor tick: a line for the info area when the results file
        was written or failed (or a run was abandoned), once. */
    std::optional<juce::String> takeNotice();
    /** Whether a results file is still being hashed and written. */
    bool isWriting() const;
    /** The last file written. */
    juce::File lastResultsFile;

    static juce::File defaultResultsFolder();
    /** Where results go (a preference; empty: defaultResultsFolder()). */
    juce::String resultsFolder;

    AbxSession test;
    /** The pair's names as they were when the run ended, for the reveal. */
    juce::String revealedNameA, revealedNameB;

private:
    double now() const;
    void beginWriting();
    /** While a run goes on, nothing heard may tell which X is: the pair
        plays over its common length, and every press dips through silence
        (Session::setRunPair). */
    void holdRunPair();

    Session& session;
    /** Files still being written, oldest first: a new run never waits for
        the last one's hashing. */
    std::vector<std::unique_ptr<ResultsWriter>> writers;
    std::optional<juce::String> notice;

    JUCE_DECLARE_NON_COPYABLE (AbxController)
};
