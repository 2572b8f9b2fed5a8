#pragma once

#include "AudioFixtures.h"
#include "ExternalPrograms.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

/** Reading back what the export code wrote, byte by byte and through other
    programs. */
namespace exporttest
{
juce::MemoryBlock readBytes (const juce::File& file);
bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes);
juce::uint32 littleEndian32 (const juce::MemoryBlock& bytes, size_t offset);

/** The masked form of a name's UTF-8 bytes, as stored in the chunk. */
juce::MemoryBlock maskedUtf8 (const juce::String& text);
juce::MemoryBlock maskBytes (std::initializer_list<int> plainBytes);

/** A "qeln" chunk header with any declared size, followed by payload. */
juce::MemoryBlock chunk (const char* id, juce::uint32 declaredSize, const juce::MemoryBlock& payload = {});

struct DecodedWav
{
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    int channels = 0;
    juce::int64 length = 0;
    juce::AudioBuffer<float> audio;
};

/** The file through JUCE's own WAV reader, or nothing when it refuses it. */
std::optional<DecodedWav> readWithJuce (const juce::File& file);

using fixtures::findProgram;
using fixtures::ProgramRun;
using fixtures::runProgram;

/** quillane-cli with the arguments (shellPrefix: shell commands run first in
    the same process, such as a file size limit). */
ProgramRun runCli (const juce::StringArray& args, const juce::String& shellPrefix = {});

/** quillane-cli started with arguments of any bytes (a juce::String cannot
    carry every byte), its standard output and error written to the files
    named, or thrown away when a name is empty. The caller waits for it (or
    signals it); -1 when it could not start. */
pid_t startCli (const std::vector<std::string>& args, const std::string& outPath = {}, const std::string& errPath = {});

using fixtures::maxDifference;

/** 24-bit quantisation step, the tolerance of a round trip through a file. */
constexpr float quantum24 = 1.0f / 8388608.0f;
} // namespace exporttest
