// The export's file path on any name and audio: a folder made, a temporary
// created in it and written through its descriptor, put in place under a
// letter's name (numbered past one that exists), its name read back, and
// everything taken back again, as after a failure or an interrupt.
#include "FuzzSupport.h"
#include "export/ExclusiveFile.h"
#include "export/ExportRecord.h"
#include "export/StoredNameWav.h"

#include <cstdlib>

namespace
{
void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto flags = data[0];
    const auto channels = 1 + (flags & 1);
    const auto nameBytes = std::min ((std::size_t) data[1], size - 2);
    // Any bytes, unmasked and decoded, make a name as a file system may give one.
    const auto name = StoredNameWav::decodePayload (data + 2, nameBytes);
    const auto* audio = data + 2 + nameBytes;
    const auto length = (juce::int64) ((size - 2 - nameBytes) / (std::size_t) channels);

    const auto parent = fuzz::writeInput (data, 0, ".none").getParentDirectory().getChildFile ("export");
    const auto folder = parent.getChildFile ("set");
    ExportRecord record;
    check (record.createFolder (folder));
    const auto taken = folder.getChildFile ("A.wav");
    const bool collide = (flags & 2) != 0;
    if (collide)
        check (taken.replaceWithText ("taken"));

    juce::String whyNot;
    auto temporary = record.createTemporary (folder, whyNot);
    check (temporary != nullptr);
    const auto source = [audio, channels] (juce::AudioBuffer<float>& block, juce::int64 start) {
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, ((float) audio[(start + i) * channels + c] - 128.0f) / 100.0f);
    };
    const auto outcome = StoredNameWav::writeReservedWav (source, channels, length, 48000.0, *temporary, name,
                                                          (flags & 4) != 0 ? 300 : 0);
    check (outcome.ok);
    const auto published = record.publish (*temporary, folder, "A", ".wav", whyNot);
    check (published.has_value());
    check (published->getFileName() == (collide ? "A(2).wav" : "A.wav"));
    check (! temporary->getFile().exists());
    check (StoredNameWav::readStoredNameChunk (*published) == name);

    if ((flags & 8) != 0)
    {
        record.abandon();
        check (record.createTemporary (folder, whyNot) == nullptr);
    }
    else
    {
        record.removeAll();
    }
    check (! published->exists());
    check (folder.exists() == collide);
    if (collide)
    {
        check (taken.loadFileAsString() == "taken");
        taken.deleteFile();
        folder.deleteFile();
    }
    parent.deleteFile();
    return 0;
}
