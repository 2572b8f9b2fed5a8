// The preferences file on any bytes: a processor is created, as a host
// creates one, and reads the file from the user's music folder (under a HOME
// of this process's own).
#include "FuzzSupport.h"
#include "plugin/PluginProcessor.h"

#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("quillane-fuzz-home-" + juce::String ((int) getpid()));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto prefsFile = QuillaneAudioProcessor().globalPrefsFile();
    prefsFile.getParentDirectory().createDirectory();
    prefsFile.replaceWithData (data, size);
    QuillaneAudioProcessor processor;
    // Whatever the file held, the window must be usable.
    if (! (processor.zoom >= 0.75f && processor.zoom <= 2.0f))
        std::abort();
    return 0;
}
