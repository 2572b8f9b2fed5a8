/*
 * Hashes a finished run's tracks and saves its log on a thread of its own. run puts the hashes
 * into the context, then write returns the file made, or an empty one with the reason in whyNot.
 * Both are set before done is released, so whoever sees done as true can read them without a lock.
 */
#include "plugin/AbxResultsWriter.h"

AbxResultsWriter::AbxResultsWriter (ResultsLog::Context contextToWrite, std::vector<juce::File> trackFiles,
                                    AbxRun finishedRun, juce::File resultsFolder)
    : juce::Thread ("QEL Results"),
      context (std::move (contextToWrite)),
      files (std::move (trackFiles)),
      abxRun (std::move (finishedRun)),
      folder (std::move (resultsFolder))
{
    // Started last, when the members that run uses are initialised.
    startThread();
}

AbxResultsWriter::~AbxResultsWriter()
{
    // Hashing cannot be interrupted; it ends with the file.
    stopThread (-1);
}

juce::String AbxResultsWriter::fileNameFor (juce::Time date)
{
    return "ABX " + date.formatted ("%Y-%m-%d %H-%M-%S") + ".txt";
}

void AbxResultsWriter::run()
{
    for (size_t i = 0; i < context.tracks.size() && i < files.size(); ++i)
        context.tracks[i].sha256 = ResultsLog::sha256OfFile (files[i]);

    written = write (ResultsLog::abxText (context, abxRun));
    done.store (true, std::memory_order_release);
}

juce::File AbxResultsWriter::write (const std::string& text)
{
    if (! folder.createDirectory())
    {
        whyNot = "the folder " + folder.getFullPathName() + " cannot be made";
        return {};
    }
    // A name already taken gets a number, so an earlier log isn't overwritten.
    const auto target = folder.getChildFile (fileNameFor (context.date)).getNonexistentSibling (true);
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (text.data(), text.size()))
        {
            whyNot = "it cannot be written: " + out.getStatus().getErrorMessage();
            return {};
        }
        // The stream buffers, so a full disk may show only here. The scope then closes the file
        // before it is renamed.
        out.flush();
        if (out.getStatus().failed())
        {
            whyNot = "it cannot be written: " + out.getStatus().getErrorMessage();
            return {};
        }
    }
    if (! temp.overwriteTargetFileWithTemporary())
    {
        whyNot = "it cannot be renamed into place";
        return {};
    }
    return target;
}
