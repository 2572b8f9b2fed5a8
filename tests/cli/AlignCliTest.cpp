/*
 * Runs the align command on WAV and FLAC files made from seeded noise and checks its exit status,
 * error output and tab-separated result lines. The same seed gives the same noise, so two files
 * from one seed differ only in shift, gain and sample rate, and the right answer is known
 * beforehand. Another seed gives a file that must not match.
 */
#include "ExportTestSupport.h"

#include "AudioFixtures.h"
#include "audiofile/TrackDecoder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace exporttest;

namespace
{
constexpr double rate = 44100.0;
// Twelve seconds, or 529,200 samples. The noise in material is two seconds longer, so a shift may
// reach 44,100 samples either way before the index leaves the vector.
constexpr int length = 12 * 44100;

/** Low-passed noise in notes, stereo, sample i of the material at i + shift. */
juce::AudioBuffer<float> material (int seed, int shift, float gain)
{
    juce::Random random (seed);
    std::vector<float> noise ((size_t) (length + 2 * 44100));
    float state = 0.0f;
    for (size_t i = 0; i < noise.size(); ++i)
    {
        // A one-pole low-pass. Its weights add up to 1, so the state never leaves the range -1 to
        // 1.
        state = 0.7f * state + 0.3f * (random.nextFloat() * 2.0f - 1.0f);
        // Each note lasts 0.4 s and falls from full level to 0.3 + 0.7 * exp(-2), about 0.39,
        // before the next one starts.
        noise[i] = state * (float) (0.3 + 0.7 * std::exp (-5.0 * std::fmod ((double) i / rate, 0.4)));
    }
    return fixtures::makeBuffer (2, length, [&] (int channel, int i) {
        // A positive shift makes the content come earlier: with shift 2205, sample 0 already holds
        // what the unshifted file has at sample 2205.
        return gain * (channel == 0 ? 0.8f : 0.6f) * noise[(size_t) (44100 + i + shift)];
    });
}

juce::StringArray fieldsOf (const juce::String& line)
{
    juce::StringArray fields;
    // Only the tab splits, so a path with spaces such as "late inverted.wav" stays one field.
    fields.addTokens (line, "\t", "");
    return fields;
}
} // namespace

TEST (CliAlign, PrintsEachFilesOffsetPolarityAndScoreAgainstTheReference)
{
    fixtures::TempFolder temp;
    const auto reference = temp.file ("reference.wav");
    const auto late = temp.file ("late inverted.wav");
    const auto early = temp.file ("early at 48k.flac");
    const auto unrelated = temp.file ("unrelated.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (reference, material (1, 0, 1.0f), rate, "WAV", 24));
    // Its content comes 1234 samples later: sample n holds the reference's n - 1234.
    ASSERT_TRUE (fixtures::writeAudioFile (late, material (1, -1234, -0.5f), rate, "WAV", 24));
    juce::AudioBuffer<float> at48k;
    // 2205 samples at 44.1 kHz are 50 ms, which is 2400 samples at 48 kHz. The expected -2205
    // therefore pins the offset to samples at the reference's rate.
    ASSERT_TRUE (TrackDecoder::resample (material (1, 2205, 1.0f), rate, 48000.0, at48k));
    ASSERT_TRUE (fixtures::writeAudioFile (early, at48k, 48000.0, "FLAC", 24));
    ASSERT_TRUE (fixtures::writeAudioFile (unrelated, material (2, 0, 1.0f), rate, "WAV", 24));

    const auto run = runCli ({ "align", reference.getFullPathName(), late.getFullPathName(), early.getFullPathName(),
                               unrelated.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << run.err;
    juce::StringArray lines;
    lines.addLines (run.out.trimEnd());
    // The reference gets no line of its own. The check is fatal because the lines are indexed
    // below.
    ASSERT_EQ (lines.size(), 3) << run.out;

    const auto first = fieldsOf (lines[0]);
    ASSERT_EQ (first.size(), 5) << lines[0];
    EXPECT_EQ (first[0], late.getFullPathName());
    EXPECT_EQ (first[1], "+1234");
    EXPECT_EQ (first[2], "+0.00");
    EXPECT_EQ (first[3], "inverted");
    EXPECT_GT (first[4].getDoubleValue(), 0.99);
    EXPECT_LE (first[4].getDoubleValue(), 1.0);

    const auto second = fieldsOf (lines[1]);
    ASSERT_EQ (second.size(), 5) << lines[1];
    EXPECT_EQ (second[0], early.getFullPathName());
    EXPECT_EQ (second[1], "-2205");
    EXPECT_LE (std::abs (second[2].getDoubleValue()), 0.05) << second[2];
    EXPECT_EQ (second[3], "normal");
    EXPECT_GT (second[4].getDoubleValue(), 0.99);

    // The text stops after "0.", so the score may have any decimals but must stay below 1.
    EXPECT_TRUE (lines[2].startsWith (unrelated.getFullPathName() + "\tno reliable match: no clear match (score 0."))
        << lines[2];
}

TEST (CliAlign, AnUnreadableFileExitsWithOneAndMissingArgumentsWithTwo)
{
    fixtures::TempFolder temp;
    const auto reference = temp.file ("reference.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (reference, material (1, 0, 1.0f), rate, "WAV", 24));
    const auto copy = temp.file ("copy.wav");
    ASSERT_TRUE (reference.copyFileTo (copy));
    const auto missing = temp.file ("missing.wav").getFullPathName();

    // The missing file comes before the good one, so the copy's line shows that the run went on
    // after the failure.
    const auto run = runCli ({ "align", reference.getFullPathName(), missing, copy.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.out.trimEnd(), copy.getFullPathName() + "\t+0\t+0.00\tnormal\t1.000");
    EXPECT_EQ (run.err.trimEnd(), "quillane-cli: " + missing + ": no such file");

    // Without a reference there is nothing to compare with, so the readable copy gets no line
    // either.
    const auto noReference = runCli ({ "align", missing, copy.getFullPathName() });
    EXPECT_EQ (noReference.exitCode, 1);
    EXPECT_TRUE (noReference.out.isEmpty());

    for (const auto& args :
         { juce::StringArray { "align" }, juce::StringArray { "align", reference.getFullPathName() } })
    {
        const auto usage = runCli (args);
        EXPECT_EQ (usage.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (usage.out.isEmpty());
        EXPECT_TRUE (usage.err.startsWith ("quillane-cli: ")) << usage.err;
    }
}
