/*
 * Drives an ABX test against the session: starting checks that both slots of the pair are loaded,
 * listening selects the slot behind A, B or X, and the last answer sets off the writing of a
 * results log. The running state lives in the test object, and the session is told of the pair
 * again after each change to it. Finished writers are collected only in takeNotice, so it has to
 * be called repeatedly for the outcome of a write to show up.
 */
#include "plugin/AbxController.h"

#include <algorithm>

AbxController::AbxController (Session& sessionToDrive) : session (sessionToDrive) {}

AbxController::~AbxController() = default;

double AbxController::now() const { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

juce::File AbxController::defaultResultsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Quillane Results");
}

bool AbxController::start (std::optional<std::uint64_t> seed)
{
    const auto loaded = session.loadedFlags();
    const auto& s = test.setup;
    // The range checks come before the slots are used as indices into the loaded flags.
    if (! s.isPair() || s.slotA >= Session::numSlots || s.slotB >= Session::numSlots || ! loaded[(size_t) s.slotA]
        || ! loaded[(size_t) s.slotB])
        return false;
    if (! test.start (seed ? ShuffleRandom (*seed) : ShuffleRandom(), now()))
        return false;
    revealedNameA.clear();
    revealedNameB.clear();
    session.markMonitorModes();
    // Has to follow test.start, since the pair is held only while the test says it is running.
    holdRunPair();
    listen (AbxSession::Listen::a);
    return true;
}

void AbxController::listen (AbxSession::Listen which)
{
    // A negative slot leaves both the test's choice and the session's selection as they were.
    const auto slot = test.slotFor (which);
    if (slot < 0)
        return;
    test.listen (which);
    session.selectSlot (slot);
}

void AbxController::answer (AbxRun::Choice choice)
{
    if (! test.isRunning())
        return;
    test.answer (choice, now());
    // After the last answer the test no longer runs, so this releases the pair before writing
    // begins.
    holdRunPair();
    if (test.isFinished())
        beginWriting();
}

void AbxController::abandon()
{
    const auto answered = test.abandon();
    holdRunPair();
    if (answered)
        notice = "ABX test abandoned after " + juce::String (*answered) + " of " + juce::String (test.setup.trials)
                 + " trials; nothing was written.";
}

void AbxController::startOver()
{
    if (test.isFinished())
        test.abandon();
    holdRunPair();
}

// Brings the session in line with the test; -1, -1 means no pair is held.
void AbxController::holdRunPair()
{
    if (test.isRunning())
        session.setRunPair (test.setup.slotA, test.setup.slotB);
    else
        session.setRunPair (-1, -1);
}

void AbxController::beginWriting()
{
    const auto* run = test.currentRun();
    const auto& slotA = session.slots[(size_t) test.setup.slotA];
    const auto& slotB = session.slots[(size_t) test.setup.slotB];
    revealedNameA = slotA.fileName;
    revealedNameB = slotB.fileName;

    std::vector<juce::File> files;
    auto context = ResultsWriter::contextOf (session, { { 'A', test.setup.slotA }, { 'B', test.setup.slotB } }, files);
    auto fileName = ResultsWriter::fileNameFor ("ABX", context.date);
    // An empty or relative folder setting falls back to the default folder.
    const juce::File folder (juce::File::isAbsolutePath (resultsFolder) ? juce::File (resultsFolder)
                                                                           : defaultResultsFolder());
    // The lambda holds its own copy of the run, so startOver or a new test can't change what this
    // writer logs.
    writers.push_back (std::make_unique<ResultsWriter> (
        std::move (context), std::move (files), [run = *run] (const ResultsLog::Context& c) { return ResultsLog::abxText (c, run); },
        folder, std::move (fileName)));
}

bool AbxController::isWriting() const
{
    return std::any_of (writers.begin(), writers.end(), [] (const auto& w) { return ! w->isFinished(); });
}

std::optional<juce::String> AbxController::takeNotice()
{
    // Takes writers from the front, in the order they were started: a finished one behind an
    // unfinished one waits its turn.
    while (! writers.empty() && writers.front()->isFinished())
    {
        const auto& writer = *writers.front();
        lastResultsFile = writer.getWritten();
        notice = lastResultsFile != juce::File() ? "ABX results written to " + lastResultsFile.getFullPathName()
                                                 : "ABX results not written: " + writer.getWhyNot();
        writers.erase (writers.begin());
    }
    auto taken = std::move (notice);
    // Moving from an optional leaves it engaged, so without the reset the next call would return a
    // notice again.
    notice.reset();
    return taken;
}

void AbxController::capture (SessionState& state) const
{
    if (! test.setup.isPair())
        return;
    state.abxSlotA = test.setup.slotA;
    state.abxSlotB = test.setup.slotB;
    state.abxTrials = test.setup.trials;
    state.abxHideScore = test.setup.hideScore;
    // Set only during a run, as restore reads any count from 0 up as a test that was cut short.
    if (test.isRunning())
        state.abxAnswered = (int) test.currentRun()->answeredTrials().size();
}

juce::String AbxController::restore (const SessionState& state)
{
    test.abandon();
    holdRunPair();
    test.setup = {};
    const auto loaded = session.loadedFlags();
    const auto pairBack = state.abxSlotA >= 0 && state.abxSlotB >= 0 && loaded[(size_t) state.abxSlotA]
                          && loaded[(size_t) state.abxSlotB];
    // If either slot came back without its file, the setup stays at the defaults assigned above.
    if (pairBack)
        test.setup = { state.abxSlotA, state.abxSlotB, state.abxTrials, state.abxHideScore };
    // Zero still counts as a run in progress: 0 answers of 16 trials gives "abandoned after 0 of
    // 16 trials".
    if (state.abxAnswered < 0)
        return {};
    // The draws of X are not in the project (whoever reads it would learn
    // them), and the files may have changed since: the run cannot go on.
    return "The ABX test in progress when the project was saved was abandoned after "
           + juce::String (state.abxAnswered) + " of " + juce::String (state.abxTrials) + " trials.";
}
