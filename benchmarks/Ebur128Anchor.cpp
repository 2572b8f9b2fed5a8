// The yardstick for quillane-cli measure: the same two values (integrated
// loudness, loudest true peak over the channels) from libebur128, the file read
// in pieces through the same JUCE readers. Benchmark-only; the plug-in never
// links libebur128. Prints "path<TAB>LUFS<TAB>dBTP" like the CLI.
#include <juce_audio_formats/juce_audio_formats.h>

#include <ebur128.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
bool measure (juce::AudioFormatManager& formats, const char* path)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (path)));
    if (reader == nullptr || reader->numChannels < 1)
        return false;

    // Two channels at most, as the plug-in keeps.
    const auto channels = (int) std::min (reader->numChannels, 2u);
    auto* state = ebur128_init ((unsigned) channels, (unsigned long) reader->sampleRate,
                                EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (state == nullptr)
        return false;

    constexpr int pieceLength = 1 << 16;
    juce::AudioBuffer<float> piece (channels, pieceLength);
    std::vector<float> interleaved ((size_t) (pieceLength * channels));
    for (juce::int64 start = 0; start < reader->lengthInSamples; start += pieceLength)
    {
        const auto count = (int) std::min<juce::int64> (pieceLength, reader->lengthInSamples - start);
        reader->read (&piece, 0, count, start, true, true);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved[(size_t) (i * channels + c)] = piece.getSample (c, i);
        ebur128_add_frames_float (state, interleaved.data(), (size_t) count);
    }

    double lufs = -HUGE_VAL, peak = 0.0;
    ebur128_loudness_global (state, &lufs);
    for (int c = 0; c < channels; ++c)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state, (unsigned) c, &channelPeak);
        peak = std::max (peak, channelPeak);
    }
    ebur128_destroy (&state);
    std::printf ("%s\t%.2f\t%.2f\n", path, lufs, peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL);
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    int status = 0;
    for (int i = 1; i < argc; ++i)
        if (! measure (formats, argv[i]))
        {
            std::fprintf (stderr, "ebur128-anchor: %s: cannot be measured\n", argv[i]);
            status = 1;
        }
    return status;
}
