// Loading a track from any bytes, through the reader its extension names and
// then the others by content, as the plug-in loads a dropped file. The first
// byte chooses the extension, so one corpus reaches every format. Bytes that
// start like MP3 (or are named .mp3 and taken by no other format) reach
// libmpg123 through Mpg123Reader: its scan of every frame and its resync.
#include "FuzzSupport.h"
#include "audiofile/TrackDecoder.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".aif", "" };
    if (size == 0)
        return 0;
    const auto extension = extensions[data[0] % std::size (extensions)];
    const auto file = fuzz::writeInput (data + 1, size - 1, extension);
    if (auto decoded = TrackDecoder::decodeFile (fuzz::formats(), file))
    {
        // What the processor does next with a decoded track.
        juce::AudioBuffer<float> resampled;
        (void) TrackDecoder::resample (decoded->buffer, decoded->sampleRate, 48000.0, resampled);
    }
    return 0;
}
