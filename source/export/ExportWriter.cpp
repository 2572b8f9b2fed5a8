/*
 * Turns the loaded tracks of a session into a set of WAV files of equal length, named by row
 * letter. makePlan copies the settings out of the session and keeps pointers to the audio; write
 * then works from the plan without the session, so it can run on another thread. Each file is
 * created through the record as a temporary, rendered block by block and then published. A failure
 * ends the loop, and the record removes what the set had made so far.
 */
#include "export/ExportWriter.h"

#include "engine/Session.h"
#include "blind/RowMapping.h"
#include "audiofile/TrackDecoder.h"
#include "export/ExclusiveFile.h"
#include "export/ExportRecord.h"
#include "export/StoredNameWav.h"
#include "base/DisplayText.h"

namespace
{
// File names are limited to 255 bytes on disk; a letter, a number in brackets
// and ".wav" must still fit after the name and its "_".
constexpr size_t maxNameFieldBytes = 255 - 16;

juce::StringArray loadedNames (const Session& session)
{
    juce::StringArray names;
    for (const auto& slot : session.slots)
        if (slot.loaded)
            names.add (slot.fileName);
    return names;
}
} // namespace

ExportWriter::Plan ExportWriter::makePlan (const Session& session, const std::vector<int>& trackOrder,
                                           const juce::String& nameText)
{
    Plan plan;
    // A plan without entries makes write return an empty result: nothing written and nothing
    // failed.
    if (session.countLoadedSlots() == 0)
        return plan;

    const auto prefix = makePrefix (nameText);
    plan.length = session.getTimelineLengthSamples();
    plan.channels = exportChannelCount (session);
    plan.nameSpace = storedNameSpace (loadedNames (session));
    plan.sampleRate = session.hostSampleRate;
    plan.refusal = sizeRefusal (plan.channels, plan.length, plan.sampleRate, plan.nameSpace);

    for (int row = 0; row < Session::numSlots; ++row)
    {
        const auto slotIndex = RowMapping::slotForRow (trackOrder, row);
        if (slotIndex < 0 || slotIndex >= Session::numSlots)
            continue;
        const auto& slot = session.slots[(size_t) slotIndex];
        // A skipped row leaves its letter unused: with only rows 0 and 2 loaded, the files are A
        // and C.
        if (! slot.loaded)
            continue;
        // The gain is taken now: a match changed while the files are written
        // must not change a file halfway.
        plan.entries.push_back ({ prefix + juce::String::charToString ((juce::juce_wchar) ('A' + row)), &slot.buffer,
                                  exportGain (session, slotIndex), slot.fileName });
    }
    return plan;
}

ExportWriter::Result ExportWriter::writeFiles (Session& session, const std::vector<int>& trackOrder,
                                               const juce::String& nameText, const juce::File& folder,
                                               ExportRecord* record)
{
    return write (makePlan (session, trackOrder, nameText), folder, record);
}

ExportWriter::Result ExportWriter::write (const Plan& plan, const juce::File& folder, ExportRecord* record,
                                          Progress* progress)
{
    Result result;
    if (plan.entries.empty())
        return result;

    // Used when the caller passes no record. Its destruction deletes nothing on disk, so a
    // finished set stays.
    ExportRecord ownRecord;
    auto& made = record != nullptr ? *record : ownRecord;

    if (plan.refusal.isNotEmpty())
    {
        result.failed.push_back (folder);
        result.failureReasons.push_back (plan.refusal);
        return result;
    }

    if (! folder.isDirectory())
        made.createFolder (folder);

    // Letters go in letter order, each file the same length: neither the
    // order nor the pace of the writing tells which track is behind a letter.
    for (const auto& entry : plan.entries)
    {
        // Each continue below follows a call to fail and leads here, so one failure ends the set.
        // Leaving the iteration also destroys temporary, which closes its descriptor before
        // removeAll deletes the file.
        if (! result.failed.empty())
            break;
        // Adds to both lists together, since failureReasons is matched to failed by index.
        const auto fail = [&] (const juce::String& whyNot) {
            result.failed.push_back (folder.getChildFile (entry.base + ".wav"));
            result.failureReasons.push_back (whyNot);
        };
        juce::String whyNot;
        // Written under a temporary name: until it is complete, no file of
        // this name exists to be mistaken for a whole one.
        auto temporary = made.createTemporary (folder, whyNot);
        if (temporary == nullptr)
        {
            fail (whyNot);
            continue;
        }

        // Rendered block by block: a whole-length buffer per export would be
        // one more copy of the longest track in memory.
        const auto render = [&entry, progress] (juce::AudioBuffer<float>& block, juce::int64 start) {
            renderBlock (*entry.audio, entry.gain, start, block);
            if (progress != nullptr)
                progress->framesWritten += block.getNumSamples();
        };
        const auto outcome = StoredNameWav::writeReservedWav (render, plan.channels, plan.length, plan.sampleRate,
                                                              *temporary, entry.originalName, plan.nameSpace,
                                                              progress != nullptr ? &progress->stop : nullptr);
        if (! outcome.ok)
        {
            fail (outcome.whyNot);
            continue;
        }
        // The name may come back numbered, so the returned file goes into written, not the name
        // asked for.
        const auto published = made.publish (*temporary, folder, entry.base, ".wav", whyNot);
        if (! published)
        {
            fail (whyNot);
            continue;
        }
        result.written.push_back (*published);
        result.clippedSamples.push_back (outcome.clippedSamples);
    }

    // A set is whole or absent.
    if (! result.failed.empty())
    {
        // Files already published in this run go too, so the lists of written files and clipped
        // samples are emptied with them.
        made.removeAll();
        result.written.clear();
        result.clippedSamples.clear();
    }
    return result;
}

ExportWriter::Result ExportWriter::writeFiles (Session& session, const juce::File& folder)
{
    return writeFiles (session, session.blindOrder, session.exportName, folder);
}

juce::int64 ExportWriter::storedNameSpace (const juce::StringArray& names)
{
    juce::int64 longest = 0;
    for (const auto& name : names)
        longest = std::max (longest, StoredNameWav::chunkBytes (name));
    return longest + StoredNameWav::junkHeaderBytes;
}

juce::String ExportWriter::sizeRefusal (int channels, juce::int64 length, double sampleRate, juce::int64 storedNameBytes)
{
    const auto bytes = StoredNameWav::fileBytes (channels, length, sampleRate, storedNameBytes);
    if (bytes <= StoredNameWav::maxFileBytes)
        return {};
    return "cannot be written: too large for a WAV file (each file would take "
           + juce::File::descriptionOfSizeInBytes (bytes) + "; the most is 4 GB)";
}

juce::String ExportWriter::sizeRefusalBeforeLoading (juce::AudioFormatManager& formatManager,
                                                     const std::vector<juce::File>& files, double sampleRate)
{
    juce::int64 length = 0;
    int channels = 1;
    juce::StringArray names;
    for (const auto& file : files)
    {
        juce::String ignored;
        const auto reader = TrackDecoder::openTrackReader (formatManager, file, ignored);
        if (reader == nullptr)
            continue; // loading names what is wrong with it
        const auto sourceLength = reader->lengthInSamples;
        // Rates less than 1 Hz apart count as equal: 44100.5 against 44100 keeps the source
        // length, while 48000 against 44100 uses the resampled one.
        length = std::max (length, std::abs (reader->sampleRate - sampleRate) < 1.0
                                       ? sourceLength
                                       : TrackDecoder::resampledLength (sourceLength, reader->sampleRate, sampleRate));
        // A file with six channels counts as two here.
        channels = std::max (channels, std::min ((int) reader->numChannels, 2));
        names.add (file.getFileName());
    }
    // When no file could be opened there is nothing to measure, so nothing is refused.
    return names.isEmpty() ? juce::String() : sizeRefusal (channels, length, sampleRate, storedNameSpace (names));
}

juce::String ExportWriter::makePrefix (const juce::String& nameText)
{
    // Made legal first and cut after, so the limit applies to the bytes of the final text. At the
    // full 239 bytes, "_", a letter and ".wav" bring the name to 245, which leaves 10 for a number
    // such as "(10000)".
    const auto legal = DisplayText::limitToUtf8Bytes (juce::File::createLegalFileName (nameText.trim()), maxNameFieldBytes);
    return legal.isEmpty() ? juce::String() : legal + "_";
}

float ExportWriter::exportGain (const Session& session, int slot)
{
    // The loudness field's masterGain is a listening level, not part of the match.
    if (! session.matchActive.load())
        return 1.0f;
    // A track gain of 0.5 under a ceiling of 0.8 exports at 0.4.
    return session.trackGains[(size_t) slot].load() * session.gainCeiling.load();
}

int ExportWriter::exportChannelCount (const Session& session)
{
    int channels = 1;
    for (const auto& slot : session.slots)
        if (slot.loaded)
            channels = std::max (channels, slot.buffer.getNumChannels());
    return channels;
}

void ExportWriter::renderBlock (const juce::AudioBuffer<float>& track, float gain, juce::int64 start,
                                juce::AudioBuffer<float>& out)
{
    // Cleared first because both the early return and a track that ends inside the block rely on
    // the silence already being there.
    out.clear();
    const auto trackChannels = track.getNumChannels();
    // For a track of 1000 samples and a block of 512 at 900, available is 100 and the other 412
    // samples stay silent. At 2000 the difference is -1000 and becomes 0.
    const auto available = std::max ((juce::int64) 0, (juce::int64) track.getNumSamples() - start);
    const auto numSamples = (int) std::min (available, (juce::int64) out.getNumSamples());
    if (trackChannels == 0 || numSamples == 0)
        return;

    // A mono track fills both channels of a stereo file: channel 1 takes min (1, 0), so track
    // channel 0. The cast of start loses nothing, since samples remain only when start is below
    // the track's int length.
    for (int c = 0; c < out.getNumChannels(); ++c)
        out.copyFrom (c, 0, track.getReadPointer (std::min (c, trackChannels - 1), (int) start), numSamples, gain);
}
