#include "plugin/PluginProcessor.h"

#include "base/SingleElementXml.h"
#include "base/Utf8.h"
#include "blind/RowMapping.h"
#include "engine/SessionRecall.h"
#include "ui/editor/PluginEditor.h"

#include <cmath>

//==============================================================================
QuillaneAudioProcessor::QuillaneAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Not kept in the project's state: the session's own selection is, and
    // the host keeps a parameter's value and automation itself.
    rowParameter = new juce::AudioParameterInt (juce::ParameterID ("row", 1), "Row", 1, quillane::numRows, 1);
    addParameter (rowParameter);
    readGlobalPreferences();
    savedNullMode = false;
    // Cancelled rather than waited for: waiting would freeze the window (or
    // the host's thread) for as long as the rest of the export takes, and a
    // user who changes the tracks mid-export no longer wants the files of the
    // set that was there; the export panel says the export was cancelled.
    session.beforeTracksChange = [this] { exportJob.cancel(); };
    // Makes the weak reference's shared pointer now, on the thread that
    // creates the processor: setStateInformation takes references from the
    // host's thread, and JUCE makes that pointer without a lock.
    juce::WeakReference<QuillaneAudioProcessor> makeMasterReference (this);

    // Finished loads reach the message thread in a posted call rather than
    // on a timer's poll: they go into their slots with no window open (a
    // host restores its project without one), at once, and nothing runs
    // while nothing loads. The weak reference drops a call that comes after
    // the processor went.
    // One call waits in the queue at most; the flag is shared, not a member,
    // since a worker may still finish a load while the processor goes.
    session.onLoadFinished = [posted = std::make_shared<std::atomic<bool>> (false),
                              weak = juce::WeakReference<QuillaneAudioProcessor> (this)] {
        if (posted->exchange (true))
            return;
        juce::MessageManager::callAsync ([posted, weak] {
            posted->store (false);
            if (auto* processor = weak.get())
            {
                processor->session.takeFinishedLoads();
                // A host may save from its own thread with no window open:
                // the document it gets holds the tracks that just came in.
                processor->refreshSavedState();
            }
        });
    };
    startTimer (50);
}

QuillaneAudioProcessor::~QuillaneAudioProcessor()
{
    stopTimer();
    exportJob.cancel();
    resultsWriters.clear();
    updateCheck.reset();
    masterReference.clear();
}

//==============================================================================
const juce::String QuillaneAudioProcessor::getName() const { return "Quillane"; }
void QuillaneAudioProcessor::releaseResources() {}
double QuillaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool QuillaneAudioProcessor::acceptsMidi() const { return true; }
bool QuillaneAudioProcessor::producesMidi() const { return false; }
bool QuillaneAudioProcessor::isMidiEffect() const { return false; }
bool QuillaneAudioProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* QuillaneAudioProcessor::createEditor() { return new QuillaneAudioProcessorEditor (*this); }
int QuillaneAudioProcessor::getNumPrograms() { return 1; }
int QuillaneAudioProcessor::getCurrentProgram() { return 0; }
void QuillaneAudioProcessor::setCurrentProgram (int) {}
const juce::String QuillaneAudioProcessor::getProgramName (int) { return "Default"; }
void QuillaneAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void QuillaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Slots belong to the message thread: another thread gets the document
    // the message thread made last (refreshed by the editor as the user works,
    // and after every restore).
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        destData = refreshSavedState();
        return;
    }
    const juce::ScopedLock lock (stateLock);
    destData = savedState;
}

void QuillaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Reading the document is pure, so it happens on the host's thread; the
    // slots are filled on the message thread, in a posted call, so that the
    // host's call returns at once whatever thread it came from. The weak
    // reference drops the call when the processor goes first.
    const auto size = sizeInBytes > 0 ? (size_t) sizeInBytes : 0;
    auto state = SessionState::fromBytes (data, size);
    auto whyNot = state ? juce::String() : SessionState::whyUnreadable (data, size);
    juce::uint64 generation = 0;
    {
        const juce::ScopedLock lock (stateLock);
        generation = ++restoreGeneration;
        restorePending = true;
        // Until the restore runs, a save gives back what the host gave; a
        // document this version cannot read, until the user loads a file.
        savedState = size > 0 ? juce::MemoryBlock (data, size) : juce::MemoryBlock();
        unreadState = whyNot.isNotEmpty() ? savedState : juce::MemoryBlock();
    }
    juce::MessageManager::callAsync ([weak = juce::WeakReference<QuillaneAudioProcessor> (this),
                                      state = std::move (state), whyNot = std::move (whyNot), generation] {
        if (auto* processor = weak.get())
            processor->applyRestore (state, whyNot, generation);
    });
}

void QuillaneAudioProcessor::applyRestore (std::optional<SessionState> state, const juce::String& whyNot,
                                           juce::uint64 generation)
{
    QUILLANE_ASSERT_THREAD (messageThread);
    {
        const juce::ScopedLock lock (stateLock);
        if (generation != restoreGeneration)
            return;
    }
    // Without a host rate nothing could load, and a Standalone with no audio
    // device never gets one: the tracks load at the rate the project was
    // saved at, and the host's rate, when it comes, resamples them.
    if (state && ! (session.hostSampleRate > 0.0))
        session.prepare (state->sampleRate > 0.0 ? state->sampleRate : Session::rateWithoutHost);

    lastRestored = state;
    if (! state)
    {
        // Unknown or damaged: an empty plug-in, which says why; the document
        // stays in the project (see refreshSavedState).
        session.reset();
        abx.restore ({});
        recallNotice = whyNot.isEmpty() ? juce::String()
                                        : "Session not restored: " + whyNot
                                              + ". The project keeps it until you load a file.";
        ++restoresStarted;
        finishRestore (generation);
        return;
    }
    // The host's call returned long ago; the files load in the background,
    // and a save meanwhile gives back the document being restored.
    // The test's pair is kept only when both of its files came back.
    SessionRecall::startRestore (session, *state, [this, generation, restored = *state] (const juce::String& notice) {
        if (isCurrentRestore (generation))
        {
            recallNotice = notice;
            if (const auto abxLine = abx.restore (restored); abxLine.isNotEmpty())
                recallNotice = recallNotice.isEmpty() ? abxLine : recallNotice + " " + abxLine;
        }
        finishRestore (generation);
    });
    ++restoresStarted;
}

bool QuillaneAudioProcessor::isCurrentRestore (juce::uint64 generation)
{
    const juce::ScopedLock lock (stateLock);
    return generation == restoreGeneration;
}

void QuillaneAudioProcessor::finishRestore (juce::uint64 generation)
{
    // A later restore replaced this one: its own end counts.
    if (! isCurrentRestore (generation))
        return;
    ++restoresApplied;
    {
        const juce::ScopedLock lock (stateLock);
        restorePending = false;
    }
    refreshSavedState();
}

juce::MemoryBlock QuillaneAudioProcessor::refreshSavedState()
{
    QUILLANE_ASSERT_THREAD (messageThread);
    const juce::ScopedLock lock (stateLock);
    if (restorePending)
        return savedState;
    // A session this version could not read is the user's work, perhaps from
    // a newer Quillane: the project keeps it byte for byte until a file is
    // loaded, when the session in the window becomes the one to keep.
    if (! unreadState.isEmpty())
    {
        if (session.countLoadedSlots() == 0)
        {
            savedState = unreadState;
            return savedState;
        }
        unreadState.reset();
    }

    auto state = SessionRecall::capture (session);
    // A file that did not come back stays in the project until the user puts
    // another in its slot.
    if (lastRestored)
        for (size_t i = 0; i < state.slots.size(); ++i)
            if (! state.slots[i] && session.slotNotes[i].isNotEmpty())
                state.slots[i] = lastRestored->slots[i];

    abx.capture (state);
    const auto text = state.toXmlText();
    savedState = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return savedState;
}

bool QuillaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannels() == 0 && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

//==============================================================================
void QuillaneAudioProcessor::prepareToPlay (double sampleRate, int)
{
    session.prepare (sampleRate);
}

void QuillaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // Every block says where the host's transport is, when the host has one
    // (a Standalone has none); the session follows it only when asked to.
    std::optional<juce::int64> hostTime;
    bool hostRolls = false;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto time = position->getTimeInSamples())
            {
                hostTime = (juce::int64) *time;
                hostRolls = position->getIsPlaying();
            }
    session.hostGivesTransport.store (hostTime.has_value(), std::memory_order_relaxed);
    if (hostTime)
        session.hostTransport (hostRolls, *hostTime);
    // A new value from the host selects its row; the value the window put
    // there for the host to record is already the selection.
    const auto row = rowParameter->get();
    if (row != std::exchange (rowParameterSeen, row) && rowSetByWindow.exchange (0) != row)
        session.selectRowFromHost (row - 1);
    session.renderWithNotes (buffer, midi, midiBaseNote.load());
}

void QuillaneAudioProcessor::followSelectionIntoRowParameter()
{
    QUILLANE_ASSERT_THREAD (messageThread);
    const auto slot = session.selectedSlot.load();
    if (session.runPair.load() >= 0 || slot < 0 || slot >= Session::numSlots || ! session.slots[(size_t) slot].loaded)
        return;
    const auto row = RowMapping::rowOfSlot (session.blindOrder, slot) + 1;
    if (row < 1 || row > quillane::numRows || row == rowParameter->get())
        return;
    rowSetByWindow = row;
    // As a gesture, so a host recording in touch or latch mode records it too.
    rowParameter->beginChangeGesture();
    *rowParameter = row;
    rowParameter->endChangeGesture();
}

void QuillaneAudioProcessor::timerCallback()
{
    followSelectionIntoRowParameter();
    if (const auto selected = session.selectedSlot.load(); selected != selectionSaved)
    {
        selectionSaved = selected;
        refreshSavedState();
    }
}

std::optional<int> QuillaneAudioProcessor::midiBaseNoteFromText (const juce::String& text)
{
    if (text.isEmpty() || text.length() > 3 || ! text.containsOnly ("0123456789"))
        return std::nullopt;
    const auto note = text.getIntValue();
    if (note > 127 - (quillane::numRows - 1))
        return std::nullopt;
    return note;
}

//==============================================================================
juce::File QuillaneAudioProcessor::globalPrefsFile() const
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Audio Music Apps")
        .getChildFile ("Quillane")
        .getChildFile ("Preferences.xml");
}

std::unique_ptr<juce::XmlElement> QuillaneAudioProcessor::readPreferencesFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    // Preferences are a few attributes; anything far larger is not ours.
    constexpr juce::int64 maxPrefsFileSize = 1 << 20;
    if (file.getSize() > maxPrefsFileSize)
        return {};

    // JUCE's XML parser reads past the end of malformed UTF-8 (found by
    // fuzzing): a damaged file is ignored like any other unreadable one.
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes)
        || ! Utf8::isWellFormed (bytes.getData(), bytes.getSize()))
        return {};
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    // JUCE's parser can loop forever on malformed XML (found by fuzzing); ours
    // is one element of attributes, and anything else gives the defaults.
    if (! SingleElementXml::isSingleAttributeOnlyElement (text))
        return {};
    auto xml = juce::parseXML (text);
    // Compared ignoring case, like hasTagName, which would assert on a match in another case.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PREFERENCES"))
        return {};
    return xml;
}

void QuillaneAudioProcessor::readGlobalPreferences()
{
    const auto xml = readPreferencesFile (globalPrefsFile());
    if (xml != nullptr)
    {
        lightMode = xml->getBoolAttribute ("uiLightMode", lightMode);
        hideInfo = xml->getBoolAttribute ("uiHideInfo", hideInfo);
        hideWaveforms = ! xml->getBoolAttribute ("uiShowWaveforms", ! hideWaveforms);
        if (xml->hasAttribute ("uiZoom"))
        {
            // A zoom outside the menu's range would make the window unusable, and
            // it would be written back on every save.
            const auto z = xml->getDoubleAttribute ("uiZoom");
            zoom = (std::isfinite (z) && z >= 0.75 && z <= 2.0) ? (float) z : 1.0f;
        }
        savedNullMode = xml->getBoolAttribute ("uiNullMode", savedNullMode);
        updateSeen = xml->getStringAttribute ("updateSeen", updateSeen);
        lastExportFolder = xml->getStringAttribute ("exportFolder", lastExportFolder);
        resultsFolder = xml->getStringAttribute ("resultsFolder", resultsFolder);
        abx.resultsFolder = resultsFolder;
        // A note the file cannot mean leaves C3.
        if (const auto note = midiBaseNoteFromText (xml->getStringAttribute ("midiBaseNote")))
            midiBaseNote = *note;
    }
    knownPreferences = preferencesAsXml();
}

juce::XmlElement QuillaneAudioProcessor::preferencesAsXml() const
{
    juce::XmlElement xml ("PREFERENCES");
    xml.setAttribute ("uiLightMode", lightMode ? "1" : "0");
    xml.setAttribute ("uiHideInfo", hideInfo ? "1" : "0");
    xml.setAttribute ("uiShowWaveforms", hideWaveforms ? "0" : "1");
    xml.setAttribute ("uiZoom", (double) zoom); // written in the shortest form that reads back exactly
    xml.setAttribute ("uiNullMode", savedNullMode ? "1" : "0");
    xml.setAttribute ("updateSeen", updateSeen);
    xml.setAttribute ("exportFolder", lastExportFolder);
    xml.setAttribute ("resultsFolder", resultsFolder);
    xml.setAttribute ("midiBaseNote", midiBaseNote.load());
    return xml;
}

void QuillaneAudioProcessor::saveGlobalPreferences()
{
    QUILLANE_ASSERT_THREAD (messageThread);
    const auto file = globalPrefsFile();
    file.getParentDirectory().createDirectory();

    // Every instance, in this host or another, shares the file: each writes
    // only what it changed since it last read or wrote it, over what the
    // file holds now, so that a change made in another is never undone. The
    // lock keeps two processes from reading and writing at once; without
    // it (a lock file that cannot be made) the write goes ahead.
    juce::InterProcessLock lock ("Quillane preferences " + juce::String::toHexString (file.getFullPathName().hashCode64()));
    const bool locked = lock.enter (2000);

    auto mine = preferencesAsXml();
    if (const auto onDisk = readPreferencesFile (file))
    {
        for (int i = 0; i < mine.getNumAttributes(); ++i)
        {
            const auto name = mine.getAttributeName (i);
            const bool changedHere = mine.getAttributeValue (i) != knownPreferences.getStringAttribute (name);
            if (! changedHere && onDisk->hasAttribute (name))
                mine.setAttribute (name, onDisk->getStringAttribute (name));
        }
        // What a later version keeps here stays for it.
        for (int i = 0; i < onDisk->getNumAttributes(); ++i)
            if (! mine.hasAttribute (onDisk->getAttributeName (i)))
                mine.setAttribute (onDisk->getAttributeName (i), onDisk->getAttributeValue (i));
    }
    mine.writeTo (file);
    knownPreferences = preferencesAsXml();
    if (locked)
        lock.exit();
}

juce::File QuillaneAudioProcessor::resultsFolderInUse() const
{
    if (juce::File::isAbsolutePath (resultsFolder))
        return juce::File (resultsFolder);
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Quillane Results");
}

void QuillaneAudioProcessor::setResultsFolder (const juce::File& folder)
{
    QUILLANE_ASSERT_THREAD (messageThread);
    resultsFolder = folder.getFullPathName();
    abx.resultsFolder = resultsFolder;
    saveGlobalPreferences();
}

//==============================================================================
void QuillaneAudioProcessor::writeResults (ResultsLog::Context context, std::vector<juce::File> files,
                                           ResultsWriter::MakeText makeText, const juce::String& test)
{
    QUILLANE_ASSERT_THREAD (messageThread);
    auto fileName = ResultsWriter::fileNameFor ("Quillane " + test, context.date);
    resultsWriters.push_back (std::make_unique<ResultsWriter> (std::move (context), std::move (files), std::move (makeText),
                                                               resultsFolderInUse(), std::move (fileName)));
}

std::vector<std::unique_ptr<ResultsWriter>> QuillaneAudioProcessor::takeFinishedResults()
{
    QUILLANE_ASSERT_THREAD (messageThread);
    std::vector<std::unique_ptr<ResultsWriter>> done;
    for (auto it = resultsWriters.begin(); it != resultsWriters.end();)
    {
        if ((*it)->isFinished())
        {
            done.push_back (std::move (*it));
            it = resultsWriters.erase (it);
        }
        else
            ++it;
    }
    return done;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillaneAudioProcessor();
}

juce::File QuillaneAudioProcessor::lastExportFolderToStartIn() const
{
    const auto folder = juce::File::isAbsolutePath (lastExportFolder) ? juce::File (lastExportFolder) : juce::File();
    return folder.isDirectory() ? folder : juce::File();
}
