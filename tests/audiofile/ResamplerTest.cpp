/*
 * Feeds generated tones, clicks and noise through resampling and measures what comes out. The
 * first four tests load through a session at a chosen host rate and examine slot 0, so they cover
 * decoding and loading as well; the last two call TrackDecoder::resample directly. The tone tests
 * share ResampledTones, whose window must be checked for null before it is measured. The closing
 * test is the strictest: it compares samples bit for bit with a reference that calls libsoxr
 * itself.
 */
#include "ExternalPrograms.h"
#include "SessionHarness.h"
#include "Spectrum.h"
#include "audiofile/TrackDecoder.h"
#include "analysis/LoudnessAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <soxr.h>

// What a track sounds like after loading into a host at another rate: flat
// to 20 kHz, no images or aliases, no delay, the same loudness.

namespace
{
// The longest rate sets the demand: at 192 kHz this window lasts 0.34 s, in which a 20 Hz tone
// completes about 6.8 periods.
constexpr int analysisLength = 65536;

// Full scale 1.0 is 0 dB, 0.5 is -6.02 dB and 0.05 is -26.02 dB. Zero gives minus infinity.
double amplitudeDb (double amplitude) { return 20.0 * std::log10 (amplitude); }

/** A sum of sines of one amplitude, long enough for an analysis window in the
    middle of the resampled track. */
juce::AudioBuffer<float> tones (const std::vector<double>& frequencies, double amplitude, double rate, int length)
{
    // Summed in double and rounded to float once per sample, so rounding does not build up with
    // the number of tones.
    return fixtures::makeBuffer (1, length, [&] (int, int i) {
        double sum = 0.0;
        for (auto f : frequencies)
            sum += amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * f * i / rate);
        return (float) sum;
    });
}

/** Loads the tones from a real file into a host at hostRate; the window starts
    a quarter into the resampled track, away from its ends. */
struct ResampledTones
{
    ResampledTones (const std::vector<double>& frequencies, double amplitude, double fileRate, double hostRate)
        : harness (hostRate)
    {
        // Sized to give about two windows after resampling: 44.1 kHz into 48 kHz takes 120423
        // source samples for roughly 131072 at the host rate. The window then covers samples 16384
        // to 81919 and leaves a margin on both sides.
        const auto length = (int) std::ceil (2.0 * analysisLength * fileRate / hostRate);
        harness.loadTrack (0, tones (frequencies, amplitude, fileRate, length), fileRate);
        const auto& buffer = harness.session.slots[0].buffer;
        // A constructor cannot use gtest's ASSERT macros, which return from the function. A short
        // buffer therefore records a failure here and leaves window null, and the test stops on
        // that.
        EXPECT_GE (buffer.getNumSamples(), analysisLength + analysisLength / 4);
        window = buffer.getNumSamples() >= analysisLength + analysisLength / 4
                     ? buffer.getReadPointer (0, analysisLength / 4) : nullptr;
    }

    // Owns the buffer window points into, so it has to live as long as the window is read, with no
    // other track loaded into slot 0.
    SessionHarness harness;
    const float* window = nullptr;
};
} // namespace

TEST (Resampler, PassbandIsFlatWithinFiveHundredthsOfADecibel)
{
    struct Case { double fileRate, hostRate; std::vector<double> frequencies; };
    const std::vector<double> audioBand { 20.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 19000.0, 20000.0 };
    // The added tones end at 40 kHz, under the 48 kHz Nyquist limit of a 96 kHz file, so they suit
    // only the last case.
    auto wideBand = audioBand;
    for (auto f : { 25000.0, 30000.0, 35000.0, 38000.0, 40000.0 })
        wideBand.push_back (f);

    const Case cases[] = { { 44100.0, 48000.0, audioBand }, { 48000.0, 44100.0, audioBand },
                           { 96000.0, 192000.0, wideBand } };
    for (const auto& c : cases)
    {
        // Tones 0.05 each: their sum stays below full scale.
        const ResampledTones resampled (c.frequencies, 0.05, c.fileRate, c.hostRate);
        // Nine tones sum to at most 0.45 and the fourteen of the wide band to 0.7. Each is then
        // measured alone against -26.02 dB.
        ASSERT_NE (resampled.window, nullptr);
        for (auto f : c.frequencies)
            EXPECT_NEAR (fixtures::toneLevelDb (resampled.window, analysisLength, c.hostRate, f), amplitudeDb (0.05), 0.05)
                << f << " Hz, " << c.fileRate << " -> " << c.hostRate;
    }
}

TEST (Resampler, ImagesAndAliasesStayBelowMinus100dB)
{
    // toneRemains says whether the tone itself lies in the measured band after resampling. It is
    // false for 40 kHz into 48 kHz, where the tone must vanish instead of folding to 8 kHz, and
    // for the last case, where 20 kHz lies below the band and its first image would be at 24.1
    // kHz.
    struct Case { const char* label; double fileRate, hostRate, tone; fixtures::Band band; bool toneRemains; };
    const Case cases[] = {
        { "23 kHz at 96 kHz into 48 kHz: nothing but the tone", 96000.0, 48000.0, 23000.0, { 0.0, 24000.0 }, true },
        { "40 kHz at 96 kHz into 48 kHz: nothing at all", 96000.0, 48000.0, 40000.0, { 0.0, 24000.0 }, false },
        { "15 kHz at 44.1 kHz into 48 kHz: no image at 18.9 kHz", 44100.0, 48000.0, 15000.0, { 0.0, 24000.0 }, true },
        { "20 kHz at 44.1 kHz into 96 kHz: nothing above 22.05 kHz", 44100.0, 96000.0, 20000.0, { 22050.0, 48000.0 }, false },
    };
    for (const auto& c : cases)
    {
        const ResampledTones resampled ({ c.tone }, 0.5, c.fileRate, c.hostRate);
        ASSERT_NE (resampled.window, nullptr) << c.label;
        const auto toneDb = amplitudeDb (0.5);
        // A surviving tone would be the band's peak and hide everything else, so it is left out.
        // The limit is relative to the tone: -6.02 - 100 gives -106.02 dB.
        const auto exclude = c.toneRemains ? std::vector<double> { c.tone } : std::vector<double> {};
        EXPECT_LT (fixtures::peakLevelDb (resampled.window, analysisLength, c.hostRate, c.band, exclude), toneDb - 100.0)
            << c.label;
    }
}

TEST (Resampler, AClickLandsWhereItsTimeFallsAtTheHostRate)
{
    // clickAt counts source samples. Sample 441 at 44.1 kHz is 10 ms, which is sample 480 at 48
    // kHz.
    struct Case { double fileRate, hostRate; int clickAt; };
    const Case cases[] = { { 44100.0, 48000.0, 0 },     { 44100.0, 48000.0, 441 }, { 44100.0, 48000.0, 30001 },
                           { 48000.0, 44100.0, 4800 },  { 96000.0, 44100.0, 9601 }, { 22050.0, 96000.0, 1000 },
                           { 8000.0, 192000.0, 777 } };
    for (const auto& c : cases)
    {
        SessionHarness h (c.hostRate);
        h.loadTrack (0, fixtures::makeBuffer (1, 40000, [&] (int, int i) { return i == c.clickAt ? 1.0f : 0.0f; }),
                     c.fileRate);
        const auto& b = h.session.slots[0].buffer;
        ASSERT_GT (b.getNumSamples(), 0);
        // The maximum is one of the samples, so the exact comparison below finds it; among equal
        // maxima the last one wins.
        const auto range = juce::FloatVectorOperations::findMinAndMax (b.getReadPointer (0), b.getNumSamples());
        int peakAt = 0;
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (0, i) == range.getEnd())
                peakAt = i;
        // The expected position need not be whole: 9601 at 96 kHz falls at 4410.46 at 44.1 kHz.
        // One sample of tolerance covers that rounding but no filter delay.
        EXPECT_NEAR (peakAt, c.clickAt * c.hostRate / c.fileRate, 1.0) << c.fileRate << " -> " << c.hostRate;
    }
}

TEST (Resampler, PinkNoiseKeepsItsLoudness)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("pink.wav");
    // -R makes sox's noise repeatable, so each run measures the same signal.
    ASSERT_TRUE (fixtures::runTool ({ "sox", "-R", "-r", "44100", "-c", "2", "-n", "-b", "24", file.getFullPathName(),
                                      "synth", "60", "pinknoise", "vol", "0.5" }));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Decoded without a session, this gives the loudness at the file's own rate, the reference for
    // both host rates.
    const auto native = TrackDecoder::decodeFile (formats, file);
    ASSERT_TRUE (native.has_value());
    const auto nativeLufs = LoudnessAnalyzer::measureIntegratedLUFS (native->buffer, native->sampleRate);
    // Guards against a silent or nearly silent file, on which the comparison below would prove
    // little.
    ASSERT_GT (nativeLufs, -40.0);

    for (auto hostRate : { 48000.0, 96000.0 })
    {
        SessionHarness h (hostRate);
        h.session.loadFileIntoSlot (0, file);
        ASSERT_TRUE (h.session.slots[0].loaded);
        EXPECT_NEAR (h.session.slots[0].lufs.load(), nativeLufs, 0.02) << hostRate;
    }
}

TEST (Resampler, ChannelsAndCallsShareNoState)
{
    // Two channels holding the same signal come out identical, and so does
    // the same track resampled twice: no history from one reaches the other.
    const auto source = fixtures::makeSine (2, 10000, 44100.0, 3000.0, 0.7);
    juce::AudioBuffer<float> first, second;
    ASSERT_TRUE (TrackDecoder::resample (source, 44100.0, 48000.0, first));
    juce::AudioBuffer<float> other;
    // A different signal, length and level runs between the two calls, so history kept from it
    // would show up in second.
    ASSERT_TRUE (TrackDecoder::resample (fixtures::makeSine (1, 5000, 44100.0, 9000.0, 0.9), 44100.0, 48000.0, other));
    ASSERT_TRUE (TrackDecoder::resample (source, 44100.0, 48000.0, second));
    ASSERT_EQ (first.getNumSamples(), (int) TrackDecoder::resampledLength (10000, 44100.0, 48000.0));
    for (int i = 0; i < first.getNumSamples(); ++i)
    {
        ASSERT_EQ (first.getSample (0, i), first.getSample (1, i)) << i;
        ASSERT_EQ (first.getSample (0, i), second.getSample (0, i)) << i;
    }
    // Away from the abrupt start and end, where a band-limited sine rings.
    const auto middle = first.getNumSamples() / 4;
    // Covers the middle half of the track. The equality checks above would also pass on silence;
    // this one would not.
    const auto range = juce::FloatVectorOperations::findMinAndMax (first.getReadPointer (0, middle), middle * 2);
    EXPECT_NEAR (range.getEnd(), 0.7f, 0.001f) << "the track itself came through";
}

namespace
{
/** The resampler as it was first written: libsoxr given each whole channel in
    one call. What loading produces must not differ from it by one bit. */
juce::AudioBuffer<float> resampledInOneGo (const juce::AudioBuffer<float>& source, double sourceRate,
                                           double targetRate)
{
    // Uses TrackDecoder's own length rule, so the comparison is about sample values and not about
    // a second way of rounding the length.
    const auto length = (int) TrackDecoder::resampledLength (source.getNumSamples(), sourceRate, targetRate);
    juce::AudioBuffer<float> result;
    result.setSize (source.getNumChannels(), length); // the sizing constructor trips a false GCC use-after-free warning
    // setSize leaves the samples undefined by default. Should libsoxr produce fewer than length,
    // the rest must be zero for the comparison to mean anything.
    result.clear();
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // These settings shape the filter, and with it the low bits of the output. Changing them here
    // or in TrackDecoder::resample alone would break the bitwise match.
    auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE | SOXR_ROLLOFF_SMALL | SOXR_HI_PREC_CLOCK);
    quality.passband_end = 0.99;
    const auto runtime = soxr_runtime_spec (1);
    for (int c = 0; c < source.getNumChannels(); ++c)
    {
        size_t produced = 0;
        // Each channel goes in as a mono stream, so the interleaved format is just a plain array.
        // libsoxr returns a null error on success.
        EXPECT_EQ (soxr_oneshot (sourceRate, targetRate, 1, source.getReadPointer (c), (size_t) source.getNumSamples(),
                                 nullptr, result.getWritePointer (c), (size_t) length, &produced, &io, &quality,
                                 &runtime),
                   nullptr);
    }
    return result;
}
} // namespace

TEST (Resampler, PiecesAndParallelChannelsGiveTheOneCallResultExactly)
{
    // Length 32768 fills one piece exactly, 32769 leaves a single sample for a second, and 1 and
    // 17 give the filter hardly any input. The rates reach a factor of 24 both ways.
    struct Case { double sourceRate, targetRate; int channels, length; };
    // Lengths around the pieces libsoxr is fed (32768), rates up and down by
    // small and large factors, one to three channels.
    const Case cases[] = { { 44100.0, 48000.0, 2, 400000 }, { 48000.0, 44100.0, 2, 32768 },
                           { 44100.0, 48000.0, 1, 32769 },  { 96000.0, 48000.0, 2, 200001 },
                           { 22050.0, 48000.0, 3, 70000 },  { 8000.0, 192000.0, 1, 20000 },
                           { 192000.0, 8000.0, 2, 100000 }, { 44100.0, 48000.0, 2, 1 },
                           { 48000.0, 96000.0, 2, 17 } };
    for (const auto& c : cases)
    {
        // Seeded with the length, so a failing case repeats with the same noise. The sine's
        // frequency depends on the channel, so swapped channels would differ.
        juce::Random random (c.length);
        const auto source = fixtures::makeBuffer (c.channels, c.length, [&] (int channel, int i) {
            return 0.3f * std::sin ((float) i * 0.01f * (float) (channel + 1)) + random.nextFloat() * 0.2f - 0.1f;
        });
        juce::AudioBuffer<float> resampled;
        ASSERT_TRUE (TrackDecoder::resample (source, c.sourceRate, c.targetRate, resampled));
        const auto expected = resampledInOneGo (source, c.sourceRate, c.targetRate);
        // The sizes must agree first, because memcmp reads expected's length from both buffers.
        // Comparing bytes is stricter than comparing floats: it tells 0.0 from -0.0.
        ASSERT_EQ (resampled.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (resampled.getNumSamples(), expected.getNumSamples());
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (std::memcmp (resampled.getReadPointer (ch), expected.getReadPointer (ch),
                                    sizeof (float) * (size_t) expected.getNumSamples()),
                       0)
                << c.sourceRate << " to " << c.targetRate << ", length " << c.length << ", channel " << ch;
    }
}
