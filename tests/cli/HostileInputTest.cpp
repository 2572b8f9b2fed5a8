/*
 * Builds broken, oversized or oddly placed audio files in a temporary folder, runs the built
 * command-line program on them as a child process, and judges it by exit code, standard output and
 * standard error. Input files come from the fixture builders or from the running system, go
 * through a small helper that writes them to disk, and reach the program as path arguments. A
 * second helper puts a time limit around each run, so that a hang becomes a failed exit-code check
 * instead of a stalled test suite. Each test owns its temporary folder and shares no state with
 * the others.
 */
#include "ExportTestSupport.h"
#include "HostileFileFixtures.h"

#include <gtest/gtest.h>

using namespace exporttest;

// The command-line tool on files made to hang it or take its memory: each
// command ends at once, names the fault and goes on to the next file.

namespace
{
/** quillane-cli with a deadline far above any honest run: a hang exits 124. */
ProgramRun runCliWithin10s (const juce::StringArray& args, const juce::String& shellPrefix = {})
{
    // The prefix goes to the shell ahead of timeout, so a folder or memory limit set there is
    // inherited by timeout and by the tool it starts.
    juce::StringArray command { "timeout", "10", QUILLANE_CLI_PATH };
    command.addArray (args);
    return runProgram (command, shellPrefix);
}

// Returns the file even when writing fails: a gtest ASSERT cannot be used in a function that
// returns a value, so the failure is recorded and the caller carries on.
juce::File write (const fixtures::TempFolder& temp, const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = temp.file (name);
    EXPECT_TRUE (writeBytes (file, bytes));
    return file;
}
} // namespace

TEST (CliHostileInput, WideFramesAndShortReadsEndEveryCommandWithTheReason)
{
    fixtures::TempFolder temp;
    const auto good = temp.file ("good.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (good, fixtures::makeSine (2, 4800, 48000.0, 440.0, 0.3), 48000.0));

    struct Case
    {
        // The reason is matched as a prefix in the error text, so it may stop before details that
        // vary, such as the byte counts in the sysfs case.
        juce::File file;
        juce::String reason;
    };
    std::vector<Case> cases {
        { write (temp, "wide.wav", hostile::wideWav (1441, 32, 8)), "has 1441 channels; at most 64 load (the first two are heard)" },
        { write (temp, "wide.aiff", hostile::aiff (2000, 8)), "has 2000 channels; at most 64 load (the first two are heard)" },
    };
#if JUCE_LINUX
    // Says it is 4,096 bytes long and gives a few: the FLAC reader waited for the rest for ever.
    const juce::File sysFile ("/sys/kernel/mm/transparent_hugepage/enabled");
    // Some kernels lack the first file, so the CPU list stands in for it; it too is a sysfs file
    // whose reported size exceeds its content.
    cases.push_back ({ sysFile.existsAsFile() ? sysFile : juce::File ("/sys/devices/system/cpu/online"),
                       "could not be read to its end: the system gave " });
#endif
    for (const auto& c : cases)
    {
        const auto path = c.file.getFullPathName();
        // The bad file comes first, so finding good.wav in the output proves that the tool went on
        // after the failure. The 44100 rate differs from the good file's 48000, which adds a run
        // where measuring involves another rate.
        for (const auto& args : { juce::StringArray { "info", path, good.getFullPathName() },
                                              juce::StringArray { "measure", path, good.getFullPathName() },
                                              juce::StringArray { "measure", "--rate", "44100", path, good.getFullPathName() } })
        {
            const auto run = runCliWithin10s (args);
            // One failed file makes the whole run exit with 1, although the other file was read.
            EXPECT_EQ (run.exitCode, 1) << args.joinIntoString (" ") << ": " << run.err;
            EXPECT_TRUE (run.err.startsWith ("quillane-cli: " + path + ": " + c.reason)) << run.err;
            EXPECT_TRUE (run.out.contains (good.getFullPathName())) << "the next file is still read: " << run.out;
        }
        const auto out = temp.file ("out-" + c.file.getFileName());
        const auto exported = runCliWithin10s ({ "export", "--out", out.getFullPathName(), path, good.getFullPathName() });
        EXPECT_EQ (exported.exitCode, 1) << exported.err;
        EXPECT_TRUE (exported.err.contains (c.reason)) << exported.err;
        // Unlike info and measure, export must leave nothing behind for the good file either when
        // one input fails. The folder itself may be missing or present but empty.
        EXPECT_FALSE (out.exists() && out.getNumberOfChildFiles (juce::File::findFiles) > 0);
    }
}

TEST (CliHostileInput, MetadataBombsAreRefusedWithinASmallAddressSpace)
{
    if (fixtures::builtWithShadowMemorySanitizer)
        GTEST_SKIP() << "the sanitizer's shadow memory alone is larger than any address-space limit";
    fixtures::TempFolder temp;
    // 20 KB files whose chunks claim gigabytes: JUCE's reader allocates what
    // they claim. Under a 1 GB address space that fails at once; refused
    // before JUCE parses them, they cost nothing.
    const auto cues = [] {
        juce::MemoryOutputStream out;
        // A cue chunk starts with its number of cue points, little-endian as writeInt writes it.
        // This claims 2147483647 points, with 20000 zero bytes behind it.
        out.writeInt (0x7FFFFFFF);
        out.writeRepeatedByte (0, 20000);
        return out.getMemoryBlock();
    }();
    // The sizes are expected back as unsigned decimals: 0x80000000 is 2147483648 and 0xFFFFFFF0 is
    // 4294967280. Both would turn negative in a signed 32-bit integer, so the exact text also
    // guards against that. The padded id "cue " appears without its trailing space.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* reason;
    } cases[] = {
        { "bext.wav", hostile::rf64 (100, hostile::chunk ("bext", 0x80000000u, juce::MemoryBlock (20000, true), false)),
          "is damaged: its bext chunk claims 2147483648 bytes, more than the file holds" },
        { "cue.wav", hostile::rf64 (100, hostile::chunk ("cue ", 0xFFFFFFF0u, cues, false)),
          "is damaged: its cue chunk claims 4294967280 bytes, more than the file holds" },
        { "inst.aiff", hostile::aiff (2, 100, hostile::chunk ("INST", 0xFFFFFFF0u, juce::MemoryBlock (20000, true), true)),
          "is damaged: its INST chunk claims 4294967280 bytes, more than the file holds" },
    };
    for (const auto& c : cases)
    {
        const auto path = write (temp, c.name, c.bytes).getFullPathName();
        for (const auto* command : { "info", "measure", "reveal" })
        {
            // ulimit -v counts in units of 1024 bytes, so 1000000 is roughly 1 GB.
            const auto run = runCliWithin10s ({ command, path }, "ulimit -v 1000000");
            if (juce::String (command) == "reveal")
            {
                // No stored name to show, and no crash looking for one.
                EXPECT_TRUE (run.exitCode == 0 || run.exitCode == 1) << command << " " << c.name << ": " << run.err;
                continue;
            }
            EXPECT_EQ (run.exitCode, 1) << command << " " << c.name << ": " << run.err;
            // Compares the whole error output, so an extra line, such as an allocation failure,
            // fails the test too.
            EXPECT_EQ (run.err.trimEnd(), "quillane-cli: " + path + ": " + c.reason) << command;
        }
    }
}

TEST (CliHostileInput, ARelativePathTheSystemOpensIsOpenedHoweverLongItIsOnceAbsolute)
{
    fixtures::TempFolder temp;
    const auto good = temp.file ("good.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (good, fixtures::makeSine (2, 4800, 48000.0, 440.0, 0.3), 48000.0));
    const auto folder = good.getParentDirectory().getFullPathName();

    // Relative, shorter than the system's limit; absolute, 4,096 bytes: one past it.
    const auto wanted = 4096 - (int) folder.getNumBytesAsUTF8() - 1;
    // The extra 1 taken from the length is the slash that joins folder and relative path. Each
    // pass adds 201 bytes, and the remainder ends between 50 and 250, so the file name stays
    // within the usual 255-byte limit. With a 20-byte folder, wanted is 4075: 20 passes give 4020
    // bytes, leaving 55 for 51 letters and ".wav". All the added characters are ASCII, so length()
    // equals the byte count.
    juce::String relative;
    while (wanted - relative.length() > 250)
        relative << juce::String::repeatedString ("d", 200) << "/";
    relative << juce::String::repeatedString ("n", wanted - relative.length() - 4) << ".wav";
    ASSERT_EQ ((int) (folder + "/" + relative).getNumBytesAsUTF8(), 4096);
    const auto inFolder = "cd '" + folder + "'";
    // The shell creates the tree from inside the folder, because the absolute path is too long to
    // open. The path is passed as $1 rather than pasted into the script.
    ASSERT_EQ (runProgram ({ "sh", "-c", "mkdir -p \"$(dirname \"$1\")\" && cp good.wav \"$1\"", "sh", relative }, inFolder)
                   .exitCode,
               0);

    const auto info = runCliWithin10s ({ "info", relative }, inFolder);
    EXPECT_EQ (info.exitCode, 0) << info.err;
    // The last three fields are the rate, channel count and length in samples given to makeSine
    // above.
    EXPECT_EQ (info.out.trimEnd(), relative + "\tWAV file\t48000\t2\t4800");
    const auto measure = runCliWithin10s ({ "measure", relative, "good.wav" }, inFolder);
    EXPECT_EQ (measure.exitCode, 0) << measure.err;
    const auto measured = juce::StringArray::fromLines (measure.out.trimEnd());
    // Must stop here on a wrong count: JUCE returns an empty string for an index out of range, so
    // two missing lines would compare equal below.
    ASSERT_EQ (measured.size(), 2);
    // Both inputs hold the same audio, so everything after the path column has to match.
    EXPECT_EQ (measured[0].fromFirstOccurrenceOf ("\t", false, false), measured[1].fromFirstOccurrenceOf ("\t", false, false));
    const auto exported = runCliWithin10s ({ "export", "--out", "out", relative }, inFolder);
    EXPECT_EQ (exported.exitCode, 0) << exported.err;
    EXPECT_TRUE (temp.file ("out").getChildFile ("A.wav").existsAsFile());

    // Longer than the system opens even as given: its own reason.
    const auto tooLong = relative.upToLastOccurrenceOf ("/", true, false) + juce::String::repeatedString ("m", 300) + ".wav";
    const auto refused = runCliWithin10s ({ "info", tooLong }, inFolder);
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_TRUE (refused.err.contains (": cannot be opened (File name too long)")) << refused.err;

    // juce::File cannot remove what it cannot name.
    EXPECT_EQ (runProgram ({ "rm", "-rf", relative.upToFirstOccurrenceOf ("/", false, false) }, inFolder).exitCode, 0);
}
