/*
 * Wraps one file descriptor as an output stream that can also read back what it wrote. Small
 * platform functions hide the differences between the Windows and POSIX calls, and the two
 * factories pass them the flags that decide whether the file must be new or must exist. Writing
 * and reading share the descriptor's single offset, so position remembers where the next write
 * belongs and readAt returns the offset there. The first error is kept and makes later writes
 * fail.
 */
#include "ExclusiveFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace
{
#if JUCE_WINDOWS
// Without _O_BINARY the runtime would write each line feed byte as two bytes and damage the audio.
int openFile (const juce::File& file, int flags) { return _wopen (file.getFullPathName().toWideCharPointer(), flags | _O_BINARY, _S_IREAD | _S_IWRITE); }
juce::int64 seekTo (int fd, juce::int64 offset, int whence) { return _lseeki64 (fd, offset, whence); }
// The count is capped at 1 GiB because _write takes an unsigned int and returns an int. The loop
// in write sends the rest, so 3 GiB takes at least three calls.
long long writeSome (int fd, const void* data, size_t n) { return _write (fd, data, (unsigned int) std::min (n, (size_t) 1 << 30)); }
long long readSome (int fd, void* data, size_t n) { return _read (fd, data, (unsigned int) std::min (n, (size_t) 1 << 30)); }
void closeFile (int fd) { _close (fd); }
constexpr int createFlags = _O_RDWR | _O_CREAT | _O_EXCL;
constexpr int existingFlags = _O_RDWR;
#else
int openFile (const juce::File& file, int flags) { return ::open (file.getFullPathName().toRawUTF8(), flags, 0644); }
juce::int64 seekTo (int fd, juce::int64 offset, int whence) { return (juce::int64) ::lseek (fd, (off_t) offset, whence); }
long long writeSome (int fd, const void* data, size_t n) { return ::write (fd, data, n); }
long long readSome (int fd, void* data, size_t n) { return ::read (fd, data, n); }
void closeFile (int fd) { ::close (fd); }
// O_EXCL with O_CREAT fails on any existing entry, a symbolic link included.
constexpr int createFlags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
constexpr int existingFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
#endif
} // namespace

ExclusiveFile::ExclusiveFile (int descriptorToOwn, const juce::File& name) : descriptor (descriptorToOwn), file (name) {}

ExclusiveFile::~ExclusiveFile() { closeFile (descriptor); }

std::unique_ptr<ExclusiveFile> ExclusiveFile::create (const juce::File& file, bool& taken, juce::String& whyNot)
{
    taken = false;
    const auto fd = openFile (file, createFlags);
    if (fd < 0)
    {
        // Copied before anything else runs, since a later library call may change errno.
        const auto error = errno;
        taken = error == EEXIST;
        whyNot = reasonFor (error);
        return nullptr;
    }
    return std::unique_ptr<ExclusiveFile> (new ExclusiveFile (fd, file));
}

std::unique_ptr<ExclusiveFile> ExclusiveFile::openExisting (const juce::File& file, juce::String& whyNot)
{
    const auto fd = openFile (file, existingFlags);
    if (fd < 0)
    {
        whyNot = reasonFor (errno);
        return nullptr;
    }
    // Owned before the checks below, so that their early return also closes the descriptor.
    std::unique_ptr<ExclusiveFile> opened (new ExclusiveFile (fd, file));
    struct stat info {};
    if (::fstat (fd, &info) != 0 || (info.st_mode & S_IFMT) != S_IFREG)
    {
        whyNot = "cannot be written: not a regular file";
        return nullptr;
    }
    return opened;
}

juce::String ExclusiveFile::reasonFor (int error)
{
    juce::String text (std::strerror (error));
    return "cannot be written: " + text.substring (0, 1).toLowerCase() + text.substring (1);
}

// Returns false in every case, so callers can end with its result. A zero error is stored as EIO,
// because zero in firstError means no failure.
bool ExclusiveFile::fail (int error)
{
    if (firstError == 0)
        firstError = error != 0 ? error : EIO;
    return false;
}

juce::Result ExclusiveFile::getStatus() const
{
    return firstError == 0 ? juce::Result::ok() : juce::Result::fail (std::strerror (firstError));
}

juce::int64 ExclusiveFile::getSize()
{
    struct stat info {};
    if (::fstat (descriptor, &info) != 0)
    {
        fail (errno);
        return -1;
    }
    return (juce::int64) info.st_size;
}

bool ExclusiveFile::readAt (juce::int64 offset, void* destination, size_t numBytes)
{
    if (seekTo (descriptor, offset, SEEK_SET) != offset)
        return fail (errno);
    auto* out = static_cast<char*> (destination);
    size_t got = 0;
    auto ok = true;
    while (got < numBytes)
    {
        const auto n = readSome (descriptor, out + got, numBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file: the read fails but firstError stays as it was, so later
        // writes are not blocked.
        if (n <= 0)
        {
            if (n < 0)
                fail (errno);
            ok = false;
            break;
        }
        got += (size_t) n;
    }
    // The seek stands before ok so that the write offset is restored even after a failed read.
    return seekTo (descriptor, position, SEEK_SET) == position && ok;
}

bool ExclusiveFile::isStillAtItsName() const
{
    struct stat own {}, named {};
#if JUCE_WINDOWS
    // No links to swap in for an ordinary user there: the name is the file.
    juce::ignoreUnused (own, named);
    return file.existsAsFile();
#else
    // lstat does not follow a link, so a symbolic link put at the name shows its own inode and the
    // comparison fails, even if it points back to this file.
    return ::fstat (descriptor, &own) == 0 && ::lstat (file.getFullPathName().toRawUTF8(), &named) == 0
           && own.st_dev == named.st_dev && own.st_ino == named.st_ino;
#endif
}

bool ExclusiveFile::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0 || seekTo (descriptor, newPosition, SEEK_SET) != newPosition)
        return fail (errno);
    position = newPosition;
    return true;
}

juce::int64 ExclusiveFile::getPosition() { return position; }

bool ExclusiveFile::write (const void* data, size_t numBytes)
{
    // A short write is no error by itself: the next one names what stopped it
    // (no space, the file size limit...).
    if (firstError != 0)
        return false;
    const auto* in = static_cast<const char*> (data);
    size_t done = 0;
    while (done < numBytes)
    {
        const auto n = writeSome (descriptor, in + done, numBytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return would otherwise repeat this loop without end, and it sets no errno, hence
        // EIO.
        if (n <= 0)
            return fail (n == 0 ? EIO : errno);
        done += (size_t) n;
        // Partial writes count too, so position keeps step with the descriptor's offset even when
        // a later pass fails.
        position += n;
    }
    return firstError == 0;
}
