#include "engine/ResultsWriter.h"

#include "blind/RowMapping.h"
#include "update/UpdateCheck.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

ResultsLog::Context ResultsWriter::contextOf (const Session& session, const std::vector<Lettered>& tracks,
                                              std::vector<juce::File>& files)
{
    ResultsLog::Context context;
    context.date = juce::Time::getCurrentTime();
    context.version = UpdateCheck::installedVersion();
    context.sampleRate = session.hostSampleRate;
    const auto master = (double) session.masterGain.load();
    files.clear();
    for (const auto& [letter, slotIndex] : tracks)
    {
        if (slotIndex < 0 || slotIndex >= Session::numSlots || ! session.slots[(size_t) slotIndex].loaded)
            continue;
        const auto& slot = session.slots[(size_t) slotIndex];
        ResultsLog::Track track;
        track.letter = letter;
        track.name = slot.fileName;
        track.sha256 = slot.sourceSha256;
        track.bytes = std::max<juce::int64> (0, slot.sourceFileSize);
        const auto& audio = slot.fileRateAudio();
        const auto rate = slot.sourceSampleRate > 0.0 ? slot.sourceSampleRate : session.hostSampleRate;
        track.seconds = rate > 0.0 ? (double) audio.getNumSamples() / rate : 0.0;
        track.lufs = slot.lufs.load();
        // The gain heard: the track's match gain and the level, 0 dB without the match.
        const auto gain = (double) session.trackGains[(size_t) slotIndex].load() * master;
        track.matchGainDb = gain > 0.0 ? 20.0 * std::log10 (gain) : -200.0;
        context.tracks.push_back (track);
        files.push_back (slot.sourceFile);
    }
    context.matchOn = session.matchActive.load();
    if (context.matchOn)
        for (const auto& track : context.tracks)
            if (track.lufs > quillane::noValue && track.matchGainDb > -200.0)
            {
                // Every matched track is heard at this loudness.
                context.targetLufs = track.lufs + track.matchGainDb;
                break;
            }
    if (const auto loop = session.getLoop(); loop.isSet() && session.hostSampleRate > 0.0)
        context.loop = std::make_pair ((double) loop.start / session.hostSampleRate,
                                       (double) loop.end / session.hostSampleRate);
    context.monitoring = session.monitorModesSinceMark();
    context.splits = session.monitorSplits.load();
    return context;
}

ResultsLog::Context ResultsWriter::contextOf (const Session& session, std::vector<juce::File>& files)
{
    std::vector<Lettered> tracks;
    for (int row = 0; row < Session::numSlots; ++row)
        tracks.emplace_back ((char) ('A' + row), RowMapping::slotForRow (session.blindOrder, row));
    return contextOf (session, tracks, files);
}

juce::String ResultsWriter::fileNameFor (const juce::String& title, juce::Time ended)
{
    return title + " " + ended.formatted ("%Y-%m-%d %H-%M-%S") + ".txt";
}

ResultsWriter::ResultsWriter (ResultsLog::Context contextToWrite, std::vector<juce::File> filesToHash,
                              MakeText textMaker, juce::File destination, juce::String nameOfFile)
    : juce::Thread ("QEL Results"), context (std::move (contextToWrite)), files (std::move (filesToHash)),
      makeText (std::move (textMaker)), folder (std::move (destination)), fileName (std::move (nameOfFile))
{
    startThread();
}

ResultsWriter::~ResultsWriter()
{
    // A finished test's log is written even when the plug-in closes: the
    // hashing takes seconds at most, and the result cannot be had again.
    waitForThreadToExit (-1);
}

juce::File ResultsWriter::getWritten() const
{
    jassert (isFinished());
    return written;
}

juce::String ResultsWriter::getWhyNot() const
{
    jassert (isFinished());
    return whyNot;
}

void ResultsWriter::finish (const juce::File& file, const juce::String& reason)
{
    written = file;
    whyNot = reason;
    finished = true;
}

void ResultsWriter::run()
{
    // The log's hashes are of the bytes heard, taken at load; the files as
    // they are now are only compared with them.
    using Disk = ResultsLog::Track::Disk;
    for (size_t i = 0; i < context.tracks.size() && i < files.size(); ++i)
    {
        auto& track = context.tracks[i];
        const auto onDisk = ResultsLog::sha256OfFile (files[i]);
        track.onDisk = onDisk.isEmpty() ? Disk::unreadable : onDisk == track.sha256 ? Disk::same : Disk::changed;
    }
    const auto text = makeText (context);

    if (! folder.isDirectory() && ! folder.createDirectory())
        return finish ({}, "the folder " + folder.getFullPathName() + " cannot be made");
    const auto target = folder.getChildFile (fileName);
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (text.data(), text.size()))
            return finish ({}, target.getFileName() + " cannot be written: " + out.getStatus().getErrorMessage());
        out.flush();
        if (out.getStatus().failed())
            return finish ({}, target.getFileName() + " cannot be written: " + out.getStatus().getErrorMessage());
    }
    const auto placed = placeWithoutReplacing (temporary.getFile(), target);
    // Before the owner hears of it: the folder then holds the log alone.
    temporary.deleteTemporaryFile();
    if (placed == juce::File())
        return finish ({}, target.getFileName() + " cannot be put in place");
    finish (placed, {});
}

juce::File ResultsWriter::placeWithoutReplacing (const juce::File& whole, const juce::File& wanted)
{
    namespace fs = std::filesystem;
    const auto pathOf = [] (const juce::File& f) { return fs::u8path (f.getFullPathName().toStdString()); };
    // Two logs may end in the same second, in two instances or two
    // processes, and both pick the same free name: a hard link takes a name
    // only while it is free, so the slower one takes the next. Where the
    // file system has no hard links, an empty file created exclusively holds
    // the name, and the log is renamed over it.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto target = wanted.exists() ? wanted.getNonexistentSibling (false) : wanted;
        std::error_code error;
        fs::create_hard_link (pathOf (whole), pathOf (target), error);
        if (! error)
            return target;
        if (target.exists())
            continue;
        if (auto* held = std::fopen (target.getFullPathName().toRawUTF8(), "wx"))
        {
            std::fclose (held);
            fs::rename (pathOf (whole), pathOf (target), error);
            if (! error)
                return target;
            target.deleteFile();
            return {};
        }
        if (! target.exists())
            return {};
    }
    return {};
}
