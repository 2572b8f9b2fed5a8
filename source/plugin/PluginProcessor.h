#pragma once

#include "base/ThreadContract.h"
#include "plugin/AbxController.h"
#include "engine/ResultsWriter.h"
#include "engine/Session.h"
#include "engine/SessionState.h"
#include "export/ExportJob.h"
#include "update/UpdateCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>

/** The plug-in as a host sees it: a thin adapter around one Session, which
    holds the comparison, plus what belongs to the user rather than to a
    comparison (the interface preferences, shared by every instance through a
    file) and the update check.

    Threads:
    - audio thread: processBlock only, which forwards to Session::render.
    - any host thread: prepareToPlay (Session::prepare hands the tracks'
      resampling to the message thread), and the state calls, which the
      message thread applies.
    - message thread: everything else. The editor reads the public state on
      its timer; each member says who writes it.
    - "QEL Update Check": UpdateCheck's thread, which reaches the processor
      only through a posted call on the message thread.
    - "QEL Export": exportJob's thread, which reads the slot buffers only;
      anything about to change them cancels it first.
*/
class QuillaneAudioProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    QuillaneAudioProcessor();
    ~QuillaneAudioProcessor() override;

    //==============================================================================
    // Host answers.
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    /** Audio thread. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** The comparison itself: slots, transport, gains, match, blind order. */
    Session session;
    /** The host's "Row" parameter (1 to 10, rows A to J): a change of its
        value, from automation or a control surface, selects that row from
        the next block (Session::selectRowFromHost). Owned by the processor's
        parameter list; written by the host (on its threads) and by the
        message thread (followSelectionIntoRowParameter), read by the audio
        thread. */
    juce::AudioParameterInt* rowParameter = nullptr;
    /** The selection into rowParameter, so the host records it; not during
        an ABX run, whose X it would name. Message thread (the processor's
        timer, with or without a window). */
    void followSelectionIntoRowParameter();

    /** The note that selects row A; row k is this note + k. Written by the
        message thread (the preferences), read by the audio thread. */
    std::atomic<int> midiBaseNote { defaultMidiBaseNote };
    /** C3 in JUCE's naming, where note 60 is C3. */
    static constexpr int defaultMidiBaseNote = 60;
    /** The base note a preferences file's text gives: a whole number from 0
        to 118, so that rows A to J all have a note (127 at most); none
        otherwise. */
    static std::optional<int> midiBaseNoteFromText (const juce::String& text);

    /** The export the window started. Whatever would change the tracks it
        writes (a load, a clear, a reset, a shuffle, undo, a restore, a new
        host rate) cancels it first, through the session; so do closing the
        window and destroying the processor. Message thread, except cancel. */
    ExportJob exportJob;
    /** The ABX test over the session's tracks, its run and its results file. */
    AbxController abx { session };

    //==============================================================================
    // The comparison in the host's project (the document is SessionState's).
    // Message thread, except getStateInformation and setStateInformation.
    /** The document of the session as it is now (or of a restore still to
        come); also what getStateInformation gives another thread. */
    juce::MemoryBlock refreshSavedState();
    /** A restored session's line for the info area (why blind mode came back
        off); the editor shows it once and clears it. */
    juce::String recallNotice;
    /** Counts restores started (their files loading, the notes shown) and
        restores applied (every file in or refused): the editor rebuilds its
        rows when either changes. */
    int restoresStarted = 0;
    int restoresApplied = 0;

    //==============================================================================
    // Preferences. Message thread.
    juce::File globalPrefsFile() const;
    void saveGlobalPreferences();

    /** The interface preferences: message thread only. */
    bool lightMode = true;
    bool hideInfo = false;
    bool hideWaveforms = true;
    float zoom = 1.0f;
    bool savedNullMode = false;
    /** Where the last export went: the export's folder dialog starts there. */
    juce::String lastExportFolder;
    /** That folder while it still exists, for a dialog to start in; none
        otherwise. Message thread. */
    juce::File lastExportFolderToStartIn() const;
    /** Where listening tests' results files go; empty for the default. */
    juce::String resultsFolder;
    /** resultsFolder, or "Quillane Results" in the user's documents. */
    juce::File resultsFolderInUse() const;
    /** Where the next results files go, for both tests, kept in the
        preferences. Message thread. */
    void setResultsFolder (const juce::File& folder);

    //==============================================================================
    // Results files of finished listening tests. Message thread.
    /** Starts writing one into the results folder (see ResultsWriter). */
    void writeResults (ResultsLog::Context context, std::vector<juce::File> files, ResultsWriter::MakeText makeText,
                       const juce::String& test);
    /** Writers still running or not yet reported; the editor takes the
        finished ones (takeFinishedResults). Joined when the processor goes. */
    std::vector<std::unique_ptr<ResultsWriter>> resultsWriters;
    /** The finished writers, removed from resultsWriters. */
    std::vector<std::unique_ptr<ResultsWriter>> takeFinishedResults();

    //==============================================================================
    // Update check. Message thread.
    /** Starts the one request of this processor's life; later calls do nothing. */
    void checkForUpdate();
    static int versionKey (const juce::String& text);
    /** A usable version text from the site: remembered when it is newer. */
    void receiveVersionReply (const juce::String& text);
    /** The notice was closed: its version counts as seen from now on, also in
        the preferences. */
    void dismissUpdateNotice();

    /** Message thread only. */
    juce::String latestVersion;
    /** Message thread only; read from and written to the preferences. */
    juce::String updateSeen;
    /** Message thread (receiveVersionReply, dismissUpdateNotice); read by the editor. */
    std::atomic<bool> updateAvailable { false };
    /** Message thread: set once by checkForUpdate. */
    std::atomic<bool> updateCheckStarted { false };
    /** Base address of the site the check asks; tests point it at a local
        server. Message thread, before checkForUpdate. */
    juce::String updateSiteAddress { UpdateCheck::siteAddress() };
    /** The running or finished request; joined when the processor goes.
        Message thread. */
    std::unique_ptr<UpdateCheck> updateCheck;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QuillaneAudioProcessor)

private:
    void readGlobalPreferences();
    /** The preferences file's element, or none for a missing, damaged or
        foreign file. */
    static std::unique_ptr<juce::XmlElement> readPreferencesFile (const juce::File& file);
    /** This instance's preferences as the file holds them. */
    juce::XmlElement preferencesAsXml() const;
    /** The preferences as this instance last read or wrote them: a save
        writes only those that differ, keeping the rest as the file has them.
        Message thread. */
    juce::XmlElement knownPreferences { "PREFERENCES" };
    /** A restore posted by setStateInformation; only the latest one posted
        runs. Before any host rate, it loads at the rate saved with the state,
        or at Session::rateWithoutHost for a state saved without it. */
    void applyRestore (std::optional<SessionState> state, const juce::String& whyNot, juce::uint64 generation);
    bool isCurrentRestore (juce::uint64 generation);
    /** The restore's files are in or refused: saves describe the session again. */
    void finishRestore (juce::uint64 generation);

    /** Guards the four below: setStateInformation and getStateInformation
        may come from any thread, and the message thread refreshes them. */
    juce::CriticalSection stateLock;
    juce::MemoryBlock savedState;
    /** A document given by the host that this version could not read; every
        save gives it back until a file is loaded. */
    juce::MemoryBlock unreadState;
    juce::uint64 restoreGeneration = 0;
    bool restorePending = false;

    /** The last restored state, so a slot whose file is missing keeps its
        file in the next save until the user loads another. Message thread. */
    std::optional<SessionState> lastRestored;

    const ThreadContract messageThread;

    /** Follows the selection, which the audio thread also changes for the
        host, into rowParameter and into the document a host saves from its
        own thread, with no window open too. Message thread. */
    void timerCallback() override;
    /** The selection the saved document was last refreshed for. Message thread. */
    int selectionSaved = -1;

    /** rowParameter's value as the last block saw it: audio thread only. */
    int rowParameterSeen = 1;
    /** The value followSelectionIntoRowParameter last gave rowParameter,
        handed to the audio thread, which takes it (0 once taken) and does not
        select again the row the window selected; 0 for none. Stored by the
        message thread, taken by the audio thread. */
    std::atomic<int> rowSetByWindow { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillaneAudioProcessor)
};
