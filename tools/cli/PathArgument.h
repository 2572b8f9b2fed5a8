#pragma once

#include <juce_core/juce_core.h>

class ExportRecord;

#include <optional>
#include <string>

/** A path from the command line kept as the bytes the system gave, which
    need not be UTF-8. A juce::String cannot hold such bytes (it would take
    them for other characters, and two names could come out the same), so a
    path that is not UTF-8, or a relative one too long for the system once
    made absolute, is opened by its bytes and reached through its descriptor
    (/proc/self/fd/N) on Linux, and refused elsewhere, where the system's own
    names are Unicode; any other path is used as it is.
*/
class PathArgument
{
public:
    explicit PathArgument (std::string bytes);
    ~PathArgument();

    PathArgument (PathArgument&& other) noexcept;
    PathArgument& operator= (PathArgument&&) = delete;
    PathArgument (const PathArgument&) = delete;
    PathArgument& operator= (const PathArgument&) = delete;

    /** The path as printed: escaped, undecodable bytes as \xHH. */
    juce::String shown() const;

    /** The last part of the path as text (undecodable bytes as U+FFFD): the
        name an export stores. */
    juce::String name() const;

    /** Opens a file to read. Nothing, with the reason (a phrase to follow the
        path), when it is missing, not a regular file or cannot be opened; a
        FIFO or device would block the reader or never end. */
    std::optional<juce::File> openFile (juce::String& whyNot);

    /** The folder, created when missing (through record, so that a failed
        export takes it back). Nothing, with the reason, when it is a file or
        cannot be made or opened. */
    std::optional<juce::File> openFolder (ExportRecord& record, juce::String& whyNot);

    /** A file inside the folder openFolder gave, as printed. */
    juce::String shownChild (const juce::File& child) const;

private:
    bool isUtf8() const;
    /** UTF-8, and short enough once absolute for the system to open. */
    bool isReachableAsGiven() const;
    juce::File asGiven() const;
    juce::File throughDescriptor (bool folder, juce::String& whyNot);

    std::string bytes;
    int descriptor = -1;
};
