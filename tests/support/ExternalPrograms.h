#pragma once

#include <juce_core/juce_core.h>

/** Other programs (sox, lame, ffmpeg, the built tools) run from tests, to make
    real files and to check ours with independent readers. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QUILLANE_SHADOW_MEMORY_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define QUILLANE_SHADOW_MEMORY_SANITIZER 1
 #endif
#endif

namespace fixtures
{
/** True in the AddressSanitizer and ThreadSanitizer builds, whose programs
    (the tools run from tests included) reserve terabytes of address space. */
#ifdef QUILLANE_SHADOW_MEMORY_SANITIZER
constexpr bool builtWithShadowMemorySanitizer = true;
#else
constexpr bool builtWithShadowMemorySanitizer = false;
#endif

/** The full path of a program on PATH, or an empty File. */
juce::File findProgram (const juce::String& name);

struct ProgramRun
{
    int exitCode = -1;
    juce::String out;
    juce::String err;
};

/** Runs a program with separate stdout and stderr; fails the test on a hang.
    shellPrefix: shell commands run first in the same process, such as a file
    size limit. */
ProgramRun runProgram (const juce::StringArray& command, const juce::String& shellPrefix = {});

/** Runs a program the setup script installs (sox, lame, ffmpeg) and returns
    true when it exited with 0; otherwise records a test failure that names
    the command and its error output. */
bool runTool (const juce::StringArray& command);
} // namespace fixtures
