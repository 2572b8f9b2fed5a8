#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

struct OggVorbis_File;

/** An Ogg Vorbis stream decoded by libvorbisfile, with its length counted by
    decoding it once when the reader opens: the last page's granule position,
    which JUCE's reader believes, can claim minutes of silence the stream does
    not hold. What the count found wrong (a length that lies, missing or
    corrupt pages, audio far beyond full scale, as garbage that passes the
    page checksum decodes) is kept as a warning. One thread at a time, like
    every AudioFormatReader.
*/
class OggVorbisReader : public juce::AudioFormatReader
{
public:
    /** The reader of an Ogg Vorbis stream, or nothing when the stream is none
        or no audio of it decodes. */
    static std::unique_ptr<OggVorbisReader> open (std::unique_ptr<juce::InputStream> stream);

    ~OggVorbisReader() override;

    /** What is wrong with a stream that still decodes, as a phrase to follow
        its name; empty for a sound one. */
    const juce::String& warning() const { return whatIsWrong; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    explicit OggVorbisReader (juce::InputStream* stream);
    bool openAtStart();
    void closeFile();
    bool countAndCheck();
    /** Decodes up to maxSamples into pcm (channels of them), reading past
        gaps, which it counts in holes; 0 at the end. */
    int decodeNext (float**& pcm, int maxSamples, int& channels, juce::int64& holes);

    std::unique_ptr<OggVorbis_File> file;
    bool fileOpen = false;
    juce::int64 position = 0; // of the next sample ov_read_float gives
    juce::String whatIsWrong;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OggVorbisReader)
};
