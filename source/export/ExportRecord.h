#pragma once

#include "export/ExclusiveFile.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

/** Everything one export has made on disk (the folders it created, the
    temporary files it writes, the files it has put in place), so that a
    failed or interrupted export can take it all back: a set is whole or
    absent. Each file is written under a temporary name in the target folder
    and takes its real name only once complete. Any thread: a signal's
    watcher may abandon the export while the writer goes on.
*/
class ExportRecord
{
public:
    ExportRecord() = default;

    /** Creates folder and any missing parent, remembering each it made. */
    bool createFolder (const juce::File& folder);

    /** A new hidden, uniquely named file in folder, created exclusively.
        Nothing, with whyNot, when the system refuses or the export was
        abandoned. */
    std::unique_ptr<ExclusiveFile> createTemporary (const juce::File& folder, juce::String& whyNot);

    /** Gives a complete temporary the first free one of base + extension,
        base(2) + extension, ... in folder, never replacing an entry. Refused
        (whyNot) when its name no longer leads to it. */
    std::optional<juce::File> publish (const ExclusiveFile& temporary, const juce::File& folder,
                                       const juce::String& base, const juce::String& extension, juce::String& whyNot);

    /** Removes every file and then every folder made, newest first. */
    void removeAll();

    /** removeAll, and nothing is created from now on. */
    void abandon();

    /** Forgets everything: what was made stays. */
    void keep();

private:
    void removeAllLocked();

    std::mutex lock;
    bool abandoned = false;
    std::vector<juce::File> folders, files;
    // Not juce::Random: quillane-cli keeps its record to the very end, past
    // JUCE's leak checks.
    std::mt19937_64 random { std::random_device {}() };

    JUCE_DECLARE_NON_COPYABLE (ExportRecord)
};
