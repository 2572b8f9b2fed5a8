#pragma once

#include <juce_core/juce_core.h>

/** The ID3v2 tag an MP3 or FLAC file may start with, which readers skip to
    find the audio. Pure reading; any thread.
*/
namespace Id3v2Tag
{
/** The bytes of the tag at the stream's start: its header, its body and,
    when its flags announce one, its footer; 0 when the stream does not start
    with a tag. */
juce::int64 totalBytes (juce::InputStream& in);
} // namespace Id3v2Tag
