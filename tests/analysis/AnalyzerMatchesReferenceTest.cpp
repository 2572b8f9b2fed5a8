// The analyzer's streamed, vectorised and threaded measurements against the
// plain implementation, on a table of signals, whole and fed in pieces.
#include "AudioFixtures.h"
#include "ReferenceLoudness.h"
#include "analysis/LoudnessAnalyzer.h"
#include "analysis/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
// The loudness may differ from the reference by this much; the true peak is also held to exact
// equality.
constexpr double toleranceLU = 0.0005;
constexpr double toleranceDB = 0.0005;

// One row of the table: a format and a formula for its samples, rendered only when a test asks for
// it. The name appears in failure messages.
struct Signal
{
    const char* name;
    int channels;
    double rate;
    double seconds;
    // Must depend on its arguments alone, so that rendering a signal again gives the same samples.
    std::function<float (int channel, int index, double rate)> sample;
};

// Noise in the range from -amplitude up to just below +amplitude. The channel enters the hash too,
// so the channels of a signal differ from one another.
float noiseSample (int channel, int index, double amplitude)
{
    // A fixed hash, so every run measures the same noise.
    auto h = (juce::uint32) (index * 2654435761u) ^ (juce::uint32) (channel * 40503u + 0x9E3779B9u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // The low 24 bits divided by 2^23 run from 0 to just under 2, and taking 1 off centres them: 0
    // gives -amplitude, 0x800000 gives 0.
    return (float) (amplitude * ((double) (h & 0xFFFFFF) / (double) 0x800000 - 1.0));
}

// The signals the tests share, chosen around edges: lengths just below, at and above one 0.4 s
// block, silence, level drops, full scale, and sines at a quarter of the sample rate. The last
// kind, at 12000 Hz in 48000 with a phase of pi/4, has every sample at about 0.707 while the wave
// between them reaches 1. In the 5.1 signals each channel has its own level, so exchanging a loud
// and a quiet one would not go unnoticed where their weights differ.
const std::vector<Signal>& signals()
{
    // Built on the first call and kept until the program ends, so references into it stay valid.
    // TinyPiecesOfALongerTrack takes the first entry, which must stay stereo and at least 48000
    // samples long.
    static const std::vector<Signal> table {
        { "noise 48k stereo", 2, 48000.0, 3.0, [] (int c, int i, double) { return noiseSample (c, i, 0.3); } },
        { "noise 44.1k mono", 1, 44100.0, 2.5, [] (int c, int i, double) { return noiseSample (c, i, 0.5); } },
        { "noise 96k stereo", 2, 96000.0, 2.0, [] (int c, int i, double) { return noiseSample (c, i, 0.2); } },
        { "noise 192k stereo", 2, 192000.0, 1.5, [] (int c, int i, double) { return noiseSample (c, i, 0.7); } },
        { "noise 48k 5.1", 6, 48000.0, 2.0,
          [] (int c, int i, double) { return noiseSample (c, i, 0.1 + 0.15 * c); } },
        { "sine 997 Hz 44.1k 5.1", 6, 44100.0, 2.0,
          [] (int c, int i, double r) { return (float) ((0.2 + 0.1 * c) * std::sin (2.0 * pi * 997.0 * i / r)); } },
        { "full scale square 48k stereo", 2, 48000.0, 2.0,
          [] (int, int i, double) { return (i / 24) % 2 == 0 ? 1.0f : -1.0f; } },
        { "full scale noise 44.1k stereo", 2, 44100.0, 2.0,
          [] (int c, int i, double) { return juce::jlimit (-1.0f, 1.0f, 4.0f * noiseSample (c, i, 1.0)); } },
        { "inter-sample peaks 48k mono", 1, 48000.0, 1.0,
          [] (int, int i, double r) { return (float) std::sin (2.0 * pi * 12000.0 * i / r + pi / 4.0); } },
        { "inter-sample peaks 96k stereo", 2, 96000.0, 1.0,
          [] (int c, int i, double r) { return (float) std::sin (2.0 * pi * 24000.0 * i / r + pi / 4.0 + c); } },
        { "inter-sample peaks 44.1k stereo", 2, 44100.0, 1.0,
          [] (int c, int i, double r) { return (float) (0.9 * std::sin (2.0 * pi * 11025.0 * i / r + 0.3 * c + 0.7)); } },
        { "silence 48k stereo", 2, 48000.0, 2.0, [] (int, int, double) { return 0.0f; } },
        { "silence 44.1k mono", 1, 44100.0, 0.5, [] (int, int, double) { return 0.0f; } },
        { "loud then near-silent 48k stereo", 2, 48000.0, 4.0,
          [] (int c, int i, double r) { return noiseSample (c, i, i < 2 * r ? 0.3 : 0.0003); } },
        { "quiet, gated below -60 44.1k stereo", 2, 44100.0, 3.0,
          [] (int c, int i, double r) { return noiseSample (c, i, i < 1.5 * r ? 0.003 : 0.0001); } },
        { "0.39 s 48k stereo", 2, 48000.0, 0.39, [] (int c, int i, double) { return noiseSample (c, i, 0.6); } },
        { "exactly one block 48k mono", 1, 48000.0, 0.4, [] (int c, int i, double) { return noiseSample (c, i, 0.6); } },
        { "0.41 s 44.1k stereo", 2, 44100.0, 0.41, [] (int c, int i, double) { return noiseSample (c, i, 0.6); } },
        { "five samples 48k stereo", 2, 48000.0, 5.0 / 48000.0,
          [] (int c, int i, double) { return noiseSample (c, i, 0.9); } },
        { "one impulse 192k mono", 1, 192000.0, 0.5,
          [] (int, int i, double) { return i == 4321 ? -1.0f : 0.0f; } },
        { "odd rate 11025 stereo", 2, 11025.0, 2.0, [] (int c, int i, double) { return noiseSample (c, i, 0.4); } },
    };
    return table;
}

juce::AudioBuffer<float> render (const Signal& s)
{
    // Rounded, not truncated: 5.0 / 48000.0 times 48000 could come out just under 5 and lose a
    // sample.
    const auto length = (int) std::lround (s.seconds * s.rate);
    return fixtures::makeBuffer (s.channels, length, [&] (int c, int i) { return s.sample (c, i, s.rate); });
}

// Feeds the buffer to a new meter in consecutive pieces, so nothing carries over from an earlier
// measurement. pieceLength must be positive, or the loop would not advance.
LoudnessAnalyzer::Measurements measureInPieces (const juce::AudioBuffer<float>& b, double rate, int pieceLength,
                                                VectorKernels::Instructions instructions)
{
    LoudnessMeter meter (b.getNumChannels(), rate, instructions);
    for (int start = 0; start < b.getNumSamples(); start += pieceLength)
    {
        // The meter gets pointers already moved to the start of the piece, one for each channel,
        // and so needs no offset.
        std::vector<const float*> channels;
        for (int c = 0; c < b.getNumChannels(); ++c)
            channels.push_back (b.getReadPointer (c, start));
        // The last piece is whatever remains: 19200 samples in pieces of 8192 go in as 8192, 8192
        // and 2816.
        meter.addPiece (channels.data(), std::min (pieceLength, b.getNumSamples() - start));
    }
    // Filled by position: the loudness first, then the true peak.
    return { meter.getIntegratedLUFS(), meter.getTruePeakDBTP() };
}
} // namespace

TEST (AnalyzerMatchesReference, WholeBuffers)
{
    for (const auto& s : signals())
    {
        const auto b = render (s);
        const auto lufs = ReferenceLoudness::integratedLUFS (b, s.rate);
        const auto peak = ReferenceLoudness::truePeakDBTP (b, s.rate);

        EXPECT_NEAR (LoudnessAnalyzer::measureIntegratedLUFS (b, s.rate), lufs, toleranceLU) << s.name;
        // The true peak is formed again in double wherever it may be: exact.
        EXPECT_EQ (LoudnessAnalyzer::measureTruePeakDBTP (b, s.rate), peak) << s.name;

        // The combined call is held to the same reference values as the two separate ones, so the
        // three cannot drift apart unseen.
        const auto both = LoudnessAnalyzer::measure (b, s.rate);
        EXPECT_NEAR (both.integratedLUFS, lufs, toleranceLU) << s.name;
        EXPECT_EQ (both.truePeakDBTP, peak) << s.name;
    }
}

// Neither the size of the pieces nor the instruction set may change a result. The reference is
// worked out once for each signal, outside the inner loops, as it depends on neither.
TEST (AnalyzerMatchesReference, PiecesOfOddSizesWithEveryInstructionSet)
{
    for (const auto& s : signals())
    {
        const auto b = render (s);
        const auto lufs = ReferenceLoudness::integratedLUFS (b, s.rate);
        const auto peak = ReferenceLoudness::truePeakDBTP (b, s.rate);

        for (auto instructions : { VectorKernels::Instructions::baseline, VectorKernels::Instructions::widestAvailable,
                                   VectorKernels::Instructions::plain })
            for (int piece : { 1, 7, 11, 12, 13, 4093, 8192, 65537 })
            {
                // Signals of up to 30000 samples, such as the 19200 of one block or the 22050 at
                // 11025 Hz, still go through all eight sizes; longer ones take only the three
                // large sizes.
                if (piece < 100 && b.getNumSamples() > 30000)
                    continue; // tiny pieces: the short signals say enough, and quickly
                const auto m = measureInPieces (b, s.rate, piece, instructions);
                EXPECT_NEAR (m.integratedLUFS, lufs, toleranceLU) << s.name << ", pieces of " << piece;
                EXPECT_NEAR (m.truePeakDBTP, peak, toleranceDB) << s.name << ", pieces of " << piece;
                // Stricter than the check before it: if this one fails alone, the peaks differ by
                // no more than toleranceDB.
                EXPECT_EQ (m.truePeakDBTP, peak) << s.name << ", pieces of " << piece;
            }
    }
}

TEST (AnalyzerMatchesReference, TinyPiecesOfALongerTrack)
{
    // Pieces of one and of eleven samples across block and hop boundaries.
    const auto& s = signals().front();
    auto b = render (s);
    // Keeps the first second of the three; the final true preserves the samples, which setSize may
    // otherwise discard.
    b.setSize (2, 48000, true);
    for (int piece : { 1, 11 })
    {
        const auto m = measureInPieces (b, s.rate, piece, VectorKernels::Instructions::widestAvailable);
        EXPECT_NEAR (m.integratedLUFS, ReferenceLoudness::integratedLUFS (b, s.rate), toleranceLU) << piece;
        EXPECT_EQ (m.truePeakDBTP, ReferenceLoudness::truePeakDBTP (b, s.rate)) << piece;
    }
}

TEST (AnalyzerMatchesReference, APeakLateInALoudTrackIsFound)
{
    // Many outputs near the maximum, the true maximum an inter-sample one late
    // in the track: the float estimates must not hide it.
    const double rate = 48000.0;
    // Noise of three times full scale clipped at 0.98 leaves about two thirds of the samples at
    // the limit, so there are many close rivals for the maximum.
    auto b = fixtures::makeBuffer (2, 96000, [] (int c, int i) { return juce::jlimit (-0.98f, 0.98f, 3.0f * noiseSample (c, i, 1.0)); });
    // Overwrites samples 90001 to 90008 of the second channel with a quarter-rate sine. Each new
    // sample is only about 0.707 in size, below the clipped noise around it; the height lies
    // between the samples.
    for (int i = 0; i < 8; ++i)
        b.setSample (1, 90001 + i, (float) std::sin (2.0 * pi * 12000.0 * i / rate + pi / 4.0));
    EXPECT_EQ (LoudnessAnalyzer::measureTruePeakDBTP (b, rate), ReferenceLoudness::truePeakDBTP (b, rate));
    // No sample exceeds 0.98, about -0.18 dB, so a result above that can only come from between
    // the samples. This also guards against both implementations missing the peak in the same way.
    EXPECT_GT (LoudnessAnalyzer::measureTruePeakDBTP (b, rate), 20.0 * std::log10 (0.98));
}
