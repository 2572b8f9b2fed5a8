#pragma once

#include "audiofile/TrackLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

/** Prepares tracks for slots on worker threads (at most one per core, each
    load as TrackLoader::prepare makes it) and hands them back in the order
    they were asked for: a load that finishes early waits for the ones asked
    for before it, so taking them one by one leaves the slots as one load
    after another would. Knows nothing of slots beyond their numbers: the
    control thread takes each finished load and puts it where it belongs.

    Threads: start, cancel, take and the queries belong to the control
    thread (the one that made the loader); the workers touch only the queue,
    under its mutex, and each load's atomics. onFinished is called on a
    worker thread.
*/
class BackgroundLoader
{
public:
    /** One load asked for. Its atomics are written by the worker that runs
        it and read by the control thread (the editor draws progress). */
    struct Load
    {
        int slot = -1;
        juce::File file;
        juce::int64 fileSize = 0, fileModifiedMs = 0; // when it was asked for
        double hostRate = 0.0;
        std::uint64_t batch = 0;
        size_t indexInBatch = 0;

        /** 0..1 of the work done: written by the worker, read by the editor. */
        std::atomic<float> progress { 0.0f };
        /** Set by the control thread (or the host's set-up); the worker polls
            it inside decoding, resampling and measuring. */
        std::atomic<bool> cancelled { false };
        /** Progress the load stops at until it is cancelled (past 1: none),
            so a picture of a lane mid-load is the same every time. Set
            before the load is queued. */
        float holdAt = 2.0f;
        /** Another load of the same file took this one's place in its batch
            (at a new host rate). Control thread only. */
        bool superseded = false;

        // Guarded by the loader's mutex.
        bool started = false, finished = false;
        std::optional<PreparedTrack> track;
        juce::String whyNot;
    };
    using LoadPtr = std::shared_ptr<Load>;

    /** formatManager is read by the workers: it must outlive the loader and
        stay unchanged. onFinished (may be empty) is called on a worker thread
        after each load ends, so the control thread can be told to take it. */
    BackgroundLoader (juce::AudioFormatManager& formatManager, std::function<void()> onFinished);
    /** Cancels every load and joins the workers: they poll often, so this
        takes milliseconds. */
    ~BackgroundLoader();

    /** Queues a load of file into slot after every load already queued. */
    LoadPtr start (int slot, const juce::File& file, double hostRate, std::uint64_t batch, size_t indexInBatch,
                   float holdAt = 2.0f);
    /** Any thread: the workers see it within a piece of their work. The
        load is still handed back, cancelled, in its turn. */
    static void cancel (Load& load) noexcept { load.cancelled = true; }
    /** Cancels every load queued; any thread. */
    void cancelAll();

    /** The next load in order once it has ended (finished or cancelled), or
        nothing when it has not. Never waits long: a cancelled load that is
        still running holds back the ones behind it for a piece of work. */
    LoadPtr takeNext();
    /** The next load in order, waiting until it ends; nothing when none is
        queued. A load no worker has started is run here. */
    LoadPtr waitForNext();
    bool hasQueued() const;

    /** How many workers this loader runs at most. */
    const int maxWorkers;

private:
    void workerLoop();
    /** The first load no one has started, when a worker may start it: fewer
        loads are running or waiting to be taken than there are workers, so
        finished tracks never pile up in memory. Mutex held. */
    LoadPtr claimNext();
    void run (Load& load);

    juce::AudioFormatManager& formatManager;
    const std::function<void()> onFinished;

    mutable std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex.
    std::deque<LoadPtr> queue;
    int running = 0;
    bool quitting = false;

    /** Started when the first load is queued; control thread. */
    std::vector<std::thread> workers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundLoader)
};
