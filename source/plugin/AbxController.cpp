#include "plugin/AbxController.h"

#include "update/UpdateCheck.h"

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
    if (! s.isPair() || s.slotA >= Session::numSlots || s.slotB >= Session::numSlots || ! loaded[(size_t) s.slotA]
        || ! loaded[(size_t) s.slotB])
        return false;
    if (! test.start (seed ? ShuffleRandom (*seed) : ShuffleRandom(), now()))
        return false;
    revealedNameA.clear();
    revealedNameB.clear();
    listen (AbxSession::Listen::a);
    return true;
}

void AbxController::listen (AbxSession::Listen which)
{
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
    if (test.isFinished())
        beginWriting();
}

void AbxController::abandon()
{
    if (const auto answered = test.abandon())
        notice = "ABX test abandoned after " + juce::String (*answered) + " of " + juce::String (test.setup.trials)
                 + " trials; nothing was written.";
}

void AbxController::startOver()
{
    if (test.isFinished())
        test.abandon();
}

void AbxController::beginWriting()
{
    const auto* run = test.currentRun();
    const auto& slotA = session.slots[(size_t) test.setup.slotA];
    const auto& slotB = session.slots[(size_t) test.setup.slotB];
    revealedNameA = slotA.fileName;
    revealedNameB = slotB.fileName;

    ResultsLog::Context context;
    context.date = juce::Time::getCurrentTime();
    context.version = UpdateCheck::installedVersion();
    context.sampleRate = session.hostSampleRate;
    const auto rate = session.hostSampleRate > 0.0 ? session.hostSampleRate : 1.0;
    std::vector<juce::File> files;
    for (const auto* slot : { &slotA, &slotB })
    {
        ResultsLog::Track track;
        track.letter = slot == &slotA ? 'A' : 'B';
        track.name = slot->fileName;
        track.bytes = slot->sourceFile.getSize();
        track.seconds = slot->buffer.getNumSamples() / rate;
        track.lufs = slot->lufs.load();
        track.matchGainDb = session.matchActive.load() ? slot->matchGainDb.load() : 0.0;
        context.tracks.push_back (track);
        files.push_back (slot->sourceFile);
    }
    context.matchOn = session.matchActive.load();
    context.targetLufs = session.matchedLufs.load();
    if (const auto loop = session.getLoop(); loop.isSet())
        context.loop = std::make_pair ((double) loop.start / rate, (double) loop.end / rate);

    const juce::File folder (juce::File::isAbsolutePath (resultsFolder) ? juce::File (resultsFolder)
                                                                           : defaultResultsFolder());
    writers.push_back (std::make_unique<AbxResultsWriter> (std::move (context), std::move (files), *run, folder));
}

bool AbxController::isWriting() const
{
    return std::any_of (writers.begin(), writers.end(), [] (const auto& w) { return ! w->isDone(); });
}

std::optional<juce::String> AbxController::takeNotice()
{
    while (! writers.empty() && writers.front()->isDone())
    {
        const auto& writer = *writers.front();
        lastResultsFile = writer.writtenFile();
        notice = lastResultsFile != juce::File() ? "ABX results written to " + lastResultsFile.getFullPathName()
                                                 : "ABX results not written: " + writer.failure();
        writers.erase (writers.begin());
    }
    auto taken = std::move (notice);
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
    if (test.isRunning())
        state.abxAnswered = (int) test.currentRun()->answeredTrials().size();
}

juce::String AbxController::restore (const SessionState& state)
{
    test.abandon();
    test.setup = {};
    const auto loaded = session.loadedFlags();
    const auto pairBack = state.abxSlotA >= 0 && state.abxSlotB >= 0 && loaded[(size_t) state.abxSlotA]
                          && loaded[(size_t) state.abxSlotB];
    if (pairBack)
        test.setup = { state.abxSlotA, state.abxSlotB, state.abxTrials, state.abxHideScore };
    if (state.abxAnswered < 0)
        return {};
    // The draws of X are not in the project (whoever reads it would learn
    // them), and the files may have changed since: the run cannot go on.
    return "The ABX test in progress when the project was saved was abandoned after "
           + juce::String (state.abxAnswered) + " of " + juce::String (state.abxTrials) + " trials.";
}
