/*
 * Builds raw chunks and masked names, reads exported files back as bytes or decoded audio, and
 * runs the command line tool. The masking helpers XOR with StoredNameWav::mask, so expected bytes
 * follow the constant the export code defines. Two ways lead to the tool: runCli waits and hands
 * back exit code and output through runProgram, while startCli returns at once with a process id.
 */
#include "ExportTestSupport.h"

#include "export/StoredNameWav.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>

extern char** environ;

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
    // Too few bytes give 0, the same as a stored zero: in a 10-byte block, offset 6 still reads
    // and offset 7 does not.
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
    // The declared size is written as given, little-endian, without comparing it to the payload,
    // so a test can make the two disagree. No pad byte follows an odd payload.
    out.writeInt ((int) declaredSize);
    out.write (payload.getData(), payload.getSize());
    return out.getMemoryBlock();
}

std::optional<DecodedWav> readWithJuce (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The stream is released because the reader takes it over; true makes JUCE delete it when no
    // reader can be made.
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

pid_t startCli (const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath)
{
    std::vector<std::string> command { QUILLANE_CLI_PATH };
    command.insert (command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of command, so command must not change or go away before the
    // spawn.
    for (auto& a : command)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto sendTo = [&actions] (int fd, const std::string& path) {
        if (path.empty())
            posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", O_WRONLY, 0);
        else
            posix_spawn_file_actions_addopen (&actions, fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    };
    sendTo (1, outPath);
    sendTo (2, errPath);
    pid_t pid = -1;
    // posix_spawn returns its error instead of setting errno, and takes argv[0] as a path without
    // searching PATH.
    const auto error = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    return error == 0 ? pid : -1;
}
} // namespace exporttest
