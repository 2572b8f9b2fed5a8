// An export that is interrupted, sabotaged, or cannot report what it wrote
// leaves nothing behind; one that could never fit a WAV file is refused at once.
#include "ExportTestSupport.h"

#include "AudioFixtures.h"
#include "Waiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <sys/wait.h>
#include <unistd.h>

using namespace exporttest;

namespace
{
/** A mono sox tone of the given seconds at 8 kHz: small on disk, long once
    exported at a high rate. */
juce::String writeLongSource (const fixtures::TempFolder& temp, const juce::String& name, int seconds,
                              int channels = 1)
{
    const auto file = temp.file (name);
    EXPECT_TRUE (fixtures::runTool ({ "sox", "-R", "-n", "-r", "8000", "-c", juce::String (channels), "-b", "16",
                                      file.getFullPathName(), "synth", juce::String (seconds), "sine", "440", "vol",
                                      "0.3" }));
    return file.getFullPathName();
}

/** Every entry of the folder as the system lists it, hidden ones and
    dangling links included. */
juce::StringArray entriesOf (const juce::File& folder)
{
    juce::StringArray names;
    if (auto* dir = opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (const auto* entry = readdir (dir))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.add (entry->d_name);
        closedir (dir);
    }
    names.sort (false);
    return names;
}

/** The entry being written once the folder holds it beside the others
    already there and A.wav when written is 1: the file a signal or a swap
    should catch half-written. Empty when the export ended first. */
juce::String waitForFileInProgress (const juce::File& folder, int written, const juce::StringArray& others,
                                    const std::function<bool()>& ended)
{
    juce::String found;
    fixtures::waitUntil ([&] {
        const auto entries = entriesOf (folder);
        if (entries.size() == others.size() + written + 1 && (written == 0 || entries.contains ("A.wav")))
        {
            for (const auto& e : entries)
                if ((written == 0 || e != "A.wav") && ! others.contains (e))
                    found = e;
            return true;
        }
        return ended();
    }, 120000);
    return found;
}

bool hasEnded (pid_t pid, int& status)
{
    return waitpid (pid, &status, WNOHANG) == pid;
}
} // namespace

TEST (CliExport, SignalsTakeBackEverythingTheExportMade)
{
    fixtures::TempFolder temp;
    // Four minutes at 192 kHz: 138 MB a file, long enough to be caught writing.
    const juce::StringArray sources { writeLongSource (temp, "one.wav", 240), writeLongSource (temp, "two.wav", 240) };

    struct Case
    {
        int signal;
        int written;          // whole files in place when the signal comes
        bool folderExisted;
    };
    const Case cases[] = { { SIGINT, 0, false }, { SIGTERM, 1, false }, { SIGHUP, 1, true }, { SIGINT, 1, true } };
    int index = 0;
    for (const auto& c : cases)
    {
        const auto label = "signal " + juce::String (c.signal) + ", " + juce::String (c.written) + " written";
        const auto out = temp.file ("out " + juce::String (index++)).getChildFile ("set");
        if (c.folderExisted)
        {
            ASSERT_TRUE (out.createDirectory());
            ASSERT_TRUE (out.getChildFile ("mine.txt").replaceWithText ("keep"));
        }
        std::vector<std::string> args { "export", "--rate", "192000", "--out", out.getFullPathName().toStdString() };
        for (const auto& source : sources)
            args.push_back (source.toStdString());
        const auto pid = startCli (args);
        ASSERT_GT (pid, 0);

        int status = 0;
        bool ended = false;
        const auto others = c.folderExisted ? juce::StringArray ("mine.txt") : juce::StringArray();
        const auto caught = waitForFileInProgress (out, c.written, others, [&] { return ended = hasEnded (pid, status); });
        ASSERT_FALSE (ended) << label << ": the export ended before the signal";
        ASSERT_TRUE (caught.isNotEmpty()) << label;
        ASSERT_EQ (kill (pid, c.signal), 0);
        ASSERT_EQ (waitpid (pid, &status, 0), pid);

        EXPECT_TRUE (WIFEXITED (status)) << label << ": died by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
        EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, 128 + c.signal) << label;
        // Both folders it made go, the parent too; one that existed keeps only what it held.
        const auto left = c.folderExisted ? entriesOf (out) : entriesOf (out.getParentDirectory());
        EXPECT_EQ (left.joinIntoString ("|"), c.folderExisted ? "mine.txt" : "") << label;
        EXPECT_EQ (out.getParentDirectory().exists(), c.folderExisted) << label;
    }
}

TEST (CliExport, AFileSwappedForALinkWhileWrittenSendsNothingThroughIt)
{
    fixtures::TempFolder temp;
    const juce::StringArray sources { writeLongSource (temp, "one.wav", 240), writeLongSource (temp, "two.wav", 240) };
    // A whole WAV file outside the folder: appending to it through a link
    // would have worked.
    const auto victim = temp.file ("victim.wav");
    ASSERT_TRUE (fixtures::runTool ({ "sox", "-n", "-r", "8000", "-c", "1", "-b", "16", victim.getFullPathName(), "synth",
                                      "0.1", "sine", "300" }));
    const auto before = readBytes (victim);

    for (const auto written : { 0, 1 })
    {
        const auto out = temp.file ("out " + juce::String (written));
        juce::StringArray args { "export", "--rate", "192000", "--out", out.getFullPathName() };
        args.addArray (sources);
        auto run = std::async (std::launch::async, [&] { return runCli (args); });
        const auto caught = waitForFileInProgress (out, written, {}, [&] {
            return run.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
        });
        ASSERT_TRUE (caught.isNotEmpty()) << written << ": the export ended first";
        // Swapped atomically, as an attacker would: the name now leads outside.
        const auto link = out.getChildFile (".swap");
        ASSERT_EQ (symlink (victim.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (rename (link.getFullPathName().toRawUTF8(), out.getChildFile (caught).getFullPathName().toRawUTF8()), 0);

        const auto result = run.get();
        EXPECT_TRUE (readBytes (victim) == before) << written << ": the file behind the link was written";
        EXPECT_EQ (result.exitCode, 1) << written << ": " << result.err;
        EXPECT_TRUE (result.err.contains ("replaced while it was written")) << result.err;
        EXPECT_TRUE (result.out.isEmpty());
        // The set is absent, the link taken back with it, and the folder it made.
        EXPECT_FALSE (out.exists()) << written << ": " << entriesOf (out).joinIntoString (" ");
    }
}

TEST (CliExport, OutputThatCannotBeWrittenFailsTheCommand)
{
    if (! juce::File ("/dev/full").exists())
        GTEST_SKIP() << "no /dev/full";
    fixtures::TempFolder temp;
    const auto source = temp.file ("a.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (source, fixtures::makeSine (2, 4800, 48000.0, 997.0, 0.2), 48000.0));
    const auto exported = temp.file ("exported");
    ASSERT_EQ (runCli ({ "export", "--out", exported.getFullPathName(), source.getFullPathName() }).exitCode, 0);
    const auto out = temp.file ("out");

    const std::vector<juce::StringArray> cases {
        { "info", source.getFullPathName() },
        { "measure", source.getFullPathName() },
        { "reveal", exported.getChildFile ("A.wav").getFullPathName() },
        { "export", "--out", out.getFullPathName(), source.getFullPathName() },
    };
    for (const auto& args : cases)
    {
        juce::StringArray command { "/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", QUILLANE_CLI_PATH };
        command.addArray (args);
        const auto run = runProgram (command);
        EXPECT_EQ (run.exitCode, 1) << args[0];
        EXPECT_TRUE (run.err.contains ("quillane-cli: cannot write to standard output: no space left on device"))
            << args[0] << ": " << run.err;
    }
    // The set whose names never reached the caller is taken back.
    EXPECT_FALSE (out.exists());
}

TEST (CliExport, AnExportPastWhatAWavFileHoldsIsRefusedBeforeLoading)
{
    fixtures::TempFolder temp;
    // Eight minutes of stereo at 1,536 kHz: 4.4 GB of 24-bit samples.
    const auto source = writeLongSource (temp, "long.wav", 480, 2);
    const auto out = temp.file ("out");
    // Decoding first would need 5.9 GB: under this limit it would run out of
    // memory instead of naming the real reason.
    const auto limit = fixtures::builtWithShadowMemorySanitizer ? juce::String() : juce::String ("ulimit -v 2000000");
    const auto run = runCli ({ "export", "--rate", "1536000", "--out", out.getFullPathName(), source }, limit);
    EXPECT_EQ (run.exitCode, 1) << run.err;
    EXPECT_EQ (run.err.trimEnd(), "quillane-cli: " + out.getFullPathName()
                                      + ": cannot be written: too large for a WAV file (each file would take 4.1 GB; "
                                        "the most is 4 GB)");
    EXPECT_TRUE (run.out.isEmpty());
    EXPECT_FALSE (out.exists());

    // The same at 1,411.2 kHz fits, so no refusal: decoding goes on (and here
    // runs out of the memory it is allowed).
    if (! fixtures::builtWithShadowMemorySanitizer)
    {
        const auto fits = runCli ({ "export", "--rate", "1411200", "--out", out.getFullPathName(), source }, limit);
        EXPECT_FALSE (fits.err.contains ("a WAV file can hold")) << fits.err;
        EXPECT_FALSE (out.exists());
    }
}
