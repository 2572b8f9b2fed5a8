/*
 * Finds programs on PATH and runs them through /bin/sh, collecting exit code, output and error
 * text. runTool looks a name up with findProgram, then passes the full path to runProgram, which
 * keeps its output files in a temporary folder that it deletes before returning.
 */
#include "ExternalPrograms.h"

#include <gtest/gtest.h>

namespace fixtures
{
juce::File findProgram (const juce::String& name)
{
    juce::StringArray dirs;
    dirs.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", {});
    for (const auto& dir : dirs)
    {
        const auto candidate = juce::File (dir).getChildFile (name);
        // An empty PATH entry is skipped.
        if (dir.isNotEmpty() && candidate.existsAsFile())
            return candidate;
    }
    return {};
}

ProgramRun runProgram (const juce::StringArray& command, const juce::String& shellPrefix)
{
    const auto folder = juce::File::createTempFile ("quillane-run");
    folder.createDirectory();
    const auto outFile = folder.getChildFile ("out");
    const auto errFile = folder.getChildFile ("err");

    // The shell only redirects: every argument reaches the program unchanged.
    juce::StringArray shell { "/bin/sh", "-c",
                              shellPrefix + "\nout=$1; err=$2; shift 2; exec \"$@\" >\"$out\" 2>\"$err\"",
                              "sh", outFile.getFullPathName(), errFile.getFullPathName() };
    // After "-c" and the script, "sh" becomes $0 and the two files $1 and $2; shift 2 leaves
    // exactly the command in "$@". Because of exec the program replaces the shell, so limits set
    // by shellPrefix apply to it and the exit code is its own.
    shell.addArray (command);

    ProgramRun run;
    juce::ChildProcess process;
    // Flags of 0 ask for no pipes, since the output already goes to files.
    if (! process.start (shell, 0))
    {
        ADD_FAILURE() << "cannot start " << command[0];
        folder.deleteRecursively();
        return run;
    }
    if (! process.waitForProcessToFinish (120000))
    {
        process.kill();
        ADD_FAILURE() << command.joinIntoString (" ") << " did not finish";
    }
    run.exitCode = (int) process.getExitCode();
    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    folder.deleteRecursively();
    return run;
}

bool runTool (const juce::StringArray& command)
{
    const auto program = findProgram (command[0]);
    if (program == juce::File())
    {
        ADD_FAILURE() << command[0] << " is not installed (scripts/setup.sh installs it)";
        return false;
    }
    auto resolved = command;
    resolved.set (0, program.getFullPathName());
    const auto run = runProgram (resolved);
    if (run.exitCode == 0)
        return true;
    ADD_FAILURE() << command.joinIntoString (" ") << " exited with " << run.exitCode << ":\n" << run.err;
    return false;
}
} // namespace fixtures
