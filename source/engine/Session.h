#pragma once

#include "analysis/LoudnessMatch.h"
#include "base/Constants.h"
#include "audiofile/TrackLoader.h"
#include "engine/AnalysisWorker.h"
#include "engine/FileSlot.h"
#include "engine/LoopRegion.h"
#include "listening/RatingSheet.h"
#include "base/ThreadContract.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cstdint>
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
*/
class Session
{
public:
    static constexpr int numSlots = quillane::numRows;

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
    /** The host's rate, while no block renders: tracks are resampled to a new
        rate. Control thread. */
    void prepare (double sampleRate);
    /** Renders the next block of the selected track into buffer. Audio thread:
        never allocates, blocks or logs. */
    void render (juce::AudioBuffer<float>& buffer) noexcept;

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
    /** Longest loaded track at the host rate; 0 with none. Control thread. */
    juce::int64 getTimelineLengthSamples() const;
    /** The lowest loaded slot, or -1 with none. Control thread. */
    int lowestLoadedSlot() const;

    //==============================================================================
    // Loading. Control thread.
    void loadFileIntoSlot (int slotIndex, const juce::File& file);
    /** The same, true when the slot took the file; otherwise the slot is as it
        was and whyNot says why, as a phrase to follow the file's name. */
    bool loadFileIntoSlot (int slotIndex, const juce::File& file, juce::String& whyNot);
    /** Loads files[i] into slotIndices[i] for every i, as many loadFileIntoSlot
        calls in that order would, with the same slots in the end: several
        files are decoded, resampled and measured at once on spare cores
        (worker threads that touch no slot), and each track goes into its slot
        here, on the calling thread, in order. Returns why each file did not
        load, empty for those that did. A load drops what undo held, before
        it reads a file; in blind mode, one that filled a slot draws a new
        blind order (shuffleKeepingSelectedRow), so no letter tells which
        track is new. */
    std::vector<juce::String> loadFilesIntoSlots (const std::vector<int>& slotIndices,
                                                  const std::vector<juce::File>& files);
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
    /** Control thread only. */
    bool playFromStart = true;
    /** Control thread only: the formats the loader and the name reader know. */
    juce::AudioFormatManager formatManager;

    /** Taken (blocking) by the control thread while it changes slot contents;
        only ever tried by the audio thread. */
    juce::CriticalSection audioLock;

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
    /** The slot chosen: control thread; read by the audio thread, which fades
        to it. */
    std::atomic<int> selectedSlot { -1 };

    /** The crossfade's counter: audio thread, and prepare while no block
        renders. -1 when no fade runs. */
    int fadePosition = -1;
    /** Samples in a crossfade at the host rate: prepare, while no block renders. */
    int fadeLength = 1;
    /** The loop wrap's crossfade counter: audio thread, and prepare while no
        block renders. -1 when no wrap fades. */
    int wrapFadePosition = -1;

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
    /** The name an export goes under. Control thread. */
    juce::String exportName;
    /** The listener's grades of a blind test, by slot: a slot that takes
        another track, or none, loses its grade. Control thread. */
    RatingSheet ratings;

    /** The running or last finished job. Control thread only; its thread is
        joined before it is replaced or dropped. */
    std::unique_ptr<AnalysisWorker> analysisWorker;

private:
    friend class AnalysisWorker;

    // What the host's set-up and tear-down also do, on whichever thread the
    // host calls them from, while no control-thread operation runs.
    void endAnalysisJob();
    void setUnityGains();
    void dropMatchState();
    void resampleSlotToHostRate (FileSlot& slot);
    /** clearSlot, moving the track into keep first when one is given. */
    void clearSlotKeeping (int slotIndex, SessionUndo* keep);
    int slotToSelectAfterClearing (int clearedSlot) const;
    /** Renders from start and returns the position after the block, wrapped
        at the loop's end. */
    juce::int64 renderSamples (juce::AudioBuffer<float>& out, juce::int64 start, int target, int& current,
                               float outGain, LoopRegion::Bounds loopBounds) noexcept;
    /** The timeline's length, on any thread that may read the slots. */
    juce::int64 longestTrackLength() const noexcept;
    /** Keeps the loop within the timeline after the tracks changed. */
    void fitLoopToTimeline();
    /** A prepared track into its slot, under audioLock; drops the match. */
    void putIntoSlot (int slotIndex, PreparedTrack&& track, const juce::File& file, juce::int64 fileSize,
                      juce::int64 fileModifiedMs);
    /** The analysis thread's result, published through the atomics. */
    void publishMatch (const MatchResult& result);

    /** The last undoable action, or null. Control thread, and prepare,
        which drops it when the rate changes. */
    std::unique_ptr<SessionUndo> undoRecord;

    const ThreadContract controlThread;
    LoopRegion loop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Session)
};
