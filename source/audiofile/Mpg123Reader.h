#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

struct mpg123_handle_struct;

/** An MP3 stream decoded by libmpg123, the reference decoder: gapless (the
    encoder delay and padding a LAME/Xing header records are trimmed), float
    output, damaged frames skipped where mpg123 finds the next good one. Its
    length is what really decodes, counted by decoding the stream once when
    the reader opens, never a header's claim. One thread at a time, like
    every AudioFormatReader.
*/
class Mpg123Reader : public juce::AudioFormatReader
{
public:
    /** The reader of an MP3 stream, or nothing when no frame of it decodes. */
    static std::unique_ptr<Mpg123Reader> open (std::unique_ptr<juce::InputStream> stream);

    ~Mpg123Reader() override;

    /** False when the stream records no encoder delay (no LAME/Xing header):
        its audio then starts late by that delay and ends with the padding. */
    bool encoderDelayKnown() const { return delayKnown; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    explicit Mpg123Reader (juce::InputStream* stream);
    bool start();
    /** Opens the stream from its start; the second time, only in the format it had. */
    bool openAtStart();
    /** Decodes into the scratch buffer; false at the end of the stream. */
    bool decodeMore();

    mpg123_handle_struct* handle = nullptr;
    bool delayKnown = false;
    juce::int64 position = 0;        // of the next sample decodeMore gives
    std::vector<float> scratch;      // interleaved, one decode's worth
    size_t scratchFrames = 0, scratchUsed = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mpg123Reader)
};
