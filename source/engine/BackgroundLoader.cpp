/*
 * Prepares tracks on worker threads and hands them back in the order they were queued. A load goes
 * to the back of the queue, a worker claims it and prepares it with the lock released, and
 * takeNext or waitForNext removes it once it is at the front. The queue, the started and finished
 * flags and the running count change under the mutex, while cancelled and progress are atomics
 * used without it. A failed or cancelled load still comes back in its turn.
 */
#include "engine/BackgroundLoader.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

// hardware_concurrency may return 0 when the number is unknown, hence at least one worker.
BackgroundLoader::BackgroundLoader (juce::AudioFormatManager& manager, std::function<void()> whenFinished)
    : maxWorkers ((int) std::max (1u, std::thread::hardware_concurrency())),
      formatManager (manager),
      onFinished (std::move (whenFinished))
{
}

BackgroundLoader::~BackgroundLoader()
{
    // Cancelling comes first so that a load in progress gives up at its next progress report;
    // otherwise join would wait for it to be prepared in full, or forever for one parked at
    // holdAt.
    cancelAll();
    {
        const std::lock_guard lock (mutex);
        quitting = true;
    }
    changed.notify_all();
    for (auto& worker : workers)
        worker.join();
}

BackgroundLoader::LoadPtr BackgroundLoader::start (int slot, const juce::File& file, double hostRate,
                                                   std::uint64_t batch, size_t indexInBatch, float holdAt)
{
    auto load = std::make_shared<Load>();
    load->slot = slot;
    load->file = file;
    // Taken before reading: a file that changes while it is read then counts
    // as changed when a saved session is restored, never as the same.
    load->fileSize = file.getSize();
    load->fileModifiedMs = file.getLastModificationTime().toMilliseconds();
    load->hostRate = hostRate;
    load->batch = batch;
    load->indexInBatch = indexInBatch;
    load->holdAt = holdAt;
    {
        const std::lock_guard lock (mutex);
        queue.push_back (load);
    }
    // The first call starts all the workers; later calls only make up for threads that could not
    // be had before.
    while ((int) workers.size() < maxWorkers)
    {
        try
        {
            workers.emplace_back ([this] { workerLoop(); });
        }
        catch (const std::system_error&)
        {
            break; // no thread to be had: waitForNext runs what the workers would have
        }
    }
    changed.notify_all();
    return load;
}

void BackgroundLoader::cancelAll()
{
    {
        const std::lock_guard lock (mutex);
        // Cancelled loads stay in the queue, so the caller still gets each of them back.
        for (auto& load : queue)
            cancel (*load);
    }
    changed.notify_all();
}

bool BackgroundLoader::hasQueued() const
{
    const std::lock_guard lock (mutex);
    return ! queue.empty();
}

BackgroundLoader::LoadPtr BackgroundLoader::takeNext()
{
    const std::lock_guard lock (mutex);
    if (queue.empty())
        return nullptr;
    // Only the front is looked at: a later load that is already finished waits until those before
    // it are taken.
    auto& front = queue.front();
    // No worker claims a load cancelled before it started, so nobody else would mark it finished.
    if (! front->started && front->cancelled.load())
        front->finished = true;
    if (! front->finished)
        return nullptr;
    auto load = std::move (front);
    queue.pop_front();
    changed.notify_all(); // room for a worker to start another
    return load;
}

BackgroundLoader::LoadPtr BackgroundLoader::waitForNext()
{
    std::unique_lock lock (mutex);
    if (queue.empty())
        return nullptr;
    // A copy of the pointer, which keeps the load alive while the lock is released.
    auto front = queue.front();
    if (! front->started && ! front->cancelled.load())
    {
        // No worker took it (none could be had, or none has woken yet).
        front->started = true;
        // Counted here because run takes one off again at its end, whichever thread calls it.
        ++running;
        lock.unlock();
        run (*front);
        lock.lock();
    }
    changed.wait (lock, [&] { return front->finished || (! front->started && front->cancelled.load()); });
    front->finished = true;
    queue.pop_front();
    changed.notify_all();
    return front;
}

BackgroundLoader::LoadPtr BackgroundLoader::claimNext()
{
    int waiting = 0;
    for (auto& load : queue)
    {
        if (load->finished)
            ++waiting;
        else if (! load->started)
        {
            if (load->cancelled.load())
                continue; // handed back as it is, in its turn
            // Finished tracks not yet taken count against the limit too, which bounds how many are
            // held in memory: with 4 workers, 2 running and 2 waiting, nothing new starts.
            if (running + waiting >= maxWorkers)
                return nullptr;
            load->started = true;
            ++running;
            return load;
        }
    }
    return nullptr;
}

void BackgroundLoader::workerLoop()
{
    std::unique_lock lock (mutex);
    for (;;)
    {
        LoadPtr load;
        // The claim is made inside the condition, under the lock, so two workers cannot get the
        // same load. Testing quitting first keeps a worker that is leaving from claiming one.
        changed.wait (lock, [&] { return quitting || (load = claimNext()) != nullptr; });
        if (quitting)
        {
            if (load != nullptr)
            {
                load->finished = true;
                --running;
            }
            return;
        }
        lock.unlock();
        run (*load);
        // Let go before locking again: if this is the last share, the track is freed without
        // holding up the other threads.
        load.reset();
        lock.lock();
    }
}

void BackgroundLoader::run (Load& load)
{
    std::optional<PreparedTrack> track;
    juce::String whyNot;
    const auto keepGoing = [&load] (double done) {
        // A load that reaches holdAt is parked here, its progress standing at that value, until it
        // is cancelled; it never completes.
        if ((float) done >= load.holdAt)
        {
            load.progress = load.holdAt;
            while (! load.cancelled.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            return false;
        }
        // Only ever forward: the channels of a resampling report apart.
        auto shown = load.progress.load();
        const auto now = (float) done;
        // A failed exchange reloads shown, so the loop ends as soon as another thread has stored a
        // value at least as high: 0.3 arriving after 0.4 changes nothing.
        while (now > shown && ! load.progress.compare_exchange_weak (shown, now))
        {
        }
        return ! load.cancelled.load();
    };
    if (! load.cancelled.load())
    {
        try
        {
            track = TrackLoader::prepare (formatManager, load.file, load.hostRate, whyNot, keepGoing);
        }
        catch (const std::bad_alloc&)
        {
            whyNot = "cannot be loaded: not enough memory";
            track.reset();
        }
        catch (...)
        {
            whyNot = "cannot be loaded";
            track.reset();
        }
    }
    // A cancelled track is freed here, on this thread, not on the one that takes it.
    if (load.cancelled.load())
    {
        track.reset();
        whyNot = TrackDecoder::cancelledReason;
    }
    {
        // The result is stored under the same lock as finished, so whoever sees the flag finds the
        // track and the reason complete.
        const std::lock_guard lock (mutex);
        load.track = std::move (track);
        load.whyNot = whyNot;
        load.finished = true;
        --running;
    }
    changed.notify_all();
    // Called without the lock, on the thread that ran the load: a worker, or the caller of
    // waitForNext. A load cancelled before it started does not get here.
    if (onFinished)
        onFinished();
}
