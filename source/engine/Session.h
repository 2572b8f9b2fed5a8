#pragma once

#include "analysis/LoudnessMatch.h"
#include "base/Constants.h"
#include "audiofile/TrackLoader.h"
#include "engine/AnalysisWorker.h"
#include "engine/BackgroundLoader.h"
#include "engine/FileSlot.h"
#include "engine/LoopRegion.h"
#include "engine/MonitorMix.h"
#include "listening/RatingSheet.h"
#include "base/ThreadContract.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class SessionUndo;

/** One comparison: the ten slots, the transport, the gains, the loudness match,
    the blind order and the loading and analysis that fill them. Knows nothing
    of windows or hosts: the plug-in's processor owns one and forwards its audio
    callback; quillane-cli drives one directly.

    Its state is public: the editor reads it on its timer. Each member says
    which thread writes it and which read it.

    Threads:
    - control thread: the message thread in the plug-in (the thread that made
      the session where no message manager exists, as in quillane-cli). Every
      operation below that is not marked otherwise runs there, and checks it.
    - audio thread: render only. It try-locks audioLock and reads atomics.
    - "QEL Analysis": AnalysisWorker::run, which reads slot buffers and
      publishes its results through atomics, the status last.
    - loading workers (BackgroundLoader's): they prepare tracks away from
      the slots; the control thread puts each into its slot.
*/
class Session
{
public:
    static constexpr int numSlots = quillane::numRows;
    /** The rate tracks load at before any host rate came (a Standalone with
        no audio device); the host's rate, when it comes, resamples them. */
    static constexpr double rateWithoutHost = 48000.0;

    enum AnalysisStatus
    {
        Idle = 0,
        Running = 1,
        Done = 2,
        NeedTwoFiles = 3
    };

    Session();
    ~Session();

    //==============================================================================
    // Audio set-up and rendering.
    /** The host's rate, while no block renders. Any thread: hosts call it
        from their own (JUCE's Linux VST3 wrapper does). The audio side is set
        at once; the tracks are resampled to a new rate on the control thread,
        at once when called there, else as soon as it runs the message posted
        to it, and the output is silent until they are. */
    void prepare (double sampleRate);
    /** Whether the tracks are at the rate last prepared. Any thread. */
    bool isAtPreparedRate() const noexcept { return appliedRateVersion.load() == preparedRateVersion.load(); }
    /** Renders the next block of the selected track into buffer. Audio thread:
        never allocates, blocks or logs. */
    void render (juce::AudioBuffer<float>& buffer) noexcept;
    /** render, with each note-on of baseNote + k in midi selecting row k
        from the note's sample position on, as selectRowFromHost does; other
        notes and messages are ignored. Audio thread. */
    void renderWithNotes (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int baseNote) noexcept;
    /** The host (a MIDI note, automation) chose a row: its slot is selected
        by the next block rendered, if the row shows a track and no run pair
        is set (an ABX run ignores the host). The last call before that block
        wins. Audio thread. */
    void selectRowFromHost (int row) noexcept;

    //==============================================================================
    // Transport and selection. Control thread.
    /** False, changing nothing, when no track is loaded to play. */
    bool play();
    void stop();
    void returnToStart();
    void seek (juce::int64 position);
    void selectSlot (int index);
    /** Loops playback over [start, end) in samples at the host rate, kept
        within the timeline; end <= start (after that) clears it. A position
        before the region's end wraps from its end to its start with a
        crossfade; playback behind the region plays on as without one.
        Control thread. */
    void setLoop (juce::int64 start, juce::int64 end);
    void clearLoop() { setLoop (0, 0); }
    /** The region in force; not set when none. Control thread. */
    LoopRegion::Bounds getLoop() const;
    /** An ABX run's pair. While set, nothing heard tells which of the two
        X is: both are heard only up to the shorter one's end, where playback
        stops or the loop wraps; and every selection, of the slot already
        heard too, fades out and back in through silence at the same
        position (a crossfade's length each way) instead of crossfading, so
        every press sounds alike. -1 for either clears it. Control thread. */
    void setRunPair (int slotA, int slotB);
    /** Longest loaded track at the host rate; 0 with none. Control thread. */
    juce::int64 getTimelineLengthSamples() const;
    /** The lowest loaded slot, or -1 with none. Control thread. */
    int lowestLoadedSlot() const;
    /** Where Play starts now: the cue, 0 or where playback stopped, moved to
        the loop's start when it lies outside the loop. Control thread. */
    juce::int64 playStartPosition() const;

    //==============================================================================
    // Following the host's transport. While on, the host's play, stop and
    // position drive the playhead (its locates and loops too), each file's
    // time zero at the host's; the window's Play, Stop and seeks do nothing,
    // and Quillane's own loop and end of the timeline give way to the host's.
    /** Control thread. */
    void setFollowHost (bool on);
    bool isFollowingHost() const noexcept { return followHost.load(); }
    /** Where the slot's file starts on the host's timeline while following
        it: at host time `samples` (at the host rate), instead of 0. False,
        changing nothing, for an empty slot or more than an hour either way.
        A new track in the slot, or none, starts at 0 again. Control thread. */
    bool setHostOffset (int slotIndex, juce::int64 samples);
    static constexpr double longestHostOffsetSeconds = 3600.0;
    /** The host's transport for the next block: whether it rolls, and where
        the block's first sample lies on its timeline, in samples at the host
        rate. Taken by the next render while following; the last call before
        it wins. Audio thread, before render. */
    void hostTransport (bool hostPlaying, juce::int64 hostPosition) noexcept;

    //==============================================================================
    // Monitoring: what the listener hears of the output, every row alike,
    // after the gains. Control thread. A change crossfades over a switch's
    // length; the loudness read-outs stay those of the stereo tracks.
    void setMonitorMode (MonitorMix::Mode mode);
    MonitorMix::Mode getMonitorMode() const noexcept { return (MonitorMix::Mode) monitorMode.load(); }
    /** False, changing nothing, for splits MonitorMode::areValidSplits refuses. */
    bool setMonitorSplits (float lowHz, float highHz);
    /** Starts counting the modes chosen afresh, from the one in force: a
        listening test calls it as it begins, and its results file names
        every mode heard since. Control thread. */
    void markMonitorModes();
    /** The modes chosen since the mark, in MonitorMix's order. Control thread. */
    std::vector<MonitorMix::Mode> monitorModesSinceMark() const;

    //==============================================================================
    // Loading. Control thread.
    void loadFileIntoSlot (int slotIndex, const juce::File& file);
    /** The same, true when the slot took the file; otherwise the slot is as it
        was and whyNot says why, as a phrase to follow the file's name. */
    bool loadFileIntoSlot (int slotIndex, const juce::File& file, juce::String& whyNot);
    /** Loads files[i] into slotIndices[i] for every i, as many loadFileIntoSlot
        calls in that order would, with the same slots in the end, and waits
        for them: startLoading, then finishLoads. Returns why each file did
        not load, empty for those that did. For quillane-cli and the tests;
        the window never waits. */
    std::vector<juce::String> loadFilesIntoSlots (const std::vector<int>& slotIndices,
                                                  const std::vector<juce::File>& files);

    /** Why each file of a batch did not load (empty for those that did, and
        TrackDecoder's cancelledReason for a cancelled one). */
    using LoadsDone = std::function<void (const std::vector<juce::String>& reasons)>;
    /** Starts loading files[i] into slotIndices[i] and returns at once: the
        files are decoded, resampled and measured on worker threads (several
        at once) and each track goes into its slot on this thread, in
        takeFinishedLoads or finishLoads, in the order the files were given
        after every load started before. Putting a track in its slot stops
        the transport and drops the match, as it always did. A new load into
        a slot cancels the one still running there. A load drops what undo
        held, before it reads a file; in blind mode, a batch that filled a
        slot draws a new blind order when its last file is in
        (shuffleKeepingSelectedRow), so no letter tells which track is new.
        Before any host rate, it first prepares at rateWithoutHost. done is
        called here once every file of the batch is in or refused; without
        it, the refusals wait in loadRefusals. */
    void startLoading (const std::vector<int>& slotIndices, const std::vector<juce::File>& files,
                       LoadsDone done = {});
    /** Puts every load that has ended into its slot, in order, and returns
        at once. */
    void takeFinishedLoads();
    /** Waits for every load started, putting each into its slot. */
    void finishLoads();
    /** Cancels the load into the slot, if one runs or waits; the slot stays
        as it was. The workers see it within milliseconds. */
    void cancelLoad (int slotIndex);
    /** Cancels every load started. */
    void cancelAllLoads();
    bool isLoading (int slotIndex) const;
    bool isLoadingAny() const;
    /** 0..1 of a running load into the slot (0 while it waits its turn). */
    float loadProgress (int slotIndex) const;
    /** The name of the file a running load reads, empty when none. */
    juce::String loadingFileName (int slotIndex) const;
    /** Loads started from now on stop at fraction until cancelled; for a
        picture of a lane mid-load that is the same every time. */
    void holdLoadsAt (float fraction) { loadHold = fraction; }
    /** Which slots hold a track or wait for one: new files go elsewhere. */
    std::array<bool, numSlots> loadedOrLoadingFlags() const;
    /** A load the window was not waiting for that failed. */
    struct LoadRefusal
    {
        int slot = -1;
        juce::String fileName; // unescaped
        juce::String whyNot;
    };
    /** Refusals of loads started without a done call, oldest first, at most
        numSlots (the newest); the editor takes them. Control thread. */
    std::vector<LoadRefusal> loadRefusals;
    /** Called on a loading worker each time a load ends, so that the
        control thread can be told to call takeFinishedLoads. Set before
        the first load starts and never changed after. */
    std::function<void()> onLoadFinished;
    /** Empties a slot; a selection on it moves to the nearest row below
        that shows a track, else the nearest above, else to none. */
    void clearSlot (int slotIndex);
    int countLoadedSlots() const;
    /** Which slots hold a track. Control thread. */
    std::array<bool, numSlots> loadedFlags() const;

    //==============================================================================
    // Analysis. Control thread, except computeMatch (analysis thread).
    void startAnalysis (AnalysisTask task);
    MatchResult computeMatch();
    /** Stops a running job and waits until its thread has ended. */
    void stopAnalysisJob();
    /** Switches the match off: loaded slots at unity, empty ones silent, the
        ceiling and master gain at 1. Keeps the measurements and matchValid. */
    void returnToUnityGain();

    //==============================================================================
    /** Back to an empty, stopped session: no tracks, no match job, unity gain,
        blind mode off, every position at the start, no export name. Keeps
        "Play from Start". Control thread. */
    void reset();

    /** A new blind order for the loaded slots, into blindOrder: drawn from
        the system's randomness, or from seed when one is given, so that one
        seed always gives the same letters. The rows that show a track keep
        showing one (BlindOrder::redraw). Control thread. */
    void drawBlindOrder (std::optional<std::uint64_t> seed = std::nullopt);
    /** An unseeded drawBlindOrder after which the selected row stays
        selected, now with the slot the draw put behind it. Control thread. */
    void shuffleKeepingSelectedRow();

    //==============================================================================
    // Undo: one level, of the last action that removed tracks. Control thread.
    /** Empties the slots as clearSlot does, keeping the session as it was and
        what the slots held (their audio moved, never copied) for undo, in
        place of what undo held before. rows: the caller's row count, which
        undo gives back. */
    void clearSlotsUndoably (const std::vector<int>& slotIndices, int rows);
    /** reset(), kept for undo the same way. */
    void resetUndoably (int rows);
    bool canUndo() const;
    /** The session as it was before the last undoable action, its tracks back
        in their slots, and the rows the caller had then; nothing, changing
        nothing, when there is nothing to undo. Stops the transport. */
    std::optional<int> undo();
    /** Bytes of audio undo keeps alive. Control thread. */
    std::size_t undoAudioBytes() const;

    //==============================================================================
    /** Written by the control thread while holding audioLock (their contents)
        or by the analysis thread (the measurements, while no control-thread
        operation touches the slot); read by the audio thread under audioLock. */
    std::array<FileSlot, numSlots> slots;
    /** Control thread (prepare), while no block renders; read by the control
        thread. */
    double hostSampleRate = 0.0;

    // The match's state and gains: written by the control thread and by the
    // analysis thread, never at once (the control thread stops a job before it
    // writes); read by the editor and the export, and the gains by the audio
    // thread once per block. A job publishes matchActive and analysisStatus
    // after the gains, and switching the match off drops matchActive first.
    std::atomic<bool> matchValid { false };
    std::atomic<bool> matchActive { false };
    std::atomic<float> storedGainCeiling { 1.0f };
    std::atomic<int> analysisStatus { Idle };
    std::array<std::atomic<float>, numSlots> trackGains {};
    std::atomic<float> gainCeiling { 1.0f };
    std::atomic<double> matchedLufs { quillane::noValue };
    std::atomic<float> masterGain { 1.0f };

    /** Control thread only. */
    bool blindMode = false;
    /** Switches blind mode; switching it off shows the names, after which
        undo never hides them again behind the same letters. Control thread. */
    void setBlindMode (bool on);
    /** How often blind mode was switched off (setBlindMode). Control thread. */
    int blindModeEndings = 0;
    /** The last undo brought back a blind session with blind mode off, since
        the names were shown after it was put away. Control thread. */
    bool lastUndoLeftBlindOff = false;
    /** Control thread only. */
    bool playFromStart = true;
    /** Control thread only: the formats the loader and the name reader know. */
    juce::AudioFormatManager formatManager;

    /** Taken (blocking) by the control thread while it changes slot contents,
        and by prepare while it sets the audio side; only ever tried by the
        audio thread. */
    juce::CriticalSection audioLock;
    /** The rate prepare was last given and how many times it was called:
        written by prepare (any thread), read by the control thread, which
        applies them, and the audio thread. appliedRateVersion: the control
        thread, once the tracks are at preparedRate; the audio thread stays
        silent until it equals preparedRateVersion. */
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<std::uint32_t> preparedRateVersion { 0 };
    std::atomic<std::uint32_t> appliedRateVersion { 0 };
    /** Shared with the messages prepare posts to the control thread, so one
        arriving after the session is gone does nothing. The session is set
        and cleared on the control thread, where the messages run. */
    std::shared_ptr<std::atomic<Session*>> alive = std::make_shared<std::atomic<Session*>> (this);

    /** Whether the host's transport drives the playhead: written by the
        control thread (setFollowHost), read by the audio thread. */
    std::atomic<bool> followHost { false };
    /** setHostOffset's offsets by slot: written by the control thread, read
        by the audio thread once per block while following. */
    std::array<std::atomic<juce::int64>, numSlots> hostOffsets {};
    /** Whether the host gave a transport position with the last block it
        asked for (a Standalone's has none): written by the audio thread's
        caller, read by the editor. */
    std::atomic<bool> hostGivesTransport { false };

    /** The monitoring mode (a MonitorMix::Mode) and the crossover's split
        points, one atomic pair so a block never hears one old end with one
        new: written by the control thread, read by the audio thread once per
        block and by the editor. */
    std::atomic<int> monitorMode { (int) MonitorMix::Mode::stereo };
    std::atomic<MonitorMix::Splits> monitorSplits { MonitorMix::Splits {} };
    static_assert (std::atomic<MonitorMix::Splits>::is_always_lock_free);

    /** Control thread; the audio thread clears it at the end of the timeline. */
    std::atomic<bool> playing { false };
    /** Control thread (play, seek, return) and the audio thread, which stores
        its advanced value only by compare-and-exchange, so the control
        thread's store wins. Read by the editor. */
    std::atomic<juce::int64> playPosition { 0 };
    /** Control thread (stop, return) and the audio thread at the end of the
        timeline, never at once (the audio thread writes it only while playing,
        and stop clears playing first in effect). Read by the control thread. */
    std::atomic<juce::int64> stopPosition { 0 };
    /** Control thread; read by the audio thread at the end of the timeline. */
    std::atomic<juce::int64> cuePosition { 0 };
    std::atomic<bool> cueSet { false };
    /** The slot heard: audio thread only; read by the editor and tests. */
    std::atomic<int> activeSlot { -1 };
    /** The slot chosen: written by the control thread, and by the audio thread
        for a row the host chose (selectRowFromHost); the last store wins.
        Read by the audio thread, which fades to it, and the editor. */
    std::atomic<int> selectedSlot { -1 };
    /** The slot behind each row, as blindOrder has it, for the audio thread,
        which cannot read blindOrder: written by the control thread
        (publishRowSlots), read by the audio thread. */
    std::array<std::atomic<int>, numSlots> rowSlots {};
    /** rowSlots from blindOrder: after every change of blindOrder. Control thread. */
    void publishRowSlots() noexcept;
    /** A row the host chose, for the next render that holds audioLock (the
        slots' loaded flags are read under it); -1 for none. Audio thread only. */
    int hostRowPending = -1;
    /** setRunPair's pair as slotA * numSlots + slotB, -1 when none: one
        atomic, so the audio thread never reads half of a pair. Written by the
        control thread, read by the audio thread. */
    std::atomic<int> runPair { -1 };
    /** Selections made while a run pair is set, each one a dip through
        silence: counted by the control thread, read by the audio thread. */
    std::atomic<std::uint32_t> switchRequests { 0 };

    /** The crossfade's counter: audio thread, and prepare while no block
        renders. -1 when no fade runs. */
    int fadePosition = -1;
    /** Samples in a crossfade at the host rate: prepare, while no block renders. */
    int fadeLength = 1;
    /** The loop wrap's crossfade counter: audio thread, and prepare while no
        block renders. -1 when no wrap fades. */
    int wrapFadePosition = -1;
    /** A run pair's dip through silence: 0 to fadeLength fades out, to twice
        that fades in; -1 when none. Audio thread, and prepare while no block
        renders. */
    int dipPosition = -1;
    /** The last of switchRequests the audio thread acted on, and whether the
        last block played: a selection made while stopped starts at once on
        the next play, with no dip. Audio thread only. */
    std::uint32_t switchRequestsSeen = 0;
    bool playedLastBlock = false;
    /** A start's fade in, 0 to fadeLength; -1 when none. Audio thread, and
        prepare while no block renders. */
    int startFadePosition = -1;
    /** Samples left of a stop's fade out, and where it renders from (the
        end of the last block played). Audio thread, and prepare while no
        block renders. */
    int stopFadeRemaining = 0;
    juce::int64 tailPosition = 0;
    /** Each track's gain and the output gain as the last block ended, -1
        for a track not heard in it: changes of gain glide from there. Audio
        thread. */
    std::array<float, numSlots> heardTrackGains {}; // filled with -1 by the constructor
    float heardOutGain = -1.0f;
    /** The heard track's next samples when its slot changed while playing,
        and how many of them are still to fade out. Sized by prepare; written
        by the control thread under audioLock, read by the audio thread. */
    juce::AudioBuffer<float> fadeOutAudio;
    int fadeOutRemaining = 0;
    /** Set by play, under audioLock: the next block starts afresh, with its
        fade in, even when no block fell silent since the last play. */
    bool startPending = false;
    /** The kept audio fades out under a start's own fade in (play), rather
        than crossfading into the block. Under audioLock, as above. */
    bool fadeOutOverStart = false;

    /** Rows the window shows, written by the editor as its rows change and
        by a restored session; 0 leaves it to the loaded tracks. Control thread. */
    int shownRows = 0;
    /** Why an empty slot holds no track after a session was restored (for
        instance "missing: NAME"); cleared when the slot is loaded or
        cleared. Control thread. */
    std::array<juce::String, numSlots> slotNotes;

    /** Row-to-slot permutation of a blind test (row r shows slot blindOrder[r]
        while it holds ten entries). Kept here, in memory only, so that a new
        editor shows the same letters. Control thread. */
    std::vector<int> blindOrder;
    /** How many blind orders were drawn, so a window can flash for one it did
        not ask for. Control thread. */
    std::uint64_t blindOrderDraws = 0;
    /** How many of them a finished batch of loads drew: the window flashes
        for those, which come while it does other things. Control thread. */
    std::uint64_t blindOrderDrawsByLoads = 0;
    /** The name an export goes under. Control thread. */
    juce::String exportName;
    /** The listener's grades of a blind test, by slot: a slot that takes
        another track, or none, loses its grade. Control thread. */
    RatingSheet ratings;

    /** Called before the tracks, their rate or their blind order change, on
        the thread that changes them (the control thread, or the host's in
        prepare): whoever reads the slot buffers on a thread of its own (the
        plug-in's export) stops first. Set once, before any of that. */
    std::function<void()> beforeTracksChange;

    /** The running or last finished job. Control thread only; its thread is
        joined before it is replaced or dropped. */
    std::unique_ptr<AnalysisWorker> analysisWorker;

private:
    friend class AnalysisWorker;

    // What the host's set-up and tear-down also do, on whichever thread the
    // host calls them from, while no control-thread operation runs.
    void endAnalysisJob();
    void tracksWillChange();
    void setUnityGains();
    void dropMatchState();
    /** The tracks to the rate prepare was last given, as often as it
        changed meanwhile. Control thread. */
    void applyPreparedRate();
    void applyHostRate (double sampleRate);
    /** The slot's played buffer at the host rate, made from its file-rate
        audio away from the audio lock (empty when the rates are one, or the
        track is too long for the rate). Control thread. */
    juce::AudioBuffer<float> resampledForHostRate (const FileSlot& slot, double sampleRate) const;
    /** Puts made (resampledForHostRate's) in as the slot's played buffer,
        keeping the file-rate audio apart only while the rates differ. Under
        audioLock. */
    static void installHostRateBuffer (FileSlot& slot, double sampleRate, juce::AudioBuffer<float>&& made);
    /** clearSlot, moving the track into keep first when one is given. */
    void clearSlotKeeping (int slotIndex, SessionUndo* keep);
    int slotToSelectAfterClearing (int clearedSlot) const;
    /** Keeps the next fadeLength samples of the heard track, as heard, when
        its slot's audio is about to change while playing, for applyFadeOut.
        Control thread, holding audioLock (or the audio thread in render, at a
        locate of the host's). */
    void keepHeardForFadeOut (int slotIndex);
    /** The same from any position, scaled (a stop's fade under way). */
    void keepForFadeOut (int slotIndex, juce::int64 from, float scale);
    /** Crossfades from what keepHeardForFadeOut kept into the block. Audio thread. */
    void applyFadeOut (juce::AudioBuffer<float>& buffer) noexcept;
    /** A start's and a stop's fades on a rendered block. Audio thread. */
    void applyStartFade (juce::AudioBuffer<float>& buffer) noexcept;
    void applyStopFade (juce::AudioBuffer<float>& buffer) noexcept;
    /** Renders from start and returns the position after the block, wrapped
        at the loop's end. */
    juce::int64 renderSamples (juce::AudioBuffer<float>& out, juce::int64 start, int target, int& current,
                               float outGain, LoopRegion::Bounds loopBounds, juce::int64 commonEnd) noexcept;
    /** The shorter length of setRunPair's pair, or -1 when none is set or
        either slot is empty. Under audioLock (the audio thread), or the
        control thread. */
    juce::int64 commonEndLength() const noexcept;
    /** The timeline's length, on any thread that may read the slots. */
    juce::int64 longestTrackLength() const noexcept;
    /** Keeps the loop within the timeline after the tracks changed. */
    void fitLoopToTimeline();
    /** A prepared track into its slot, under audioLock; drops the match. */
    void putIntoSlot (int slotIndex, PreparedTrack&& track, const juce::File& file, juce::int64 fileSize,
                      juce::int64 fileModifiedMs);
    /** The analysis thread's result, published through the atomics. */
    void publishMatch (const MatchResult& result);

    struct LoadBatch
    {
        std::vector<juce::String> reasons;
        std::vector<int> slots;
        std::vector<juce::String> fileNames;
        size_t unfinished = 0;
        bool filled = false;
        LoadsDone done;
    };
    void takeLoad (const BackgroundLoader::LoadPtr& load);
    void finishBatch (std::uint64_t batch);
    void announceCancel();
    /** Started batches by number. Control thread. */
    std::map<std::uint64_t, LoadBatch> loadBatches;
    std::uint64_t nextLoadBatch = 1;
    float loadHold = 2.0f;
    /** The load running or waiting for each slot. Control thread. */
    std::array<BackgroundLoader::LoadPtr, numSlots> loadsBySlot;
    /** Destroyed first: its workers read formatManager. */
    std::unique_ptr<BackgroundLoader> loader;

    /** The last undoable action, or null. Control thread, and prepare,
        which drops it when the rate changes. */
    std::unique_ptr<SessionUndo> undoRecord;

    /** hostTransport's latest call, for the next render. Audio thread only. */
    struct HostTransport
    {
        bool pending = false;
        bool playing = false;
        juce::int64 position = 0;
    };
    HostTransport hostPending;
    /** Puts the host's transport into playing and playPosition. Audio thread,
        holding audioLock. */
    void applyHostTransport() noexcept;
    /** render's own: the transport and the tracks, before monitoring. */
    void renderTracks (juce::AudioBuffer<float>& buffer) noexcept;
    /** Audio thread, and prepare while no block renders. */
    MonitorMix monitor;
    /** A bit per mode chosen since markMonitorModes. Control thread. */
    std::uint32_t monitorModesMarked = 1u << (int) MonitorMix::Mode::stereo;

    const ThreadContract controlThread;
    LoopRegion loop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Session)
};
