/*
 * Turns fuzz input into a real file on disk and hands out one shared format manager, both prepared
 * on first use.
 */
#include "FuzzSupport.h"

#include <unistd.h>

namespace fuzz
{
juce::File writeInput (const std::uint8_t* data, std::size_t size, const juce::String& extension)
{
    // The process id in the folder's name keeps parallel fuzz processes from overwriting each
    // other's input.
    static const auto folder = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("quillane-fuzz-" + juce::String ((int) ::getpid()));
        f.createDirectory();
        return f;
    }();
    auto file = folder.getChildFile ("input" + extension);
    file.replaceWithData (data, size);
    return file;
}

juce::AudioFormatManager& formats()
{
    static auto* manager = [] {
        auto* m = new juce::AudioFormatManager();
        m->registerBasicFormats();
        return m;
    }();
    return *manager;
}
} // namespace fuzz
