#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>

/** What every fuzz target shares: the input written to a real file (the code
    under test reads files, as the plug-in does) and a format manager set up
    as the processor sets up its own. */
namespace fuzz
{
/** The bytes as a file with the given extension in a folder of this process. */
juce::File writeInput (const std::uint8_t* data, std::size_t size, const juce::String& extension);

/** Every format the plug-in registers. */
juce::AudioFormatManager& formats();
} // namespace fuzz
