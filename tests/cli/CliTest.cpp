/*
 * Runs quillane-cli with many argument lists and checks its exit status, both output streams and
 * the files it leaves. Where a result is a measurement, a resampled track or a shuffle, the tests
 * compute the expected value in-process with the engine's own classes and compare it with what the
 * program printed or wrote. Input comes from fixture writers, from tools such as sox, lame and
 * ffmpeg, or from bytes laid out by hand. Throughout, status 0 means success, 1 a file or resource
 * that failed, and 2 a wrong command line. The tests share no state, and those that need files
 * make their own temporary folder.
 */
#include "ExportTestSupport.h"

#include "AudioFixtures.h"
#include "engine/Session.h"
#include "audiofile/TrackDecoder.h"
#include "analysis/LoudnessAnalyzer.h"
#include "blind/BlindOrder.h"
#include "export/StoredNameWav.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <future>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace exporttest;

namespace
{
// Formats a level the way the expected output lines have it: -6.0206 becomes "-6.02", and a value
// at or below noValue becomes "-inf".
juce::String twoDecimals (double value)
{
    // Written as a negated comparison so that NaN, which compares false with everything, also
    // gives "-inf".
    if (! (value > LoudnessAnalyzer::noValue))
        return "-inf";
    char text[64];
    std::snprintf (text, sizeof (text), "%.2f", value);
    return text;
}

// Builds the expected lines from strings put together at run time. Empty entries are kept, unlike
// in linesOf, so an empty one here could never match.
juce::StringArray lineList (std::initializer_list<juce::String> lines)
{
    juce::StringArray result;
    for (const auto& line : lines)
        result.add (line);
    return result;
}

// Splits captured output into lines for comparison and drops blank ones. The whole text is trimmed
// at its end first, which also takes a trailing tab off the last line: a reveal line with an empty
// name keeps its tab only if another line follows it.
juce::StringArray linesOf (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text.trimEnd());
    lines.removeEmptyStrings();
    return lines;
}

// Lists full paths, without descending into subfolders. A folder that does not exist gives an
// empty list too, so an empty result alone does not tell whether the folder was made.
juce::StringArray sortedWavFiles (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.wav"))
        names.add (f.getFullPathName());
    // findChildFiles promises no order, so the names are sorted before tests compare them with a
    // list or index them.
    names.sort (false);
    return names;
}

/** Writes a float WAV source track and returns its path. */
juce::String writeSource (const fixtures::TempFolder& temp, const juce::String& name, float amplitude, int length,
                          double rate = 44100.0, int channels = 2)
{
    const auto file = temp.file (name);
    // 32-bit float keeps amplitudes above 1.0, which the clipping test needs. The check is EXPECT
    // because gtest's fatal assertions work only in functions that return void, so the path is
    // returned even when writing failed.
    EXPECT_TRUE (fixtures::writeAudioFile (file, fixtures::makeSine (channels, length, rate, 997.0, (double) amplitude), rate,
                                           "WAV", 32));
    return file.getFullPathName();
}
// The result of one run with its output as raw bytes, for names that are not valid UTF-8.
struct ByteRun
{
    // An exit status lies between 0 and 255, so -1 marks a program that did not start or was ended
    // by a signal, and no expected status can match it.
    int exitCode = -1;
    std::string out, err;
};

// Returns the file's bytes unchanged, or an empty string when it cannot be opened. A test that
// expects empty output therefore has to check the exit status as well.
std::string readAll (const std::string& path)
{
    std::string text;
    if (auto* f = std::fopen (path.c_str(), "rb"))
    {
        char buffer[65536];
        for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), f)) > 0;)
            text.append (buffer, n);
        std::fclose (f);
    }
    return text;
}

/** quillane-cli with arguments of any bytes, which a juce::String cannot
    carry, and its output as bytes. */
ByteRun runCliBytes (const fixtures::TempFolder& temp, const std::vector<std::string>& args)
{
    // Both capture files have fixed names in the test's folder, so two calls that share one
    // TempFolder must not run at the same time.
    const std::string outPath = temp.file ("cli-out").getFullPathName().toStdString();
    const std::string errPath = temp.file ("cli-err").getFullPathName().toStdString();
    ByteRun run;
    const auto pid = exporttest::startCli (args, outPath, errPath);
    int status = 0;
    // The pid is tested first because waitpid with -1 would wait for any child of the test
    // process. WEXITSTATUS has a meaning only after WIFEXITED has said yes.
    if (pid > 0 && waitpid (pid, &status, 0) == pid && WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);
    // Read only after the child has been waited for, so the captured output is complete.
    run.out = readAll (outPath);
    run.err = readAll (errPath);
    return run;
}

/** A copy of a file under a name of any bytes. */
bool copyToBytes (const juce::File& from, const std::string& to)
{
    // Only the target name needs raw bytes, so the source is read through JUCE and the copy is
    // written with fopen, which takes the name as it is.
    juce::MemoryBlock data;
    if (! from.loadFileAsData (data))
        return false;
    auto* f = std::fopen (to.c_str(), "wb");
    if (f == nullptr)
        return false;
    const auto ok = std::fwrite (data.getData(), 1, data.getSize(), f) == data.getSize();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may fail to reach the disk only at this point.
    return std::fclose (f) == 0 && ok;
}

// Splits at newlines alone and keeps every other byte. Unlike linesOf it keeps blank lines:
// "a\n\nb" gives three entries, while the newline that ends "a\n" adds none.
std::vector<std::string> lineVector (const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find ('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back (text.substr (start, end - start));
    // A last line without a newline still counts as a line.
    if (start < text.size())
        lines.push_back (text.substr (start));
    return lines;
}
} // namespace

TEST (Cli, HelpDocumentsEveryCommandAndOption)
{
    // Asking for help counts as success: each spelling must exit with 0 and leave standard error
    // empty, also when --help follows a command that would otherwise lack its arguments.
    for (const auto& args : { juce::StringArray { "--help" }, juce::StringArray { "help" },
                              juce::StringArray { "-h" }, juce::StringArray { "export", "--help" } })
    {
        const auto run = runCli (args);
        EXPECT_EQ (run.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_TRUE (run.err.isEmpty());
        for (const auto* word : { "measure", "info", "reveal", "export", "align", "--rate", "--match", "--name", "--out",
                                  "--seed", "Exit status", "WAV", "AIFF", "FLAC", "Ogg Vorbis", "MP3", "8000" })
            EXPECT_TRUE (run.out.contains (word)) << word;
    }
}

TEST (Cli, UsageErrorsExitWithTwo)
{
    fixtures::TempFolder temp;
    const auto source = writeSource (temp, "a.wav", 0.1f, 1000);
    // One readable file given eleven times with a valid --out, so the number of sources is the
    // only thing left to refuse.
    juce::StringArray eleven { "export", "--out", temp.file ("out").getFullPathName() };
    for (int i = 0; i < 11; ++i)
        eleven.add (source);

    // Where a case names a source, it is a readable file, so status 2 has to come from the
    // arguments. Some values sit right at a border: 18446744073709551616 is 2^64, one more than a
    // 64-bit seed can hold, and 1536001 and 00007999 are one step outside the rates from 8000 to
    // 1536000.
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
        { "export", "--seed", "-1", "--out", temp.file ("out").getFullPathName(), source },
        { "export", "--seed", "seven", "--out", temp.file ("out").getFullPathName(), source },
        { "export", "--seed", "18446744073709551616", "--out", temp.file ("out").getFullPathName(), source },
        { "export", "--seed", "99999999999999999999", "--out", temp.file ("out").getFullPathName(), source },
        { "export", "--rate", "1536001", "--out", temp.file ("out").getFullPathName(), source },
        { "export", "--rate", "00007999", "--out", temp.file ("out").getFullPathName(), source },
        { "reveal", "--seed", "7", source },
        eleven,
    };
    for (const auto& args : cases)
    {
        const auto run = runCli (args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (run.out.isEmpty()) << args.joinIntoString (" ");
        EXPECT_TRUE (run.err.startsWith ("quillane-cli: ")) << run.err;
    }
    // Many of the cases name this folder, so its absence shows that arguments are checked before
    // anything is created.
    EXPECT_FALSE (temp.file ("out").exists());
}

//==============================================================================
TEST (Cli, MeasurePrintsWhatTheLoaderMeasures)
{
    fixtures::TempFolder temp;
    const auto tone = writeSource (temp, "tone.wav", 0.5f, 3 * 44100);
    // Mono and at another rate than the first file, so the comparison covers both channel counts
    // and two native rates.
    const auto quiet = writeSource (temp, "quiet mono.wav", 0.05f, 2 * 48000, 48000.0, 1);
    const auto silence = temp.file ("silence.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (silence, fixtures::makeBuffer (2, 44100, [] (int, int) { return 0.0f; }), 44100.0));

    // At the file's own rate: the decoded track as it is.
    juce::AudioFormatManager formats;
    // The manager knows no file formats until this call, so it has to come before the first
    // decode.
    formats.registerBasicFormats();
    juce::StringArray expected;
    // The files are decoded in the order in which they are given to the program, because the two
    // lists are compared line by line.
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
    // The true peak is the last field. 20 * log10(0.5) is -6.02, a value that does not come from
    // the analyzer, so this line checks more than agreement between program and engine.
    EXPECT_NEAR (linesOf (own.out)[0].fromLastOccurrenceOf ("\t", false, false).getDoubleValue(), -6.02, 0.05)
        << own.out; // a sine at half scale
    // Digital silence has no level to print, and both fields must say so in the same way.
    EXPECT_TRUE (linesOf (own.out)[2].endsWith ("\t-inf\t-inf")) << own.out;

    // With --rate: exactly what a slot holds after loading in a host at that rate.
    Session session;
    // The rate is set before the files are loaded, so that the slots hold audio resampled to 96
    // kHz and figures measured on it.
    session.prepare (96000.0);
    session.loadFileIntoSlot (0, juce::File (tone));
    session.loadFileIntoSlot (1, juce::File (quiet));
    const auto resampled = runCli ({ "measure", "--rate", "96000", tone, quiet });
    EXPECT_EQ (resampled.exitCode, 0) << resampled.err;
    EXPECT_EQ (linesOf (resampled.out),
               lineList ({ tone + "\t" + twoDecimals (session.slots[0].lufs) + "\t" + twoDecimals (session.slots[0].truePeakDb),
                           quiet + "\t" + twoDecimals (session.slots[1].lufs) + "\t" + twoDecimals (session.slots[1].truePeakDb) }));
}

TEST (Cli, MeasureReadsAnMp3WithoutAFrameCountToItsRealEnd)
{
    // Quiet, then louder, then loud: stopping where the reader's guess of the
    // length ends would miss the loud end altogether.
    fixtures::TempFolder temp;
    // The order matters: sox joins its inputs in the order given, which puts the loud part at the
    // end.
    juce::StringArray parts;
    for (const auto& [name, seconds, volume] : { std::tuple { "quiet.wav", "1", "0.01" }, { "middle.wav", "6", "0.1" },
                                                 { "loud.wav", "3", "0.7" } })
    {
        parts.add (temp.file (name).getFullPathName());
        ASSERT_TRUE (fixtures::runTool ({ "sox", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", parts.strings.getLast(),
                                          "synth", seconds, "pinknoise", "vol", volume }));
    }
    const auto source = temp.file ("source.wav").getFullPathName();
    juce::StringArray concatenate { "sox" };
    concatenate.addArray (parts);
    concatenate.add (source);
    ASSERT_TRUE (fixtures::runTool (concatenate));
    const auto mp3 = temp.file ("no frame count.mp3").getFullPathName();
    // The -t switch leaves out the header frame that would hold the frame count. -V2 encodes at a
    // variable bit rate, so a length worked out from the bit rate of the quiet first frames is
    // wrong for the rest.
    ASSERT_TRUE (fixtures::runTool ({ "lame", "--quiet", "-t", "-V2", source, mp3 }));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto decoded = TrackDecoder::decodeFile (formats, juce::File (mp3));
    ASSERT_TRUE (decoded.has_value());
    const auto run = runCli ({ "measure", mp3 });
    // The note about the encoder delay goes to standard error, yet the file was measured, so the
    // status stays 0.
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (linesOf (run.out),
               lineList ({ mp3 + "\t" + twoDecimals (LoudnessAnalyzer::measureIntegratedLUFS (decoded->buffer, decoded->sampleRate))
                           + "\t" + twoDecimals (LoudnessAnalyzer::measureTruePeakDBTP (decoded->buffer, decoded->sampleRate)) }));
    // Without the LAME header nothing says how late the audio starts.
    EXPECT_EQ (linesOf (run.err), juce::StringArray ("quillane-cli: " + mp3 + ": records no encoder delay (no LAME or Xing "
                                                     "header): its audio may start late and end with added silence"));
}

TEST (Cli, MeasureGoesOnPastUnreadableFilesAndExitsWithOne)
{
    fixtures::TempFolder temp;
    const auto tone = writeSource (temp, "tone.wav", 0.5f, 44100);
    const auto text = temp.file ("notes.wav");
    // The name ends in .wav but the content is text, so the refusal has to come from decoding and
    // not from the extension.
    ASSERT_TRUE (text.replaceWithText ("not audio at all"));
    const auto missing = temp.file ("missing.wav").getFullPathName();

    // The good file stands between the two bad ones: its line shows that the run went on after the
    // first failure, and the second error that it went on after the success.
    const auto run = runCli ({ "measure", missing, tone, text.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    const auto out = linesOf (run.out);
    ASSERT_EQ (out.size(), 1);
    EXPECT_TRUE (out[0].startsWith (tone + "\t"));
    const auto err = linesOf (run.err);
    ASSERT_EQ (err.size(), 2);
    // Errors come in the order of the arguments, each with its own reason: one file does not
    // exist, the other exists but does not decode.
    EXPECT_EQ (err[0], "quillane-cli: " + missing + ": no such file");
    EXPECT_EQ (err[1], "quillane-cli: " + text.getFullPathName() + ": cannot be decoded as audio");
}

TEST (Cli, InfoAndMeasureTakeWhatOtherToolsWriteAndNameEachRefusal)
{
    fixtures::TempFolder temp;
    const auto source = temp.file ("source.wav");
    // "44100s" is a length in samples, so the source is exactly one second long and the lengths
    // printed further down are known beforehand.
    ASSERT_TRUE (fixtures::runTool ({ "sox", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", source.getFullPathName(),
                                      "synth", "44100s", "sine", "997", "vol", "0.5" }));
    const auto aifc = temp.file ("sox.aifc");
    const auto streamed = temp.file ("streamed.wav");
    const auto mp3 = temp.file ("lame.mp3");
    const auto low = temp.file ("low rate.wav");
    ASSERT_TRUE (fixtures::runTool ({ "sox", source.getFullPathName(), aifc.getFullPathName() }));
    // The pipe through cat gives ffmpeg an output in which it cannot seek back, so the sizes in
    // the WAV header are never filled in. The shell gets the two paths as $0 and $1, which keeps
    // any spaces in them intact.
    ASSERT_TRUE (fixtures::runTool ({ "sh", "-c", "ffmpeg -v error -i \"$0\" -f wav - | cat > \"$1\"",
                                      source.getFullPathName(), streamed.getFullPathName() }));
    ASSERT_TRUE (fixtures::runTool ({ "lame", "--quiet", "-V2", source.getFullPathName(), mp3.getFullPathName() }));
    // 4000 Hz is half of the lowest rate that loads. The file itself is sound, so only the rate
    // can be the reason for the refusal.
    ASSERT_TRUE (fixtures::runTool ({ "sox", source.getFullPathName(), "-r", "4000", low.getFullPathName() }));

    const auto run = runCli ({ "info", aifc.getFullPathName(), streamed.getFullPathName(), mp3.getFullPathName(),
                               low.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    // The fields are path, format, sample rate, channels and length in samples. The MP3 has to
    // give 44100 as well: its frames hold 1152 samples each and 44100 is no multiple of that, so
    // the encoder's delay and padding must have been taken off.
    EXPECT_EQ (linesOf (run.out), lineList ({ aifc.getFullPathName() + "\tAIFF file\t44100\t2\t44100",
                                              streamed.getFullPathName() + "\tWAV file\t44100\t2\t44100",
                                              mp3.getFullPathName() + "\tMP3 file\t44100\t2\t44100" }));
    EXPECT_EQ (linesOf (run.err), juce::StringArray (juce::String ("quillane-cli: " + low.getFullPathName()
                                                                   + ": has a sample rate of 4000 Hz; the lowest that loads is 8000 Hz")));

    const auto measured = runCli ({ "measure", "--rate", "48000", aifc.getFullPathName(), streamed.getFullPathName() });
    EXPECT_EQ (measured.exitCode, 0) << measured.err;
    EXPECT_EQ (linesOf (measured.out).size(), 2);

    // Unlike info, export is all or nothing: one refused source means that the good one is not
    // written either.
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
    // Written without a stored name. Such a file is no error: its line is the path, a tab and
    // nothing more.
    const auto plain = writeSource (temp, "plain.wav", 0.1f, 100);
    const auto sneaky = temp.file ("y.wav");
    // A raw newline or tab in the name would break the format of one line per file with tabs
    // between the fields, so both have to come out escaped.
    ASSERT_TRUE (StoredNameWav::writeWav (audio, 48000.0, sneaky, "two\nlines\there"));
    // Shown unescaped as "abcexe.png", or across lines.
    const auto reordered = temp.file ("z.wav");
    // The bytes encode U+202E, U+2067, U+2028 and U+0085, which turn the reading direction or
    // break the line. The backslash at the end must be printed doubled, so that a real one cannot
    // be taken for the start of an escape.
    ASSERT_TRUE (StoredNameWav::writeWav (audio, 48000.0, reordered,
                                          juce::String::fromUTF8 ("abc\xe2\x80\xaegnp.exe \xe2\x81\xa7x\xe2\x80\xa8y\xc2\x85z\\")));

    // The file without a name is not put last, because linesOf would then trim the tab that its
    // expected line ends in.
    const auto run = runCli ({ "reveal", named.getFullPathName(), plain, sneaky.getFullPathName(), reordered.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (linesOf (run.out), lineList ({ named.getFullPathName() + "\t" + unicode, plain + "\t",
                                              sneaky.getFullPathName() + "\ttwo\\nlines\\there",
                                              reordered.getFullPathName() + "\tabc\\u202egnp.exe \\u2067x\\u2028y\\u0085z\\\\" }));

    // One missing file sets the status to 1, but the name stored in the other is still printed.
    const auto missing = runCli ({ "reveal", temp.file ("gone.wav").getFullPathName(), named.getFullPathName() });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_EQ (linesOf (missing.out), juce::StringArray (juce::String (named.getFullPathName() + "\t" + unicode)));
    EXPECT_EQ (linesOf (missing.err), juce::StringArray (juce::String ("quillane-cli: " + temp.file ("gone.wav").getFullPathName() + ": no such file")));
}

//==============================================================================
TEST (Cli, ExportMakesABlindMatchedSetThatRevealUnlocks)
{
    fixtures::TempFolder temp;
    // The sources differ in level, length and channel count, so the set needs level matching,
    // padding and a second channel for the mono take.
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
    // The paths are printed in the order of the letters, which says nothing about the order of the
    // sources.
    EXPECT_EQ (linesOf (run.out), expectedFiles);
    EXPECT_EQ (sortedWavFiles (out), expectedFiles);
    for (const auto& source : sources)
    {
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
    Session reference;
    // Loads at the same 48 kHz as the export, so that the slots can be compared with the written
    // files sample by sample.
    reference.prepare (48000.0);
    std::set<juce::String> names;
    // Far below any peak in this set, so the first measured file replaces it.
    double loudestPeak = -200.0;
    for (int i = 0; i < 3; ++i)
    {
        const auto storedName = lines[i].fromFirstOccurrenceOf ("\t", false, false);
        names.insert (storedName);
        // The stored name is the complete file name with its extension, so it leads straight back
        // to the source in the temporary folder.
        reference.loadFileIntoSlot (i, temp.file (storedName));
        ASSERT_TRUE (reference.slots[(size_t) i].loaded) << storedName;
        const auto& track = reference.slots[(size_t) i].buffer;

        const auto exported = readWithJuce (juce::File (expectedFiles[i]));
        ASSERT_TRUE (exported.has_value());
        EXPECT_EQ (exported->sampleRate, 48000.0);
        EXPECT_EQ (exported->bitsPerSample, 24);
        EXPECT_EQ (exported->channels, 2);
        // All files get the length of the longest source: 44100 samples at 44.1 kHz last one
        // second, which is 48000 samples at 48 kHz. The 30000-sample source gives about 32,650,
        // and silence fills the rest.
        EXPECT_EQ (exported->length, 48000);

        // The gain is not printed by the program, so it is worked out from the ratio of the peaks,
        // taken over the track's own length on the first channel. One factor must then explain
        // both channels.
        const auto gain = exported->audio.getMagnitude (0, 0, track.getNumSamples()) / track.getMagnitude (0, 0, track.getNumSamples());
        juce::AudioBuffer<float> expected (2, 48000);
        // The buffer starts with undefined content. Clearing it makes the part after the track the
        // silence that the export should hold there.
        expected.clear();
        // std::min picks channel 0 twice for a mono track, so both channels of the export are
        // compared with the same source channel.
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
    // Each source turns up exactly once: three files with three different names leave no room for
    // a duplicate.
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

    // The reference is loaded without any gain, so a level change made by the export would show as
    // a difference. Its 48 kHz is the rate that export uses when no --rate is given.
    Session reference;
    reference.prepare (48000.0);
    reference.loadFileIntoSlot (0, juce::File (source));
    const auto exported = readWithJuce (out.getChildFile ("A.wav"));
    ASSERT_TRUE (exported.has_value());
    EXPECT_EQ (exported->sampleRate, 48000.0);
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
    // The rate equals the source's, so no resampling comes in between and the samples can be
    // expected to pass unchanged.
    const auto run = runCli ({ "export", "--rate", "48000", "--out", out.getFullPathName(), source.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto original = fixtures::readInt24Wav (source);
    ASSERT_EQ (original.size(), 2u);
    // Two seconds at 48 kHz are 96,000 samples per channel. This is checked first so that the
    // comparison below cannot pass on empty or shortened data.
    ASSERT_EQ (original[0].size(), 96000u);
    // Compares the integer samples without any tolerance: a single changed low bit, from dither or
    // rounding, would fail.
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
        // A new folder for each run, because a second export into the same one would write
        // A(2).wav and leave the A.wav read below unchanged.
        const auto out = temp.file ("out" + juce::String (i));
        juce::StringArray args { "export", "--out", out.getFullPathName() };
        args.addArray (sources);
        const auto run = runCli (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // What is collected is the source name stored in A.wav. A file without one adds "?", which
        // the last check rules out, so it cannot pass for a second track.
        firstLetters.insert (StoredNameWav::readStoredNameChunk (out.getChildFile ("A.wav")).value_or ("?"));
    }
    EXPECT_GT (firstLetters.size(), 1u);
    EXPECT_EQ (firstLetters.count ("?"), 0u);
}

TEST (Cli, ExportWithASeedDrawsTheBlindOrderOfThatSeed)
{
    fixtures::TempFolder temp;
    const juce::StringArray sources { writeSource (temp, "one.wav", 0.1f, 100), writeSource (temp, "two.wav", 0.2f, 100),
                                      writeSource (temp, "three.wav", 0.3f, 100), writeSource (temp, "four.wav", 0.4f, 100) };
    // The array has a place for every row the blind order knows. Only the first four are marked,
    // just as the export has four sources, because the permutation is drawn from these flags as
    // well as from the seed.
    std::array<bool, BlindOrder::numRows> loaded {};
    for (int i = 0; i < sources.size(); ++i)
        loaded[(size_t) i] = true;

    // 2^48 and 2^64 - 1 too: every digit is read, none wraps round.
    for (const std::uint64_t seed : { (std::uint64_t) 0, (std::uint64_t) 7, (std::uint64_t) 1 << 48, ~(std::uint64_t) 0 })
    {
        // A new generator for each seed. Carrying one over would start the next permutation from a
        // used state, which the separately started program could not reproduce.
        ShuffleRandom random (seed);
        const auto order = BlindOrder::makeBlindPermutation (loaded, random);
        // The seed goes through std::to_string because it may need all 64 bits: the largest one
        // here has 20 digits.
        const auto out = temp.file ("out" + juce::String (std::to_string (seed)));
        juce::StringArray args { "export", "--seed", juce::String (std::to_string (seed)), "--out", out.getFullPathName() };
        args.addArray (sources);
        ASSERT_EQ (runCli (args).exitCode, 0) << seed;

        for (int row = 0; row < sources.size(); ++row)
        {
            const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + row));
            // order[row] is the index of the source behind that letter: if order[2] is 0, C.wav
            // has to carry the name "one.wav".
            EXPECT_EQ (StoredNameWav::readStoredNameChunk (out.getChildFile (letter + ".wav")).value_or ("?"),
                       juce::File (sources[order[(size_t) row]]).getFileName())
                << "seed " << seed << " row " << letter;
        }
    }
}

TEST (Cli, ExportErrorsLeaveNoFiles)
{
    fixtures::TempFolder temp;
    const auto good = writeSource (temp, "good.wav", 0.1f, 1000);
    const auto text = temp.file ("text.wav");
    ASSERT_TRUE (text.replaceWithText ("no audio"));
    const auto out = temp.file ("out");

    // Here the bad source follows the good one, and in the next run it comes first, so neither
    // position may leave a file behind.
    const auto missing = runCli ({ "export", "--out", out.getFullPathName(), good, temp.file ("gone.wav").getFullPathName() });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_EQ (linesOf (missing.err), juce::StringArray (juce::String ("quillane-cli: " + temp.file ("gone.wav").getFullPathName() + ": no such file")));
    EXPECT_TRUE (sortedWavFiles (out).isEmpty());

    const auto undecodable = runCli ({ "export", "--out", out.getFullPathName(), text.getFullPathName(), good });
    EXPECT_EQ (undecodable.exitCode, 1);
    EXPECT_TRUE (undecodable.err.contains ("cannot be decoded as audio"));
    EXPECT_TRUE (sortedWavFiles (out).isEmpty());

    // The --out path names an existing file. It has to be refused as it stands, and the last check
    // makes sure that its text was not overwritten.
    const auto intoFile = runCli ({ "export", "--out", text.getFullPathName(), good });
    EXPECT_EQ (intoFile.exitCode, 1);
    EXPECT_EQ (linesOf (intoFile.err), juce::StringArray (juce::String ("quillane-cli: " + text.getFullPathName() + ": is a file, not a folder")));
    EXPECT_EQ (text.loadFileAsString(), "no audio");
}

TEST (Cli, ExportThatRunsOutOfSpaceRemovesWhatItWroteAndSaysWhy)
{
    // findProgram gives an empty File when the tool is not installed, and the test is then skipped
    // rather than failed.
    const auto prlimit = findProgram ("prlimit");
    if (prlimit == juce::File())
        GTEST_SKIP() << "prlimit is not installed";

    fixtures::TempFolder temp;
    // The second name has 204 characters, the first five. Both are stored in the exported files,
    // so equal sizes show that the length of a name does not leak into the size.
    const juce::StringArray sources { writeSource (temp, "s.wav", 0.1f, 4800),
                                      writeSource (temp, juce::String::repeatedString ("long", 50) + ".wav", 0.1f, 4800) };
    // An export without limits comes first, because the limits below are derived from the size of
    // its files.
    const auto trial = temp.file ("trial");
    juce::StringArray args { "export", "--out", trial.getFullPathName() };
    args.addArray (sources);
    ASSERT_EQ (runCli (args).exitCode, 0);
    const auto files = sortedWavFiles (trial);
    ASSERT_EQ (files.size(), 2);
    const auto size = juce::File (files[0]).getSize();
    EXPECT_EQ (juce::File (files[1]).getSize(), size) << "files of one export have one size";

    // Files may grow to one byte less than an export's: the first one written
    // fails at its last bytes, and nothing is left.
    // (The limit holds for the captured error output too: it needs a few hundred bytes.)
    for (const auto limit : { size - 1, size / 2, (juce::int64) 1000 })
    {
        const auto out = temp.file ("out " + juce::String (limit));
        juce::StringArray limited { prlimit.getFullPathName(), "--fsize=" + juce::String (limit), QUILLANE_CLI_PATH,
                                    "export", "--out", out.getFullPathName() };
        limited.addArray (sources);
        // A write past the file size limit raises SIGXFSZ, which would end the program. An ignored
        // signal stays ignored across exec, so the write returns an error instead and the program
        // can report it and clean up.
        const auto run = runProgram (limited, "trap '' XFSZ");
        EXPECT_EQ (run.exitCode, 1) << run.err;
        EXPECT_TRUE (run.err.contains ("cannot be written: file too large")) << limit << ": " << run.err;
        EXPECT_TRUE (run.out.isEmpty());
        EXPECT_FALSE (out.exists()) << limit << ": the folder it made is taken back too";
    }
}

//==============================================================================
TEST (Cli, ExportUnderAnAddressSpaceLimitRefusesInsteadOfCrashing)
{
    if (fixtures::builtWithShadowMemorySanitizer)
        GTEST_SKIP() << "the sanitizer's shadow memory alone is larger than any address-space limit";
    fixtures::TempFolder temp;
    // Three one-minute stereo tracks at 44.1 kHz: each takes about 44 MB once
    // decoded and resampled, more while it is measured.
    juce::StringArray sources;
    // Each track gets its own level, 0.1, 0.2 and 0.3, so that --match has something to do.
    for (int i = 0; i < 3; ++i)
        sources.add (writeSource (temp, "track " + juce::String (i) + ".wav", 0.1f * (float) (i + 1), 60 * 44100));

    // Limits from one where nothing fits to one where everything does:
    // every run either succeeds or says it ran out of memory, and leaves nothing.
    int refused = 0, succeeded = 0;
    for (const auto limitMb : { 160, 260, 320, 380, 440, 520, 2000 })
    {
        const auto out = temp.file ("out " + juce::String (limitMb));
        juce::StringArray args { "export", "--match", "--out", out.getFullPathName() };
        args.addArray (sources);
        // ulimit -v counts in units of 1024 bytes, hence the factor: 160 MB becomes 163840.
        const auto run = runCli (args, "ulimit -v " + juce::String (limitMb * 1024));
        const auto files = sortedWavFiles (out);
        if (run.exitCode == 0)
        {
            ++succeeded;
            EXPECT_EQ (files.size(), 3) << limitMb;
            // A status of 0 under a tight limit is not enough; each of the files must also open
            // and decode.
            for (const auto& f : files)
                EXPECT_TRUE (readWithJuce (juce::File (f)).has_value()) << f;
        }
        else
        {
            ++refused;
            EXPECT_EQ (run.exitCode, 1) << limitMb << " MB: " << run.err;
            EXPECT_TRUE (run.err.contains ("not enough memory")) << limitMb << " MB: " << run.err;
            EXPECT_TRUE (files.isEmpty()) << limitMb;
        }
    }
    EXPECT_GT (refused, 0) << "no limit was low enough to refuse";
    EXPECT_GT (succeeded, 0) << "no limit was high enough to export";
}

TEST (Cli, FlacThatClaimsAnHourIsAsLongAsItsAudio)
{
    fixtures::TempFolder temp;
    const auto flac = temp.file ("lying.flac");
    // 24,000 samples at 48 kHz are half a second, the true length that the outputs below must
    // show.
    ASSERT_TRUE (fixtures::runTool ({ "sox", "-R", "-r", "48000", "-c", "2", "-n", "-b", "16", flac.getFullPathName(),
                                      "synth", "24000s", "sine", "997", "vol", "0.5" }));
    // STREAMINFO's 36-bit total sample count (bytes 21-25) set to 10^8.
    juce::MemoryBlock bytes = readBytes (flac);
    // The signature and the block header take four bytes each, and the block and frame sizes ten
    // more. At offset 18 the packed fields begin: sample rate, channels, bit depth and then the
    // sample count.
    auto* b = static_cast<juce::uint8*> (bytes.getData()) + 18;
    constexpr juce::int64 claimed = 100'000'000;
    // The upper half of this byte still belongs to the bit depth and has to survive. The lower
    // half holds the top four bits of the count, which are 0 here because 10^8 fits into 32 bits.
    b[3] = (juce::uint8) ((b[3] & 0xF0) | ((claimed >> 32) & 0x0F));
    // FLAC stores numbers with the highest byte first: 100,000,000 is 0x05F5E100 and is written as
    // 05 F5 E1 00.
    for (int k = 0; k < 4; ++k)
        b[4 + k] = (juce::uint8) ((claimed >> (8 * (3 - k))) & 0xFF);
    ASSERT_TRUE (writeBytes (flac, bytes));

    const auto info = runCli ({ "info", flac.getFullPathName() });
    // The damage is reported on standard error, but the audio that is there decodes, so the
    // command still succeeds.
    EXPECT_EQ (info.exitCode, 0) << info.err;
    EXPECT_EQ (linesOf (info.out), juce::StringArray (juce::String (flac.getFullPathName() + "\tFLAC file\t48000\t2\t24000")));
    EXPECT_EQ (linesOf (info.err), juce::StringArray (juce::String ("quillane-cli: " + flac.getFullPathName()
                                                                    + ": is damaged: its header claims 100000000 samples, but 24000 decode")));

    // measure says so too, reading at the file's rate or resampling.
    for (const auto& rate : { juce::StringArray(), juce::StringArray { "--rate", "44100" } })
    {
        juce::StringArray args { "measure" };
        args.addArray (rate);
        args.add (flac.getFullPathName());
        const auto measured = runCli (args);
        EXPECT_EQ (measured.exitCode, 0) << measured.err;
        EXPECT_EQ (linesOf (measured.err), linesOf (info.err)) << rate.joinIntoString (" ");
    }

    const auto out = temp.file ("out");
    const auto exported = runCli ({ "export", "--out", out.getFullPathName(), flac.getFullPathName() });
    ASSERT_EQ (exported.exitCode, 0) << exported.err;
    const auto written = readWithJuce (out.getChildFile ("A.wav"));
    ASSERT_TRUE (written.has_value());
    EXPECT_EQ (written->length, 24000) << "the export is not padded to the header's claim";
}

TEST (Cli, FilesOfOneExportHaveOneSizeWhateverTheirNames)
{
    fixtures::TempFolder temp;
    // The sources already have the default export rate of 48 kHz, so their 4800 samples stay 4800.
    // The names have different lengths, the last one also different byte and character counts.
    const juce::StringArray sources { writeSource (temp, "a.wav", 0.1f, 4800, 48000.0),
                                      writeSource (temp, "bb.wav", 0.1f, 4800, 48000.0),
                                      writeSource (temp, juce::String::fromUTF8 ("a much longer original name, with ünïcödé.wav"), 0.1f, 4800, 48000.0) };
    const auto out = temp.file ("out");
    juce::StringArray args { "export", "--out", out.getFullPathName() };
    args.addArray (sources);
    const auto run = runCli (args);
    ASSERT_EQ (run.exitCode, 0) << run.err;

    std::set<juce::int64> sizes;
    std::set<juce::String> names;
    for (const auto& f : sortedWavFiles (out))
    {
        sizes.insert (juce::File (f).getSize());
        names.insert (StoredNameWav::readStoredNameChunk (juce::File (f)).value_or ("?"));
        // Independent readers skip the padding and agree on the audio.
        const auto sox = runProgram ({ "soxi", "-s", f });
        EXPECT_EQ (sox.exitCode, 0) << sox.err;
        EXPECT_EQ (sox.out.trim(), "4800");
        const auto riff = readBytes (juce::File (f));
        // The size field at offset 4 counts everything after the first eight bytes. If the padding
        // were left out of it, the field would be smaller than the file.
        EXPECT_EQ ((juce::int64) littleEndian32 (riff, 4), (juce::int64) riff.getSize() - 8);
    }
    // One size for three different names: the file size tells a listener nothing about which
    // source is behind a letter.
    EXPECT_EQ (sizes.size(), 1u);
    EXPECT_EQ (names.size(), 3u);
    EXPECT_EQ (names.count ("?"), 0u);
}

TEST (Cli, EachExportFileIsTakenExclusively)
{
    fixtures::TempFolder temp;
    const juce::StringArray sources { writeSource (temp, "one.wav", 0.1f, 3 * 48000, 48000.0),
                                      writeSource (temp, "two.wav", 0.2f, 3 * 48000, 48000.0),
                                      writeSource (temp, "three.wav", 0.3f, 3 * 48000, 48000.0) };
    const auto out = temp.file ("out");
    ASSERT_TRUE (out.createDirectory());
    // A dangling link where the first file would go: never replaced, never followed.
    const auto target = temp.file ("elsewhere.wav");
    const auto link = out.getChildFile ("A.wav");
    // Makes A.wav in the export folder a link to a path that does not exist. A plain existence
    // test would follow the link and call the name free, which the next check confirms for the
    // target.
    ASSERT_TRUE (target.createSymbolicLink (link, false));
    ASSERT_FALSE (target.exists());

    juce::StringArray args { "export", "--out", out.getFullPathName() };
    args.addArray (sources);
    // Two exports into one folder at once: both succeed, with six different files.
    auto first = std::async (std::launch::async, [&] { return runCli (args); });
    // Both tasks read args by reference, so it must stay unchanged until both results have been
    // collected.
    auto second = std::async (std::launch::async, [&] { return runCli (args); });
    const auto a = first.get(), b = second.get();
    ASSERT_EQ (a.exitCode, 0) << a.err;
    ASSERT_EQ (b.exitCode, 0) << b.err;

    juce::StringArray listed = linesOf (a.out);
    listed.addArray (linesOf (b.out));
    listed.sort (false);
    EXPECT_EQ (listed.size(), 6);
    std::set<juce::String> distinct (listed.begin(), listed.end());
    // Two runs with three sources each. If both had taken the same name, one path would be listed
    // twice and the set would be smaller.
    EXPECT_EQ (distinct.size(), 6u);
    for (const auto& f : listed)
    {
        EXPECT_FALSE (juce::File (f).isSymbolicLink()) << f;
        EXPECT_TRUE (StoredNameWav::readStoredNameChunk (juce::File (f)).has_value()) << f;
    }
    // The letter A is still exported, but under another name, because the link occupies the plain
    // one.
    EXPECT_FALSE (listed.contains (link.getFullPathName()));
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_FALSE (target.exists()) << "the link was followed";
}

TEST (Cli, FifosAreRefusedAndPathsAreEscaped)
{
    fixtures::TempFolder temp;
    const auto fifo = temp.file ("pipe.wav");
    // Opening a pipe for reading blocks until someone writes to it. Nobody does here, so a command
    // that opened it before checking what it is would hang the test.
    ASSERT_TRUE (fixtures::runTool ({ "mkfifo", fifo.getFullPathName() }));
    const auto odd = writeSource (temp, "tab\there\nnewline \\ back.wav", 0.5f, 4410);
    // The path as it must be printed: tab and newline become \t and \n, and the backslash is
    // doubled.
    const auto escaped = temp.folder.getFullPathName() + "/tab\\there\\nnewline \\\\ back.wav";

    for (const auto* command : { "measure", "info", "reveal" })
    {
        const auto run = runCli ({ command, fifo.getFullPathName(), odd });
        EXPECT_EQ (run.exitCode, 1) << command;
        EXPECT_EQ (linesOf (run.err), juce::StringArray (juce::String ("quillane-cli: " + fifo.getFullPathName() + ": is not a regular file")))
            << command;
        const auto lines = linesOf (run.out);
        ASSERT_EQ (lines.size(), 1) << command << ": " << run.out;
        // The path's own tab is escaped, so the first real tab in the line ends the path field.
        // This holds for all three commands, whatever fields follow.
        EXPECT_EQ (lines[0].upToFirstOccurrenceOf ("\t", false, false), escaped) << command;
    }
}

TEST (Cli, LongPrefixesFitTheFileSystemAndWriteFailuresSayWhy)
{
    fixtures::TempFolder temp;
    const auto source = writeSource (temp, "only.wav", 0.1f, 4800, 48000.0);

    // 90 three-byte characters: 270 bytes, more than a file name may hold.
    const auto longName = juce::String::repeatedString (juce::String::fromUTF8 ("音"), 90);
    const auto out = temp.file ("out");
    const auto run = runCli ({ "export", "--name", longName, "--out", out.getFullPathName(), source });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto files = sortedWavFiles (out);
    ASSERT_EQ (files.size(), 1);
    const auto name = juce::File (files[0]).getFileName();
    // A name may take 255 bytes. "_A.wav" needs six of them, which leaves room for at most 83
    // three-byte characters of the prefix; the last check asks for at least 70.
    EXPECT_LE (name.getNumBytesAsUTF8(), 255u);
    EXPECT_TRUE (name.endsWith ("_A.wav")) << name;
    EXPECT_TRUE (name.startsWith (juce::String::repeatedString (juce::String::fromUTF8 ("音"), 70))) << name;
    // Numbered names still fit.
    const auto again = runCli ({ "export", "--name", longName, "--out", out.getFullPathName(), source });
    EXPECT_EQ (again.exitCode, 0) << again.err;

    // A folder the user may not write to says so.
    const auto setpriv = findProgram ("setpriv");
    // Only root may switch to another user, and root itself is not stopped by folder permissions.
    // The check therefore runs as root and starts the program as the unprivileged user 65534.
    if (setpriv != juce::File() && geteuid() == 0)
    {
        const auto locked = temp.file ("locked");
        ASSERT_TRUE (locked.createDirectory());
        // The other user has to be able to pass through the temporary folder. Otherwise the source
        // would be out of reach and the run would fail for a different reason than the one tested.
        ASSERT_TRUE (temp.folder.setExecutePermission (true));
        const auto denied = runProgram ({ setpriv.getFullPathName(), "--reuid=65534", "--regid=65534", "--clear-groups",
                                          QUILLANE_CLI_PATH, "export", "--out", locked.getFullPathName(), source });
        EXPECT_EQ (denied.exitCode, 1) << denied.err;
        EXPECT_EQ (linesOf (denied.err), juce::StringArray (juce::String ("quillane-cli: " + locked.getChildFile ("A.wav").getFullPathName()
                                                                          + ": cannot be written: permission denied")));
    }
}

TEST (Cli, ClippedSamplesAreCountedPerFile)
{
    fixtures::TempFolder temp;
    // +6 dBFS peaks in a float file, beside a track that stays below full scale.
    const auto hot = writeSource (temp, "hot.wav", 2.0f, 4800, 48000.0);
    const auto safe = writeSource (temp, "safe.wav", 0.5f, 4800, 48000.0);
    const auto out = temp.file ("out");
    const auto run = runCli ({ "export", "--out", out.getFullPathName(), hot, safe });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // The expected count is taken from the track as a slot holds it at the export's rate, because
    // resampling from another rate would change how many samples lie above full scale.
    juce::int64 expected = 0;
    Session reference;
    reference.prepare (48000.0);
    juce::String whyNot;
    ASSERT_TRUE (reference.loadFileIntoSlot (0, juce::File (hot), whyNot)) << whyNot;
    const auto& track = reference.slots[0].buffer;
    for (int c = 0; c < track.getNumChannels(); ++c)
        for (int i = 0; i < track.getNumSamples(); ++i)
            expected += std::abs (track.getSample (c, i)) > 1.0f ? 1 : 0;
    // With a count of 0 the comparison below would no longer show that clipped samples are found.
    ASSERT_GT (expected, 0);

    // Named by the source, never by the letter: stderr must not tell a
    // listener which letter is the hot track.
    EXPECT_EQ (linesOf (run.err), juce::StringArray (juce::String ("quillane-cli: " + hot + ": " + juce::String (expected)
                                                                   + " samples clipped at full scale")));
    EXPECT_FALSE (run.err.contains (out.getFullPathName()));
}

// The CLI is the headless engine alone: no window system, and the user's
// preferences are the plug-in's, never read or written here.
TEST (Cli, RunsWithoutADisplayAndLeavesTheHomeFolderAlone)
{
    fixtures::TempFolder temp;
    const auto home = temp.file ("home");
    ASSERT_TRUE (home.createDirectory());
    const auto loud = writeSource (temp, "loud.wav", 0.5f, 44100);
    const auto quiet = writeSource (temp, "quiet.wav", 0.1f, 44100);
    const auto out = temp.file ("out");
    // Shell commands that run before the program. The single quotes protect spaces in the path,
    // and HOME leads to an empty folder so that anything written there can be seen.
    const auto prefix = "unset DISPLAY WAYLAND_DISPLAY XAUTHORITY; export HOME='" + home.getFullPathName() + "'";

    const auto exported = runCli ({ "export", "--match", "--out", out.getFullPathName(), loud, quiet }, prefix);
    EXPECT_EQ (exported.exitCode, 0) << exported.err;
    EXPECT_EQ (sortedWavFiles (out).size(), 2);
    const auto measured = runCli ({ "measure", loud }, prefix);
    EXPECT_EQ (measured.exitCode, 0) << measured.err;
    const auto revealed = runCli ({ "reveal", out.getChildFile ("A.wav").getFullPathName() }, prefix);
    EXPECT_EQ (revealed.exitCode, 0) << revealed.err;
    // The letters are shuffled without a seed, so A.wav may hold either source.
    EXPECT_TRUE (revealed.out.contains ("loud.wav") || revealed.out.contains ("quiet.wav")) << revealed.out;

    // The search goes into subfolders and counts folders too, so an empty settings folder would
    // also fail the test.
    EXPECT_TRUE (home.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty())
        << "nothing written under HOME";
}

//==============================================================================
// Names as the system gives them: bytes, not always UTF-8. Each is read as
// itself (never as the file JUCE would take its bytes for), printed with
// the bytes escaped so no two names print alike, and exported under a
// UTF-8 rendering of its name, without a word of JUCE's on stderr.
TEST (Cli, NamesThatAreNotUtf8AreReadAsTheirBytesAndPrintedEscaped)
{
    fixtures::TempFolder temp;
    // From here on paths are joined as std::string, so that bytes which are no valid UTF-8 reach
    // the system as they are.
    const auto dir = temp.folder.getFullPathName().toStdString() + "/";
    const juce::File source (writeSource (temp, "source.wav", 0.25f, 1000, 48000.0, 1));
    ASSERT_TRUE (temp.file ("over").createDirectory());
    // What JUCE read "over\xc0\xafl.wav" as: another file, of another length.
    writeSource (temp, "over/l.wav", 0.25f, 2000, 48000.0, 1);

    // One file name as its bytes on disk, and the text that the program has to print for it.
    struct Case
    {
        std::string name;
        std::string shown;
    };
    // The tab name is valid UTF-8 and shows that both kinds of escape work side by side. In C++ a
    // hex escape takes in every hex digit that follows, so in a new case the character after one
    // must not be a digit or a letter from a to f.
    const Case cases[] = { { "u\xe9v.wav", "u\\xe9v.wav" },
                           { "u\tv.wav", "u\\tv.wav" },
                           { "over\xc0\xafl.wav", "over\\xc0\\xafl.wav" },
                           { "bad\xff\xfe.wav", "bad\\xff\\xfe.wav" } };
    std::vector<std::string> args { "info" };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (copyToBytes (source, dir + c.name));
        args.push_back (dir + c.name);
    }
    const auto info = runCliBytes (temp, args);
    EXPECT_EQ (info.exitCode, 0) << info.err;
    EXPECT_EQ (info.err, "") << "nothing on stderr, no assertion line either";
    const auto lines = lineVector (info.out);
    // The number of lines is checked first because the loop indexes the cases by line.
    ASSERT_EQ (lines.size(), std::size (cases)) << info.out;
    // The length of 1000 is what tells the files apart: the neighbour "over/l.wav" has 2000
    // samples, so reading it by mistake would show here.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ (lines[i], dir + cases[i].shown + "\tWAV file\t48000\t1\t1000") << i;

    const auto measured = runCliBytes (temp, { "measure", dir + cases[0].name });
    EXPECT_EQ (measured.exitCode, 0) << measured.err;
    EXPECT_EQ (measured.out.substr (0, measured.out.find ('\t')), dir + cases[0].shown);

    // A missing file of such a name is named as given.
    const auto missing = runCliBytes (temp, { "info", dir + "gone\xe9.wav" });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_EQ (missing.err, "quillane-cli: " + dir + "gone\\xe9.wav: no such file\n");

    // Into a folder whose name is no UTF-8 either.
    const auto out = dir + "out\xff";
    const auto exported = runCliBytes (temp, { "export", "--seed", "5", "--out", out, dir + cases[3].name, dir + cases[0].name });
    EXPECT_EQ (exported.exitCode, 0) << exported.err;
    EXPECT_EQ (exported.err, "");
    // The printed folder has its odd byte escaped, while the folder on disk keeps the raw byte.
    // The reveal call below therefore uses the raw path and not the printed one.
    EXPECT_EQ (lineVector (exported.out), (std::vector<std::string> { dir + "out\\xff/A.wav", dir + "out\\xff/B.wav" }));

    const auto revealed = runCliBytes (temp, { "reveal", out + "/A.wav", out + "/B.wav" });
    EXPECT_EQ (revealed.exitCode, 0) << revealed.err;
    std::set<std::string> names;
    // Collected as a set, because the test does not fix which of the two tracks seed 5 puts first.
    for (const auto& line : lineVector (revealed.out))
        names.insert (line.substr (line.find ('\t') + 1));
    // The bytes ef bf bd are U+FFFD, the replacement character. Each invalid byte gives one: two
    // for ff fe, one for e9.
    EXPECT_EQ (names, (std::set<std::string> { "bad\xef\xbf\xbd\xef\xbf\xbd.wav", "u\xef\xbf\xbdv.wav" }));
}

// The metadata fallback is capped like the stored name: an 8 MB title once
// took minutes, one character at a time.
TEST (Cli, RevealCapsAnInfoTitleOfMegabytes)
{
    fixtures::TempFolder temp;
    constexpr int titleBytes = 8 << 20;
    juce::MemoryOutputStream title;
    // Every thousandth byte is a control character, first at index 999, so the title also tests
    // the escaping and not only the cut.
    for (int i = 0; i < titleBytes; ++i)
        title.writeByte (i % 1000 == 999 ? '\x01' : 'a');

    juce::MemoryOutputStream wav;
    const auto dataBytes = 200;
    // Inside the LIST chunk come the four letters INFO, the eight-byte header of INAM and the
    // title itself.
    const auto listBytes = 4 + 8 + titleBytes;
    wav.write ("RIFF", 4);
    // The RIFF size covers everything after itself: the WAVE tag, a header and 16 bytes for the
    // format, a header and 200 bytes of samples, and the LIST chunk with its header. The chunk
    // sizes are even, so no padding bytes are needed.
    wav.writeInt (4 + 8 + 16 + 8 + dataBytes + 8 + listBytes);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    // Format 1 is plain PCM, followed by one channel. At 48,000 samples a second and two bytes
    // each, the byte rate below is 96,000 and the block size 2.
    wav.writeShort (1);
    wav.writeShort (1);
    wav.writeInt (48000);
    wav.writeInt (96000);
    wav.writeShort (2);
    wav.writeShort (16);
    wav.write ("data", 4);
    wav.writeInt (dataBytes);
    wav.writeRepeatedByte (0, dataBytes);
    wav.write ("LIST", 4);
    wav.writeInt (listBytes);
    wav.write ("INFOINAM", 8);
    wav.writeInt (titleBytes);
    wav << title.getMemoryBlock();
    const auto file = temp.file ("titled.wav");
    ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getDataSize()));

    const auto run = runCli ({ "reveal", file.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    const auto name = run.out.trimEnd().fromFirstOccurrenceOf ("\t", false, false);
    // 65,536 bytes of title, 65 of them control characters printed as \x01.
    EXPECT_EQ (name.length(), (int) StoredNameWav::maxNameBytes + 65 * 3);
    EXPECT_TRUE (name.startsWith (juce::String::repeatedString ("a", 999) + "\\x01a"));
}

// Leading zeros change nothing, whatever the number and its length.
TEST (Cli, NumbersAreReadOneWay)
{
    fixtures::TempFolder temp;
    const juce::StringArray sources { writeSource (temp, "one.wav", 0.1f, 100), writeSource (temp, "two.wav", 0.2f, 100),
                                      writeSource (temp, "three.wav", 0.3f, 100), writeSource (temp, "four.wav", 0.4f, 100) };
    // Exports the four sources with the given options and returns the stored names in the order A
    // to D, which is the drawn blind order. Every call needs a folder of its own, since in a used
    // one A.wav would still be the file of the earlier run.
    const auto lettersOf = [&] (const juce::StringArray& options, const juce::String& folder) {
        juce::StringArray args { "export", "--out", temp.file (folder).getFullPathName() };
        args.addArray (options);
        args.addArray (sources);
        const auto run = runCli (args);
        EXPECT_EQ (run.exitCode, 0) << options.joinIntoString (" ") << ": " << run.err;
        juce::StringArray names;
        for (const auto* letter : { "A", "B", "C", "D" })
            names.add (StoredNameWav::readStoredNameChunk (temp.file (folder).getChildFile (juce::String (letter) + ".wav")).value_or ("?"));
        return names;
    };

    // The second value is the lowest rate allowed, so zeros in front must not push a number over
    // the limit either. The third has far more digits than a 64-bit number, though its value is
    // only 44100.
    for (const auto* rate : { "0048000", "00008000", "000000000000000000000000044100" })
    {
        const auto folder = juce::String ("r") + rate;
        // The returned names do not matter here; the call is made for the file whose rate is read
        // next.
        lettersOf ({ "--rate", rate }, folder);
        const auto written = readWithJuce (temp.file (folder).getChildFile ("A.wav"));
        ASSERT_TRUE (written.has_value()) << rate;
        EXPECT_EQ (written->sampleRate, juce::String (rate).getDoubleValue()) << rate;
    }

    // 281474976710656 is 2^48. Equal lists mean that both spellings gave the same seed, because
    // the sources and their order are the same in both runs.
    EXPECT_EQ (lettersOf ({ "--seed", "000281474976710656" }, "s1"), lettersOf ({ "--seed", "281474976710656" }, "s2"));
    EXPECT_EQ (lettersOf ({ "--seed", "00" }, "s3"), lettersOf ({ "--seed", "0" }, "s4"));
}
