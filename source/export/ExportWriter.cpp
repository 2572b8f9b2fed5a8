#include "export/ExportWriter.h"

#include "engine/Session.h"
#include "blind/RowMapping.h"
#include "export/ExclusiveFile.h"
#include "export/StoredNameWav.h"
#include "base/DisplayText.h"

namespace
{
// File names are limited to 255 bytes on disk; a letter, a number in brackets
// and ".wav" must still fit after the name and its "_".
constexpr size_t maxNameFieldBytes = 255 - 16;

/** The bytes every file's stored name and JUNK padding take: the longest
    name's chunk and an empty JUNK chunk, so that all files of one export
    have one size and none tells its original by its length. */
juce::int64 storedNameSpace (const Session& session)
{
    juce::int64 longest = 0;
    for (const auto& slot : session.slots)
        if (slot.loaded)
            longest = std::max (longest, StoredNameWav::chunkBytes (slot.fileName));
    return longest + StoredNameWav::junkHeaderBytes;
}
} // namespace

ExportWriter::Result ExportWriter::writeFiles (Session& session, const std::vector<int>& trackOrder,
                                               const juce::String& nameText, const juce::File& folder)
{
    Result result;
    if (session.countLoadedSlots() == 0)
        return result;

    if (! folder.isDirectory())
        folder.createDirectory();

    const auto prefix = makePrefix (nameText);
    const auto length = session.getTimelineLengthSamples();
    const auto channels = exportChannelCount (session);
    const auto nameSpace = storedNameSpace (session);

    for (int row = 0; row < Session::numSlots; ++row)
    {
        const auto slotIndex = RowMapping::slotForRow (trackOrder, row);
        if (slotIndex < 0 || slotIndex >= Session::numSlots)
            continue;
        const auto& slot = session.slots[(size_t) slotIndex];
        if (! slot.loaded)
            continue;

        const auto base = prefix + juce::String::charToString ((juce::juce_wchar) ('A' + row));
        juce::String whyNot;
        const auto reserved = ExclusiveFile::createFreeChild (folder, base, ".wav", whyNot);
        if (! reserved)
        {
            result.failed.push_back (folder.getChildFile (base + ".wav"));
            result.failureReasons.push_back (whyNot);
            continue;
        }

        // Rendered block by block: a whole-length buffer per export would be
        // one more copy of the longest track in memory.
        const auto gain = exportGain (session, slotIndex);
        const auto render = [&slot, gain] (juce::AudioBuffer<float>& block, juce::int64 start) {
            renderBlock (slot.buffer, gain, start, block);
        };
        const auto outcome = StoredNameWav::writeReservedWav (render, channels, length, session.hostSampleRate,
                                                              *reserved, slot.fileName, nameSpace);
        if (outcome.ok)
        {
            result.written.push_back (*reserved);
            result.clippedSamples.push_back (outcome.clippedSamples);
        }
        else
        {
            result.failed.push_back (*reserved);
            result.failureReasons.push_back (outcome.whyNot);
        }
    }
    return result;
}

ExportWriter::Result ExportWriter::writeFiles (Session& session, const juce::File& folder)
{
    return writeFiles (session, session.blindOrder, session.exportName, folder);
}

juce::String ExportWriter::makePrefix (const juce::String& nameText)
{
    const auto legal = DisplayText::limitToUtf8Bytes (juce::File::createLegalFileName (nameText.trim()), maxNameFieldBytes);
    return legal.isEmpty() ? juce::String() : legal + "_";
}

float ExportWriter::exportGain (const Session& session, int slot)
{
    // The loudness field's masterGain is a listening level, not part of the match.
    if (! session.matchActive.load())
        return 1.0f;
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
    out.clear();
    const auto trackChannels = track.getNumChannels();
    const auto available = std::max ((juce::int64) 0, (juce::int64) track.getNumSamples() - start);
    const auto numSamples = (int) std::min (available, (juce::int64) out.getNumSamples());
    if (trackChannels == 0 || numSamples == 0)
        return;

    for (int c = 0; c < out.getNumChannels(); ++c)
        out.copyFrom (c, 0, track.getReadPointer (std::min (c, trackChannels - 1), (int) start), numSamples, gain);
}
