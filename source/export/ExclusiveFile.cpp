#include "ExclusiveFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#if JUCE_WINDOWS
 #include <io.h>
 #include <sys/stat.h>
#else
 #include <unistd.h>
#endif

namespace
{
// Ten thousand files of one letter in one folder is no export folder any more.
constexpr int maxNumber = 10000;

juce::String reasonFor (int error)
{
    juce::String text (std::strerror (error));
    return "cannot be written: " + text.substring (0, 1).toLowerCase() + text.substring (1);
}
} // namespace

namespace ExclusiveFile
{
bool create (const juce::File& file, bool& taken, juce::String& whyNot)
{
    taken = false;
#if JUCE_WINDOWS
    const auto fd = _wopen (file.getFullPathName().toWideCharPointer(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                            _S_IREAD | _S_IWRITE);
#else
    // O_EXCL with O_CREAT fails on any existing entry, a symbolic link included.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
#endif
    if (fd < 0)
    {
        const auto error = errno;
        taken = error == EEXIST;
        whyNot = reasonFor (error);
        return false;
    }
#if JUCE_WINDOWS
    _close (fd);
#else
    ::close (fd);
#endif
    return true;
}

std::optional<juce::File> createFreeChild (const juce::File& folder, const juce::String& base,
                                           const juce::String& extension, juce::String& whyNot)
{
    for (int number = 1; number <= maxNumber; ++number)
    {
        const auto name = number == 1 ? base : base + "(" + juce::String (number) + ")";
        const auto file = folder.getChildFile (name + extension);
        bool taken = false;
        if (create (file, taken, whyNot))
            return file;
        if (! taken)
            return std::nullopt;
    }
    whyNot = "cannot be written: every numbered name is taken";
    return std::nullopt;
}
} // namespace ExclusiveFile
