/*
 * Runs the command line tool with lists of arguments and checks its exit status, its output and
 * its error lines. Results go to standard output, complaints to standard error behind the tool's
 * name; the status is 0 for success, 1 when a file is refused or cannot be written and 2 for wrong
 * usage. Expected figures come from calling the decoder, the analyzer or the plugin's processor on
 * the same sources. Exported files are read back and compared with those sources, and failed
 * exports must leave no WAV behind.
 */
#include "ExportTestSupport.h"

#include "AudioFixtures.h"
#include "PluginProcessor.h"
#include "TrackDecoder.h"
#include "analysis/LoudnessAnalyzer.h"
#include "export/StoredNameWav.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace exporttest;

namespace
{
// Formats a level as the tool prints it, -6.0206 as -6.02. The negated comparison sends NaN to
// -inf along with noValue and everything below it, because a comparison with NaN is false.
juce::String twoDecimals (double value)
{
    if (! (value > LoudnessAnalyzer::noValue))
        return "-inf";
    char text[64];
    std::snprintf (text, sizeof (text), "%.2f", value);
    return text;
}

juce::StringArray lineList (std::initializer_list<juce::String> lines)
{
    juce::StringArray result;
    for (const auto& line : lines)
        result.add (line);
    return result;
}

// trimEnd also strips a tab at the very end of the text, so a last line with an empty last field
// loses its tab. A test that expects such a line has to put it before another one.
juce::StringArray linesOf (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text.trimEnd());
    lines.removeEmptyStrings();
    return lines;
}

// The order in which a folder lists its files is not fixed, so the names are sorted, with case
// counting, before comparison with a list.
juce::StringArray sortedWavFiles (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.wav"))
        names.add (f.getFullPathName());
    names.sort (false);
    return names;
}

/** Writes a float WAV source track and returns its path. */
juce::String writeSource (const fixtures::TempFolder& temp, const juce::String& name, float amplitude, int length,
                          double rate = 44100.0, int channels = 2)
{
    // Stored as 32-bit float, so no rounding to integers comes between amplitude and measurement.
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one.
    const auto file = temp.file (name);
    EXPECT_TRUE (fixtures::writeAudioFile (file, fixtures::makeSine (channels, length, rate, 997.0, amplitude), rate,
                                           "WAV", 32));
    return file.getFullPathName();
}
} // namespace

TEST (Cli, HelpDocumentsEveryCommandAndOption)
{
    // The last form asks for help after a command that lacks its folder and sources, so help has
    // to win over the usage error.
    for (const auto& args : { juce::StringArray { "--help" }, juce::StringArray { "help" },
                              juce::StringArray { "-h" }, juce::StringArray { "export", "--help" } })
    {
        const auto run = runCli (args);
        EXPECT_EQ (run.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_TRUE (run.err.isEmpty());
        for (const auto* word : { "measure", "info", "reveal", "export", "--rate", "--match", "--name", "--out",
                                  "Exit status", "WAV", "AIFF", "FLAC", "Ogg Vorbis", "MP3", "8000" })
            EXPECT_TRUE (run.out.contains (word)) << word;
    }
}

TEST (Cli, UsageErrorsExitWithTwo)
{
    fixtures::TempFolder temp;
    const auto source = writeSource (temp, "a.wav", 0.1f, 1000);
    // Eleven sources are one more than the ten slots can take; everything else in this command is
    // valid.
    juce::StringArray eleven { "export", "--out", temp.file ("out").getFullPathName() };
    for (int i = 0; i < 11; ++i)
        eleven.add (source);

    // The cases cover no command, an unknown one, missing sources, a rate that is no number, too
    // low, fractional or absent, options that belong to another command, a missing or empty
    // folder, --match with one source, and too many sources. Most name a readable file, so that
    // the mistake in the arguments alone causes the refusal.
    const std::vector<juce::StringArray> cases {
        {},
        { "frobnicate", source },
        { "measure" },
        { "measure", "--rate", "fast", source },
        { "measure", "--rate", "100", source },
        { "measure", "--rate", "44100.5", source },
        { "measure", "--rate" },
        { "measure", "--bogus", source },
        { "reveal", "--rate", "48000", source },
        { "reveal", "--match", source },
        { "export", source },
        { "export", "--out", "", source },
        { "export", "--out", temp.file ("out").getFullPathName() },
        { "export", "--match", "--out", temp.file ("out").getFullPathName(), source },
        eleven,
    };
    for (const auto& args : cases)
    {
        const auto run = runCli (args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (run.out.isEmpty()) << args.joinIntoString (" ");
        EXPECT_TRUE (run.err.startsWith ("quillane-cli: ")) << run.err;
    }
    // Some cases name this folder, so the arguments have to be settled before it is created.
    EXPECT_FALSE (temp.file ("out").exists());
}

//==============================================================================
TEST (Cli, MeasurePrintsWhatTheLoaderMeasures)
{
    fixtures::TempFolder temp;
    const auto tone = writeSource (temp, "tone.wav", 0.5f, 3 * 44100);
    const auto quiet = writeSource (temp, "quiet mono.wav", 0.05f, 2 * 48000, 48000.0, 1);
    const auto silence = temp.file ("silence.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (silence, fixtures::makeBuffer (2, 44100, [] (int, int) { return 0.0f; }), 44100.0));

    // At the file's own rate: the decoded track as it is.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::StringArray expected;
    for (const auto& path : { tone, quiet, silence.getFullPathName() })
    {
        const auto decoded = TrackDecoder::decodeFile (formats, juce::File (path));
        ASSERT_TRUE (decoded.has_value());
        expected.add (path + "\t" + twoDecimals (LoudnessAnalyzer::measureIntegratedLUFS (decoded->buffer, decoded->sampleRate))
                      + "\t" + twoDecimals (LoudnessAnalyzer::measureTruePeakDBTP (decoded->buffer, decoded->sampleRate)));
    }
    const auto own = runCli ({ "measure", tone, quiet, silence.getFullPathName() });
    EXPECT_EQ (own.exitCode, 0) << own.err;
    EXPECT_EQ (linesOf (own.out), expected);
    // The last field is the true peak. This fixed figure, 20 * log10 (0.5) = -6.02, does not
    // depend on the analyzer that supplied the expected lines above.
    EXPECT_NEAR (linesOf (own.out)[0].fromLastOccurrenceOf ("\t", false, false).getDoubleValue(), -6.02, 0.05)
        << own.out; // a sine at half scale
    EXPECT_TRUE (linesOf (own.out)[2].endsWith ("\t-inf\t-inf")) << own.out;

    // With --rate: exactly what a slot holds after loading in a host at that rate.
    QuillaneAudioProcessor processor;
    processor.prepareToPlay (96000.0, 512);
    processor.loadFileIntoSlot (0, juce::File (tone));
    processor.loadFileIntoSlot (1, juce::File (quiet));
    const auto resampled = runCli ({ "measure", "--rate", "96000", tone, quiet });
    EXPECT_EQ (resampled.exitCode, 0) << resampled.err;
    EXPECT_EQ (linesOf (resampled.out),
               lineList ({ tone + "\t" + twoDecimals (processor.slots[0].lufs) + "\t" + twoDecimals (processor.slots[0].truePeakDb),
                           quiet + "\t" + twoDecimals (processor.slots[1].lufs) + "\t" + twoDecimals (processor.slots[1].truePeakDb) }));
}

TEST (Cli, MeasureGoesOnPastUnreadableFilesAndExitsWithOne)
{
    fixtures::TempFolder temp;
    const auto tone = writeSource (temp, "tone.wav", 0.5f, 44100);
    const auto text = temp.file ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio at all"));
    const auto missing = temp.file ("missing.wav").getFullPathName();

    // The unreadable files stand before and after the good one: the first must not stop the run,
    // and the success in between must not reset the exit status.
    const auto run = runCli ({ "measure", missing, tone, text.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    const auto out = linesOf (run.out);
    ASSERT_EQ (out.size(), 1);
    EXPECT_TRUE (out[0].startsWith (tone + "\t"));
    const auto err = linesOf (run.err);
    ASSERT_EQ (err.size(), 2);
    EXPECT_EQ (err[0], "quillane-cli: " + missing + ": no such file");
    // The name ends in .wav, so the content and not the extension decides; a missing file gets a
    // different reason.
    EXPECT_EQ (err[1], "quillane-cli: " + text.getFullPathName() + ": cannot be decoded as audio");
}

TEST (Cli, InfoAndMeasureTakeWhatOtherToolsWriteAndNameEachRefusal)
{
    fixtures::TempFolder temp;
    const auto source = temp.file ("source.wav");
    ASSERT_TRUE (fixtures::runTool ({ "sox", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", source.getFullPathName(),
                                      "synth", "44100s", "sine", "997", "vol", "0.5" }));
    const auto aifc = temp.file ("sox.aifc");
    const auto streamed = temp.file ("streamed.wav");
    const auto mp3 = temp.file ("lame.mp3");
    const auto low = temp.file ("low rate.wav");
    ASSERT_TRUE (fixtures::runTool ({ "sox", source.getFullPathName(), aifc.getFullPathName() }));
    // Writing into a pipe, ffmpeg cannot seek back to fill in the sizes in the WAV header, so the
    // reader must find the length without them. The paths are passed as $0 and $1, which keeps
    // spaces in them from splitting the command.
    ASSERT_TRUE (fixtures::runTool ({ "sh", "-c", "ffmpeg -v error -i \"$0\" -f wav - | cat > \"$1\"",
                                      source.getFullPathName(), streamed.getFullPathName() }));
    ASSERT_TRUE (fixtures::runTool ({ "lame", "--quiet", "-V2", source.getFullPathName(), mp3.getFullPathName() }));
    ASSERT_TRUE (fixtures::runTool ({ "sox", source.getFullPathName(), "-r", "4000", low.getFullPathName() }));

    const auto run = runCli ({ "info", aifc.getFullPathName(), streamed.getFullPathName(), mp3.getFullPathName(),
                               low.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    // The fields are path, format, rate, channels and length in samples. The MP3 must report 44100
    // too, although whole frames of 1152 samples make at least 39 * 1152 = 44928, so the encoder's
    // padding may not be counted.
    EXPECT_EQ (linesOf (run.out), lineList ({ aifc.getFullPathName() + "\tAIFF file\t44100\t2\t44100",
                                              streamed.getFullPathName() + "\tWAV file\t44100\t2\t44100",
                                              mp3.getFullPathName() + "\tMP3 file\t44100\t2\t44100" }));
    EXPECT_EQ (linesOf (run.err), juce::StringArray (juce::String ("quillane-cli: " + low.getFullPathName()
                                                                   + ": has a sample rate of 4000 Hz; the lowest that loads is 8000 Hz")));

    const auto measured = runCli ({ "measure", "--rate", "48000", aifc.getFullPathName(), streamed.getFullPathName() });
    EXPECT_EQ (measured.exitCode, 0) << measured.err;
    EXPECT_EQ (linesOf (measured.out).size(), 2);

    // One refused source stops the whole export, so the good file is not written either, unlike
    // info and measure, which carry on.
    const auto exported = runCli ({ "export", "--out", temp.file ("out").getFullPathName(), aifc.getFullPathName(),
                                    low.getFullPathName() });
    EXPECT_EQ (exported.exitCode, 1);
    EXPECT_EQ (linesOf (exported.err), linesOf (run.err)) << "the export names the same reason";
    EXPECT_TRUE (sortedWavFiles (temp.file ("out")).isEmpty());
}

//==============================================================================
TEST (Cli, RevealPrintsStoredNames)
{
    fixtures::TempFolder temp;
    const auto audio = fixtures::makeSine (2, 100, 48000.0, 440.0, 0.1);
    const auto named = temp.file ("x.wav");
    const auto unicode = juce::String::fromUTF8 ("Mélodie – 音楽.flac");
    ASSERT_TRUE (StoredNameWav::writeWav (audio, 48000.0, named, unicode));
    const auto plain = writeSource (temp, "plain.wav", 0.1f, 100);
    const auto sneaky = temp.file ("y.wav");
    // A newline or tab in a stored name would break the output's format of one line per file and
    // one tab between fields, so each must be printed as U+FFFD.
    ASSERT_TRUE (StoredNameWav::writeWav (audio, 48000.0, sneaky, "two\nlines\there"));

    const auto run = runCli ({ "reveal", named.getFullPathName(), plain, sneaky.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    const auto bad = juce::String::charToString (0xFFFD);
    // A file without a stored name prints its path, a tab and nothing more. It stands second
    // because linesOf would trim that tab from the last line.
    EXPECT_EQ (linesOf (run.out), lineList ({ named.getFullPathName() + "\t" + unicode, plain + "\t",
                                              sneaky.getFullPathName() + "\ttwo" + bad + "lines" + bad + "here" }));

    const auto missing = runCli ({ "reveal", temp.file ("gone.wav").getFullPathName(), named.getFullPathName() });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_EQ (linesOf (missing.out), juce::StringArray (juce::String (named.getFullPathName() + "\t" + unicode)));
    EXPECT_EQ (linesOf (missing.err), juce::StringArray (juce::String ("quillane-cli: " + temp.file ("gone.wav").getFullPathName() + ": no such file")));
}

//==============================================================================
TEST (Cli, ExportMakesABlindMatchedSetThatRevealUnlocks)
{
    fixtures::TempFolder temp;
    const juce::StringArray sources { writeSource (temp, "Loud master.wav", 0.6f, 44100),
                                      writeSource (temp, "Quiet master.wav", 0.05f, 30000),
                                      writeSource (temp, "Mono take.wav", 0.2f, 20000, 44100.0, 1) };
    const auto out = temp.file ("blind set");

    juce::StringArray args { "export", "--match", "--name", "Demo", "--rate", "48000", "--out", out.getFullPathName() };
    args.addArray (sources);
    const auto run = runCli (args);
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const juce::StringArray expectedFiles { out.getChildFile ("Demo_A.wav").getFullPathName(),
                                            out.getChildFile ("Demo_B.wav").getFullPathName(),
                                            out.getChildFile ("Demo_C.wav").getFullPathName() };
    EXPECT_EQ (linesOf (run.out), expectedFiles);
    EXPECT_EQ (sortedWavFiles (out), expectedFiles);
    for (const auto& source : sources)
    {
        // The letters are shuffled, so naming a source on either stream could give away which
        // letter hides it.
        const auto name = juce::File (source).getFileNameWithoutExtension();
        EXPECT_FALSE (run.out.contains (name) || run.err.contains (name)) << "the output tells where " << name << " went";
    }

    juce::StringArray revealArgs { "reveal" };
    revealArgs.addArray (expectedFiles);
    const auto revealed = runCli (revealArgs);
    ASSERT_EQ (revealed.exitCode, 0);
    const auto lines = linesOf (revealed.out);
    ASSERT_EQ (lines.size(), 3);

    // Each letter holds the track its stored name names, scaled by one gain,
    // at 48 kHz and 24 bits; the loudest true peak of the set is at -0.1 dBTP.
    QuillaneAudioProcessor reference;
    reference.prepareToPlay (48000.0, 512);
    std::set<juce::String> names;
    double loudestPeak = -200.0;
    for (int i = 0; i < 3; ++i)
    {
        // The stored name is the source's file name with its extension, so it also finds the
        // source again in the temporary folder, whichever letter it got.
        const auto storedName = lines[i].fromFirstOccurrenceOf ("\t", false, false);
        names.insert (storedName);
        reference.loadFileIntoSlot (i, temp.file (storedName));
        ASSERT_TRUE (reference.slots[(size_t) i].loaded) << storedName;
        const auto& track = reference.slots[(size_t) i].buffer;

        const auto exported = readWithJuce (juce::File (expectedFiles[i]));
        ASSERT_TRUE (exported.has_value());
        EXPECT_EQ (exported->sampleRate, 48000.0);
        EXPECT_EQ (exported->bitsPerSample, 24);
        EXPECT_EQ (exported->channels, 2);
        // The set takes the length of its longest track: 44100 samples become 48000. The others,
        // 30000 and 20000 samples, become 32654 and 21769 and are followed by silence.
        EXPECT_EQ (exported->length, 48000);

        // The gain is recovered from the peak ratio on channel 0. Scaling the whole track by it
        // and comparing then shows, to within 1e-4, that one constant gain was applied, with no
        // limiting or change over time.
        const auto gain = exported->audio.getMagnitude (0, 0, track.getNumSamples()) / track.getMagnitude (0, 0, track.getNumSamples());
        // AudioBuffer does not clear new memory. The zeros also stand for the silence after a
        // shorter track, so the comparison checks that too, and the min below sends a mono track
        // to both channels.
        juce::AudioBuffer<float> expected (2, 48000);
        expected.clear();
        for (int c = 0; c < 2; ++c)
            expected.copyFrom (c, 0, track.getReadPointer (std::min (c, track.getNumChannels() - 1)), track.getNumSamples(), gain);
        EXPECT_LE (maxDifference (exported->audio, expected), 1.0e-4f) << storedName;
        // Measured over the track itself: the padding after an abruptly cut
        // sine adds interpolation ringing that the match never saw.
        juce::AudioBuffer<float> trackPart (2, track.getNumSamples());
        for (int c = 0; c < 2; ++c)
            trackPart.copyFrom (c, 0, exported->audio, c, 0, track.getNumSamples());
        loudestPeak = std::max (loudestPeak, LoudnessAnalyzer::measureTruePeakDBTP (trackPart, 48000.0));
    }
    EXPECT_EQ (names, (std::set<juce::String> { "Loud master.wav", "Quiet master.wav", "Mono take.wav" }));
    EXPECT_NEAR (loudestPeak, -0.1, 0.02);
}

TEST (Cli, ExportWithoutMatchKeepsLevelsAtTheDefaultRate)
{
    fixtures::TempFolder temp;
    const auto source = writeSource (temp, "only.wav", 0.3f, 4410);
    const auto out = temp.file ("out");
    const auto run = runCli ({ "export", "--out", out.getFullPathName(), source });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (linesOf (run.out), juce::StringArray (juce::String (out.getChildFile ("A.wav").getFullPathName())));

    QuillaneAudioProcessor reference;
    reference.prepareToPlay (48000.0, 512);
    reference.loadFileIntoSlot (0, juce::File (source));
    const auto exported = readWithJuce (out.getChildFile ("A.wav"));
    ASSERT_TRUE (exported.has_value());
    EXPECT_EQ (exported->sampleRate, 48000.0);
    // With no match asked for, the level must be the source's, apart from a difference the size of
    // 24-bit rounding.
    EXPECT_LE (maxDifference (exported->audio, reference.slots[0].buffer), 2 * quantum24);

    // A second export into the same folder adds a number instead of overwriting.
    const auto again = runCli ({ "export", "--out", out.getFullPathName(), source });
    ASSERT_EQ (again.exitCode, 0) << again.err;
    EXPECT_EQ (linesOf (again.out), juce::StringArray (juce::String (out.getChildFile ("A(2).wav").getFullPathName())));
}

TEST (Cli, ExportOfA24BitMasterNullsAgainstIt)
{
    fixtures::TempFolder temp;
    const auto source = temp.file ("noise master.wav");
    // Full-scale white noise from an independent tool.
    ASSERT_TRUE (fixtures::runTool ({ "sox", "-R", "-r", "48000", "-c", "2", "-n", "-b", "24", source.getFullPathName(),
                                      "synth", "2", "whitenoise" }));
    const auto out = temp.file ("out");
    const auto run = runCli ({ "export", "--rate", "48000", "--out", out.getFullPathName(), source.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // Integers are compared, not floats, and source and export share 48 kHz, so nothing needs
    // resampling. At full scale any gain, clipping or dither would change some values.
    const auto original = fixtures::readInt24Wav (source);
    ASSERT_EQ (original.size(), 2u);
    // Two seconds at 48 kHz; this also keeps two empty results from passing as equal.
    ASSERT_EQ (original[0].size(), 96000u);
    EXPECT_EQ (fixtures::readInt24Wav (out.getChildFile ("A.wav")), original);
}

TEST (Cli, ExportShufflesTheLetters)
{
    fixtures::TempFolder temp;
    const juce::StringArray sources { writeSource (temp, "one.wav", 0.1f, 100), writeSource (temp, "two.wav", 0.2f, 100),
                                      writeSource (temp, "three.wav", 0.3f, 100) };
    std::set<juce::String> firstLetters;
    // Six arrangements: ten exports all putting one track first would happen
    // by chance once in 10^7 runs.
    for (int i = 0; i < 10; ++i)
    {
        // A fresh folder each time, because an existing A.wav would make the tool write A(2).wav
        // and the old file would be read again.
        const auto out = temp.file ("out" + juce::String (i));
        juce::StringArray args { "export", "--out", out.getFullPathName() };
        args.addArray (sources);
        const auto run = runCli (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // A file without a stored name counts as ?, which the last check forbids, so a lost name
        // cannot pass for variety.
        firstLetters.insert (StoredNameWav::readStoredNameChunk (out.getChildFile ("A.wav")).value_or ("?"));
    }
    EXPECT_GT (firstLetters.size(), 1u);
    EXPECT_EQ (firstLetters.count ("?"), 0u);
}

TEST (Cli, ExportErrorsLeaveNoFiles)
{
    fixtures::TempFolder temp;
    const auto good = writeSource (temp, "good.wav", 0.1f, 1000);
    const auto text = temp.file ("text.wav");
    ASSERT_TRUE (text.replaceWithText ("no audio"));
    const auto out = temp.file ("out");

    // The good source comes first here and second in the next run, so the export must leave
    // nothing behind whichever is met first.
    const auto missing = runCli ({ "export", "--out", out.getFullPathName(), good, temp.file ("gone.wav").getFullPathName() });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_EQ (linesOf (missing.err), juce::StringArray (juce::String ("quillane-cli: " + temp.file ("gone.wav").getFullPathName() + ": no such file")));
    EXPECT_TRUE (sortedWavFiles (out).isEmpty());

    const auto undecodable = runCli ({ "export", "--out", out.getFullPathName(), text.getFullPathName(), good });
    EXPECT_EQ (undecodable.exitCode, 1);
    EXPECT_TRUE (undecodable.err.contains ("cannot be decoded as audio"));
    EXPECT_TRUE (sortedWavFiles (out).isEmpty());

    const auto intoFile = runCli ({ "export", "--out", text.getFullPathName(), good });
    EXPECT_EQ (intoFile.exitCode, 1);
    EXPECT_EQ (linesOf (intoFile.err), juce::StringArray (juce::String ("quillane-cli: " + text.getFullPathName() + ": is a file, not a folder")));
    EXPECT_EQ (text.loadFileAsString(), "no audio");
}

TEST (Cli, ExportThatRunsOutOfSpaceRemovesWhatItWrote)
{
    const auto prlimit = findProgram ("prlimit");
    if (prlimit == juce::File())
        GTEST_SKIP() << "prlimit is not installed";

    fixtures::TempFolder temp;
    // Equal lengths, so the files differ only by their stored names.
    const juce::StringArray sources { writeSource (temp, "s.wav", 0.1f, 4800),
                                      writeSource (temp, juce::String::repeatedString ("long", 50) + ".wav", 0.1f, 4800) };
    const auto trial = temp.file ("trial");
    juce::StringArray args { "export", "--out", trial.getFullPathName() };
    args.addArray (sources);
    ASSERT_EQ (runCli (args).exitCode, 0);
    juce::int64 smallest = std::numeric_limits<juce::int64>::max();
    for (const auto& f : sortedWavFiles (trial))
        smallest = std::min (smallest, juce::File (f).getSize());

    // Files may grow to the smaller export only: one file is written, the
    // other fails, whichever letter each gets.
    const auto out = temp.file ("out");
    // prlimit sets the largest file size in bytes, so the smaller export just fits and the larger
    // cannot be completed.
    juce::StringArray limited { prlimit.getFullPathName(), "--fsize=" + juce::String (smallest), QUILLANE_CLI_PATH,
                                "export", "--out", out.getFullPathName() };
    limited.addArray (sources);
    // By default a write beyond the limit kills the process with SIGXFSZ. Ignoring the signal,
    // which the started program inherits, turns it into a failed write that the tool can report
    // and clean up after.
    const auto run = runProgram (limited, "trap '' XFSZ");
    EXPECT_EQ (run.exitCode, 1) << run.err;
    EXPECT_TRUE (run.err.contains ("cannot be written")) << run.err;
    // No path may be printed, not even for the file that was written, since it is removed again.
    // The folder itself stays.
    EXPECT_TRUE (run.out.isEmpty());
    EXPECT_TRUE (out.isDirectory());
    EXPECT_TRUE (sortedWavFiles (out).isEmpty());
}
