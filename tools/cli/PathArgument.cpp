/*
 * Turns the raw bytes of a command-line path into a juce::File for reading or exporting, and into
 * escaped text for messages. Both open methods first ask isReachableAsGiven; a path that passes is
 * used by name, and on Linux any other is opened once and stands in as a path to its descriptor.
 * That descriptor belongs to the object, so a File obtained this way works only while the
 * PathArgument lives. shownChild depends on openFolder having run, since an open descriptor is
 * what tells it to rebuild the folder's name.
 */
#include "PathArgument.h"

#include "audiofile/TrackDecoder.h"
#include "base/DisplayText.h"
#include "base/Utf8.h"
#include "export/ExportRecord.h"

#include <climits>
#include <cstring>
#if JUCE_LINUX
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif
#include <utility>

PathArgument::PathArgument (std::string pathBytes) : bytes (std::move (pathBytes)) {}

PathArgument::~PathArgument()
{
#if JUCE_LINUX
    if (descriptor >= 0)
        ::close (descriptor);
#endif
}

// The source is left with -1, so its destructor closes nothing. A growing vector moves its
// elements and destroys the old ones, which would otherwise close a descriptor still in use.
PathArgument::PathArgument (PathArgument&& other) noexcept
    : bytes (std::move (other.bytes)), descriptor (std::exchange (other.descriptor, -1))
{
}

juce::String PathArgument::shown() const
{
    return DisplayText::escapeBytes (bytes.data(), bytes.size());
}

juce::String PathArgument::name() const
{
    const auto slash = bytes.find_last_of ('/');
    // "a/b.wav" has its slash at 1, so the name starts at 2; without a slash the whole path is the
    // name.
    const auto start = slash == std::string::npos ? 0 : slash + 1;
    return DisplayText::decodeLossy (bytes.data() + start, bytes.size() - start);
}

bool PathArgument::isUtf8() const
{
    return Utf8::isWellFormed (bytes.data(), bytes.size());
}

bool PathArgument::isReachableAsGiven() const
{
    // Comes first because asGiven decodes the bytes as UTF-8. The length test below is strict
    // since PATH_MAX counts the terminating null: with 4096, at most 4095 bytes pass.
    if (! isUtf8())
        return false;
#if JUCE_LINUX && defined(PATH_MAX)
    // A relative path the system opens can be too long once made absolute,
    // as every juce::File is: it is reached through its descriptor then.
    return asGiven().getFullPathName().getNumBytesAsUTF8() < (size_t) PATH_MAX;
#else
    return true;
#endif
}

juce::File PathArgument::asGiven() const
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
}

juce::File PathArgument::throughDescriptor ([[maybe_unused]] bool folder, juce::String& whyNot)
{
#if ! JUCE_LINUX
    whyNot = "has a name that is not UTF-8";
    return {};
#else
    // Non-blocking, so that opening a FIFO returns and it can be refused.
    const auto flags = O_RDONLY | (folder ? O_DIRECTORY : O_NONBLOCK);
    // A later call reuses the descriptor, as when an export checks sizes and then loads the same
    // source.
    if (descriptor < 0)
        descriptor = ::open (bytes.c_str(), flags | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
    {
        whyNot = errno == ENOENT ? juce::String ("no such file")
                                 : "cannot be opened (" + juce::String (std::strerror (errno)) + ")";
        return {};
    }
    return juce::File ("/proc/self/fd/" + juce::String (descriptor));
#endif
}

std::optional<juce::File> PathArgument::openFile (juce::String& whyNot)
{
    const auto file = isReachableAsGiven() ? asGiven() : throughDescriptor (false, whyNot);
    if (file == juce::File())
        return std::nullopt;
    if (! file.exists())
    {
        whyNot = "no such file";
        return std::nullopt;
    }
    // Must precede the trial open below, which would wait on a FIFO that has no writer.
    if (! TrackDecoder::isRegularFile (file))
    {
        whyNot = "is not a regular file";
        return std::nullopt;
    }
    if (! juce::FileInputStream (file).openedOk())
    {
        whyNot = "cannot be opened";
        return std::nullopt;
    }
    return file;
}

std::optional<juce::File> PathArgument::openFolder (ExportRecord& record, juce::String& whyNot)
{
    if (isReachableAsGiven())
    {
        const auto folder = asGiven();
        if (folder.existsAsFile())
            whyNot = "is a file, not a folder";
        else if (! folder.isDirectory() && ! record.createFolder (folder))
            whyNot = "cannot create the folder";
        // whyNot doubles as the verdict, so callers pass it in empty.
        return whyNot.isEmpty() ? std::optional<juce::File> (folder) : std::nullopt;
    }

#if JUCE_LINUX
    // Made by its bytes, which the record cannot name: a folder made here
    // stays if the export fails.
    if (::mkdir (bytes.c_str(), 0777) != 0 && errno != EEXIST)
    {
        whyNot = "cannot create the folder";
        return std::nullopt;
    }
    // EEXIST also comes back when a plain file has the name, so stat tells the two apart.
    struct stat info {};
    if (::stat (bytes.c_str(), &info) == 0 && ! S_ISDIR (info.st_mode))
    {
        whyNot = "is a file, not a folder";
        return std::nullopt;
    }
#endif
    const auto folder = throughDescriptor (true, whyNot);
    if (folder == juce::File())
        return std::nullopt;
    return folder;
}

juce::String PathArgument::shownChild (const juce::File& child) const
{
    if (isReachableAsGiven() || descriptor < 0)
        return DisplayText::escape (child.getFullPathName());

    // The folder as given, made absolute as a UTF-8 folder would be printed.
    std::string path = bytes;
    if (path.empty() || path[0] != '/')
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory().getFullPathName();
        path = std::string (cwd.toRawUTF8()) + "/" + path;
    }
    // In /work, "out//" becomes "/work/out" here, then "/work/out/A.wav" for a child A.wav.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    path += "/";
    path += child.getFileName().toRawUTF8();
    return DisplayText::escapeBytes (path.data(), path.size());
}
