#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A file this process created, written and read back only through the
    descriptor that created it: once created, the name may be swapped for
    anything (a symbolic link to another file included) without a byte
    going anywhere but here. Creation is atomic: nothing is made when an
    entry of that name exists, not even a dangling link, so two writers
    never share a file and nothing existing is replaced. One thread at a
    time.
*/
class ExclusiveFile final : public juce::OutputStream
{
public:
    /** The file, created empty. Nothing when an entry of that name exists
        (taken true) or the system refuses (taken false, whyNot says why:
        permission denied, file name too long...). */
    static std::unique_ptr<ExclusiveFile> create (const juce::File& file, bool& taken, juce::String& whyNot);

    /** An existing regular file opened for reading and writing, never
        through a symbolic link. Nothing, with whyNot, otherwise. */
    static std::unique_ptr<ExclusiveFile> openExisting (const juce::File& file, juce::String& whyNot);

    ~ExclusiveFile() override;

    /** The name it was created or opened under. */
    const juce::File& getFile() const noexcept { return file; }

    /** Ok until a write, seek or read failed; then the first failure, as
        the system's text. */
    juce::Result getStatus() const;

    juce::int64 getSize();

    /** Reads numBytes at offset; false when fewer are there. The write
        position stays where it was. */
    bool readAt (juce::int64 offset, void* destination, size_t numBytes);

    /** True when the name still leads to this file itself, not to
        something put in its place. */
    bool isStillAtItsName() const;

    void flush() override {}
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

    /** "cannot be written: " and the system's text for an error number. */
    static juce::String reasonFor (int error);

private:
    ExclusiveFile (int descriptorToOwn, const juce::File& name);
    bool fail (int error);

    int descriptor = -1;
    juce::File file;
    juce::int64 position = 0;
    int firstError = 0;

    JUCE_DECLARE_NON_COPYABLE (ExclusiveFile)
};
