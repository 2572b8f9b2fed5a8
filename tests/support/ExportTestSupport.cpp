#include "ExportTestSupport.h"

#include "export/StoredNameWav.h"

#include <gtest/gtest.h>

namespace exporttest
{
juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

juce::uint32 littleEndian32 (const juce::MemoryBlock& bytes, size_t offset)
{
    if (offset + 4 > bytes.getSize())
        return 0;
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + offset);
}

juce::MemoryBlock maskedUtf8 (const juce::String& text)
{
    juce::MemoryBlock block (text.toRawUTF8(), text.getNumBytesAsUTF8());
    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = (char) (block[i] ^ (char) StoredNameWav::mask);
    return block;
}

juce::MemoryBlock maskBytes (std::initializer_list<int> plainBytes)
{
    juce::MemoryBlock block;
    for (auto b : plainBytes)
    {
        const auto masked = (char) ((juce::uint8) b ^ StoredNameWav::mask);
        block.append (&masked, 1);
    }
    return block;
}

juce::MemoryBlock chunk (const char* id, juce::uint32 declaredSize, const juce::MemoryBlock& payload)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    out.writeInt ((int) declaredSize);
    out.write (payload.getData(), payload.getSize());
    return out.getMemoryBlock();
}

std::optional<DecodedWav> readWithJuce (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};

    DecodedWav result;
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = (int) reader->bitsPerSample;
    result.channels = (int) reader->numChannels;
    result.length = reader->lengthInSamples;
    result.audio.setSize (result.channels, (int) result.length);
    reader->read (&result.audio, 0, (int) result.length, 0, true, true);
    return result;
}

ProgramRun runCli (const juce::StringArray& args, const juce::String& shellPrefix)
{
    juce::StringArray command { QUILLANE_CLI_PATH };
    command.addArray (args);
    return runProgram (command, shellPrefix);
}

} // namespace exporttest
