// quillane_load_tracks [--one-by-one | --background | --restore | --export DIR] FILE...:
// loads the files into the slots of a session at 48 kHz, as several files
// waited for at once do (or one loadFileIntoSlot after another), and exits.
// scripts/benchmarks.sh times it and takes its peak memory as whole processes.
// --background loads them as the window does: the loads start and this
// (control) thread takes each finished track when a worker says one ended,
// as the plug-in's posted call does; --restore does the same for a saved
// session naming the files, from its document to every track in. Both print,
// after the bytes held, the longest time this thread was busy at once (ms)
// and the time to the last track in (s), tab-separated. --export DIR loads
// them waited for, then exports them into DIR as the window does: this thread
// makes the plan, starts the job and polls it at the window's 30 Hz until it
// collects the result; it prints the longest of those calls (ms) and the time
// from the start to the result collected (s) in the same places.
#include "engine/Session.h"
#include "engine/SessionRecall.h"
#include "export/ExportJob.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** Starts the loads with start(), then takes finished ones whenever a worker
    says one ended, until done() holds. Returns the longest of those calls. */
double loadInBackground (Session& session, const std::function<void()>& start, const std::function<bool()>& done)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool signalled = false;
    session.onLoadFinished = [&] {
        {
            const std::lock_guard lock (mutex);
            signalled = true;
        }
        ended.notify_one();
    };
    auto began = Clock::now();
    start();
    auto longest = msSince (began);
    while (! done())
    {
        {
            std::unique_lock lock (mutex);
            ended.wait (lock, [&] { return signalled; });
            signalled = false;
        }
        began = Clock::now();
        session.takeFinishedLoads();
        longest = std::max (longest, msSince (began));
    }
    return longest;
}

/** Exports every loaded track into folder as the window's export panel does;
    the longest call this thread made, in ms, or a negative value when the
    export did not write every track. */
double exportAsTheWindowDoes (Session& session, const juce::File& folder)
{
    ExportJob job;
    auto began = Clock::now();
    auto plan = ExportWriter::makePlan (session, {}, "Bench");
    const auto tracks = plan.entries.size();
    if (plan.refusal.isNotEmpty() || ! job.start (std::move (plan), folder))
        return -1.0;
    auto longest = msSince (began);
    for (;;)
    {
        // The window's timer, whose other work (painting) is not the export's.
        std::this_thread::sleep_for (std::chrono::milliseconds (33));
        began = Clock::now();
        [[maybe_unused]] const auto progress = job.progress();
        const auto active = job.isActive();
        const auto result = active ? job.collect() : std::nullopt;
        longest = std::max (longest, msSince (began));
        if (! active)
            return -1.0;
        if (result)
            return result->failed.empty() && result->written.size() == tracks ? longest : -1.0;
    }
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    bool oneByOne = false, background = false, restore = false;
    juce::File exportFolder;
    std::vector<int> slots;
    std::vector<juce::File> files;
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        if (arg == "--one-by-one")
            oneByOne = true;
        else if (arg == "--background")
            background = true;
        else if (arg == "--restore")
            restore = true;
        else if (arg == "--export" && i + 1 < argc)
            exportFolder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[++i]));
        else
        {
            slots.push_back ((int) files.size());
            files.push_back (juce::File::getCurrentWorkingDirectory().getChildFile (arg));
        }
    }
    if (files.empty() || files.size() > (size_t) Session::numSlots)
    {
        std::cerr << "usage: quillane_load_tracks [--one-by-one | --background | --restore | --export DIR] FILE... (at most ten)\n";
        return 2;
    }

    Session session;
    session.prepare (48000.0);
    std::vector<juce::String> reasons;
    double longestBlockMs = 0.0;
    const auto began = Clock::now();
    if (background)
    {
        bool done = false;
        longestBlockMs = loadInBackground (
            session,
            [&] {
                session.startLoading (slots, files, [&] (const std::vector<juce::String>& r) {
                    reasons = r;
                    done = true;
                });
            },
            [&] { return done; });
    }
    else if (restore)
    {
        // The document a host keeps, naming every file as it is now.
        SessionState saved;
        for (size_t i = 0; i < files.size(); ++i)
            saved.slots[i] = SessionState::SlotFile { files[i].getFullPathName(), files[i].getSize(),
                                                      files[i].getLastModificationTime().toMilliseconds(), 0.0, 1.0f };
        const auto document = saved.toXmlText();
        bool done = false;
        juce::String notice;
        longestBlockMs = loadInBackground (
            session,
            [&] {
                const auto state = SessionState::fromBytes (document.toRawUTF8(), document.getNumBytesAsUTF8());
                if (state)
                    SessionRecall::startRestore (session, *state, [&] (const juce::String& line) {
                        notice = line;
                        done = true;
                    });
            },
            [&] { return done; });
        if (notice.isNotEmpty())
            std::cerr << notice << "\n";
        reasons.assign (files.size(), notice);
    }
    else if (oneByOne)
    {
        for (size_t i = 0; i < files.size(); ++i)
        {
            juce::String whyNot;
            session.loadFileIntoSlot (slots[i], files[i], whyNot);
            reasons.push_back (whyNot);
        }
    }
    else
    {
        reasons = session.loadFilesIntoSlots (slots, files);
    }

    int status = 0;
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (reasons[i].isNotEmpty())
        {
            std::cerr << files[i].getFullPathName() << ": " << reasons[i] << "\n";
            status = 1;
        }
    }
    // What was held, as 32-bit floats: the played buffer of every track, and
    // its file-rate audio where that is a second buffer (the rates differ).
    juce::int64 bytes = 0;
    for (const auto& slot : session.slots)
        bytes += (juce::int64) sizeof (float)
                 * ((juce::int64) slot.sourceBuffer.getNumChannels() * slot.sourceBuffer.getNumSamples()
                    + (juce::int64) slot.buffer.getNumChannels() * slot.buffer.getNumSamples());
    std::cout << bytes;
    if (exportFolder != juce::File() && status == 0)
    {
        const auto exportBegan = Clock::now();
        longestBlockMs = exportAsTheWindowDoes (session, exportFolder);
        if (longestBlockMs < 0.0)
        {
            std::cerr << "the export did not write every track into " << exportFolder.getFullPathName() << "\n";
            status = 1;
        }
        std::cout << "\t" << longestBlockMs << "\t" << msSince (exportBegan) / 1000.0;
    }
    else if (background || restore)
        std::cout << "\t" << longestBlockMs << "\t" << msSince (began) / 1000.0;
    std::cout << "\n";
    return status;
}
