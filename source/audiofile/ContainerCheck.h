#pragma once

#include <juce_core/juce_core.h>

/** The look at a file's chunk headers that comes before any of JUCE's readers
    parses it: those readers allocate what a metadata chunk claims (gigabytes
    for a file of kilobytes) and trust an AIFF file's offset to its audio. Pure
    reading; any thread.
*/
namespace ContainerCheck
{
/** Why the stream cannot be given to JUCE's readers, as a phrase to follow
    the file's name ("is damaged: its bext chunk claims 2147483648 bytes, more
    than the file holds"); empty for a sound file and for any stream that is
    not RIFF, RF64 or AIFF. Checks RIFF/WAVE and RF64/WAVE metadata chunks JUCE
    reads into memory, and AIFF/AIFC INST chunks and sound data offsets. */
juce::String whyUnsafe (juce::InputStream& in);
} // namespace ContainerCheck
