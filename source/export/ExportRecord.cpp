/*
 * Tracks what one export puts on disk, so that it can be undone as a whole. Folders and files are
 * noted as they are made, and publish changes a file's entry from its temporary to its final name,
 * so removal finds it at either stage. After that keep forgets the entries and leaves the files,
 * while removeAll and abandon delete them. One mutex covers each of these operations, and abandon
 * sets a flag under it that refuses later creation and publishing.
 */
#include "export/ExportRecord.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace
{
// Ten thousand files of one letter in one folder is no export folder any more.
constexpr int maxNumber = 10000;
constexpr int maxTemporaryTries = 100;

/** Renames from to to unless to exists (as anything, a dangling link
    included): 0, or the error number. */
int renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
#if JUCE_WINDOWS
    // Windows' rename never replaces an existing file.
    return _wrename (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer()) == 0 ? 0 : errno;
#else
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* target = to.getFullPathName().toRawUTF8();
 #if JUCE_LINUX && defined(RENAME_NOREPLACE)
    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return 0;
    // File systems without it fall back to a link, which never replaces either.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
 #endif
    // A hard link fails with EEXIST when the target exists, where a plain POSIX rename would
    // replace it. For a moment both names lead to the same file, then the temporary one goes.
    if (::link (source, target) != 0)
        return errno;
    ::unlink (source);
    return 0;
#endif
}
} // namespace

bool ExportRecord::createFolder (const juce::File& folder)
{
    const std::scoped_lock guard (lock);
    if (abandoned)
        return false;
    std::vector<juce::File> missing;
    // Walks from the deepest folder up: for /a/b/c with only /a there, missing holds c, b. The
    // next loop runs backwards and makes b, then c, one at a time so that each is noted. Comparing
    // f with its parent ends the walk at the root.
    for (auto f = folder; ! f.exists() && f.getParentDirectory() != f; f = f.getParentDirectory())
        missing.push_back (f);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    {
        if (! it->createDirectory())
            return false;
        folders.push_back (*it);
    }
    return folder.isDirectory();
}

std::unique_ptr<ExclusiveFile> ExportRecord::createTemporary (const juce::File& folder, juce::String& whyNot)
{
    const std::scoped_lock guard (lock);
    if (abandoned)
    {
        whyNot = "cannot be written: the export was stopped";
        return nullptr;
    }
    for (int i = 0; i < maxTemporaryTries; ++i)
    {
        const auto name = ".quillane-" + juce::String::toHexString ((juce::int64) random()) + ".part";
        bool taken = false;
        auto file = ExclusiveFile::create (folder.getChildFile (name), taken, whyNot);
        if (file != nullptr)
        {
            // Noted under the same lock as the creation, so an abandon on another thread either
            // comes first and prevents the file or comes later and finds this entry.
            files.push_back (file->getFile());
            return file;
        }
        // Only a taken name is worth another random one; a refusal such as a missing permission
        // would just repeat. After the last try whyNot still holds the text of the last collision.
        if (! taken)
            return nullptr;
    }
    return nullptr;
}

std::optional<juce::File> ExportRecord::publish (const ExclusiveFile& temporary, const juce::File& folder,
                                                 const juce::String& base, const juce::String& extension,
                                                 juce::String& whyNot)
{
    const std::scoped_lock guard (lock);
    if (abandoned)
    {
        whyNot = "cannot be written: the export was stopped";
        return std::nullopt;
    }
    // What a name swapped in would bring is not what was written.
    if (! temporary.isStillAtItsName())
    {
        whyNot = "cannot be written: its temporary file was replaced while it was written";
        return std::nullopt;
    }
    for (int number = 1; number <= maxNumber; ++number)
    {
        const auto target = folder.getChildFile ((number == 1 ? base : base + "(" + juce::String (number) + ")") + extension);
        // Trying the rename itself, without first asking whether the target exists, leaves no gap
        // in which another export could take the name.
        const auto error = renameWithoutReplacing (temporary.getFile(), target);
        if (error == 0)
        {
            for (auto& f : files)
                if (f == temporary.getFile())
                    f = target;
            return target;
        }
        if (error != EEXIST)
        {
            whyNot = ExclusiveFile::reasonFor (error);
            return std::nullopt;
        }
    }
    whyNot = "cannot be written: every numbered name is taken";
    return std::nullopt;
}

void ExportRecord::removeAllLocked()
{
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        it->deleteFile();
    // Only emptied folders go: rmdir leaves one that holds anything else.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        it->deleteFile();
    files.clear();
    folders.clear();
}

void ExportRecord::removeAll()
{
    const std::scoped_lock guard (lock);
    removeAllLocked();
}

void ExportRecord::abandon()
{
    const std::scoped_lock guard (lock);
    abandoned = true;
    removeAllLocked();
}

void ExportRecord::keep()
{
    const std::scoped_lock guard (lock);
    files.clear();
    folders.clear();
}
