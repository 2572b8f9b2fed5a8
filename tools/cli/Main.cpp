// quillane-cli: the plug-in's measuring, name reading and blind export from a
// terminal. Every command goes through the plug-in's own code.
#include "CommandLine.h"

#include "engine/Session.h"
#include "audiofile/TrackDecoder.h"
#include "audiofile/TrackLoader.h"
#include "analysis/LoudnessAnalyzer.h"
#include "analysis/LoudnessMeter.h"
#include "export/ExportWriter.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace
{
constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

constexpr int matchPollMs = 20;
// Generous for ten long tracks on a slow machine; the wait must end somewhere.
constexpr juce::int64 matchTimeoutMs = 30 * 60 * 1000;

void printLine (const juce::String& text) { std::cout << text.toRawUTF8() << '\n'; }

/** A path as one field of a tab-separated line: backslash, tab, newline and
    other control characters escaped C-style, so every line is one record. */
juce::String escapedPath (const juce::String& path)
{
    juce::String result;
    for (auto p = path.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '\\') result << "\\\\";
        else if (c == '\t') result << "\\t";
        else if (c == '\n') result << "\\n";
        else if (c == '\r') result << "\\r";
        else if (c < 0x20 || c == 0x7F) result << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
        else result += c;
    }
    return result;
}

void reportFileError (const juce::String& path, const juce::String& reason)
{
    std::cerr << "quillane-cli: " << escapedPath (path).toRawUTF8() << ": " << reason.toRawUTF8() << std::endl;
}

int usageError (const juce::String& reason)
{
    std::cerr << "quillane-cli: " << reason.toRawUTF8() << "\nTry 'quillane-cli --help'." << std::endl;
    return exitUsage;
}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** "-inf" for no value, else two decimals. */
juce::String formatLevel (double value)
{
    if (! (value > LoudnessAnalyzer::noValue))
        return "-inf";
    char text[64];
    std::snprintf (text, sizeof (text), "%.2f", value);
    return juce::String (text) == "-0.00" ? "0.00" : juce::String (text);
}

/** A stored name printed on one line of a tab-separated table. */
juce::String withoutControlCharacters (const juce::String& name)
{
    juce::String result;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        result += (c < 0x20 || c == 0x7F) ? (juce::juce_wchar) 0xFFFD : c;
    }
    return result;
}

bool checkReadable (const juce::String& path, const juce::File& file)
{
    if (! file.exists())
    {
        reportFileError (path, "no such file");
        return false;
    }
    // A FIFO or device would block the reader or never end.
    if (! TrackDecoder::isRegularFile (file))
    {
        reportFileError (path, "is not a regular file");
        return false;
    }
    if (! juce::FileInputStream (file).openedOk())
    {
        reportFileError (path, "cannot be opened");
        return false;
    }
    return true;
}

//==============================================================================
/** Runs action (path, file) on every readable file argument; the exit status
    is a failure when a file was unreadable or action returned false. */
template <typename Action>
int forEachReadableFile (const CommandLine& commandLine, Action&& action)
{
    int status = exitSuccess;
    for (const auto& path : commandLine.files)
    {
        const auto file = fileFromArgument (path);
        if (! checkReadable (path, file) || ! action (path, file))
            status = exitFailure;
    }
    return status;
}

/** The file read and measured piece by piece, at its own rate, as a slot
    would measure the decoded track (its first two channels, non-finite
    samples as 0): memory stays that of one piece whatever the length. */
std::optional<LoudnessAnalyzer::Measurements> measureStreamed (juce::AudioFormatReader& reader, double rate)
{
    constexpr int pieceLength = 1 << 17;
    const auto channels = std::min ((int) reader.numChannels, 2);
    juce::AudioBuffer<float> piece (channels, pieceLength);
    LoudnessMeter meter (channels, rate);
    for (juce::int64 start = 0; start < reader.lengthInSamples; start += pieceLength)
    {
        const auto count = (int) std::min<juce::int64> (pieceLength, reader.lengthInSamples - start);
        if (! reader.read (&piece, 0, count, start, true, true))
            return std::nullopt;
        TrackDecoder::zeroNonFiniteSamples (piece, count);
        meter.addPiece (piece.getArrayOfReadPointers(), count);
    }
    return LoudnessAnalyzer::Measurements { meter.getIntegratedLUFS(), meter.getTruePeakDBTP() };
}

int runMeasure (const CommandLine& commandLine)
{
    juce::AudioFormatManager formatManager;
    formatManager.registerBasicFormats();

    return forEachReadableFile (commandLine, [&] (const juce::String& path, const juce::File& file) {
        juce::String whyNot;
        juce::String warning;
        auto reader = TrackDecoder::openTrackReader (formatManager, file, whyNot, warning);
        if (reader == nullptr)
        {
            reportFileError (path, whyNot);
            return false;
        }

        // At the file's own rate nothing needs the whole track at once.
        const auto rate = commandLine.rate.value_or (reader->sampleRate);
        if (std::abs (rate - reader->sampleRate) < 1.0)
        {
            if (warning.isNotEmpty())
                reportFileError (path, warning);
            const auto measured = measureStreamed (*reader, rate);
            if (! measured)
            {
                reportFileError (path, "cannot be decoded as audio");
                return false;
            }
            printLine (escapedPath (path) + "\t" + formatLevel (measured->integratedLUFS) + "\t"
                       + formatLevel (measured->truePeakDBTP));
            return true;
        }
        reader.reset();

        // Everything a slot does on loading: decode, resample, overview, measurements.
        const auto track = TrackLoader::prepare (formatManager, file, rate, whyNot);
        if (! track)
        {
            reportFileError (path, whyNot);
            return false;
        }
        if (track->warning.isNotEmpty())
            reportFileError (path, track->warning);
        printLine (escapedPath (path) + "\t" + formatLevel (track->lufs) + "\t" + formatLevel (track->truePeakDb));
        return true;
    });
}

int runInfo (const CommandLine& commandLine)
{
    juce::AudioFormatManager formatManager;
    formatManager.registerBasicFormats();

    return forEachReadableFile (commandLine, [&] (const juce::String& path, const juce::File& file) {
        juce::String whyNot;
        const auto decoded = TrackDecoder::decodeFile (formatManager, file, whyNot);
        if (! decoded)
        {
            reportFileError (path, whyNot);
            return false;
        }
        if (decoded->warning.isNotEmpty())
            reportFileError (path, decoded->warning);
        printLine (escapedPath (path) + "\t" + decoded->formatName + "\t" + juce::String ((juce::int64) decoded->sampleRate) + "\t"
                   + juce::String (decoded->buffer.getNumChannels()) + "\t" + juce::String (decoded->buffer.getNumSamples()));
        return true;
    });
}

int runReveal (const CommandLine& commandLine)
{
    Session session;
    return forEachReadableFile (commandLine, [&session] (const juce::String& path, const juce::File& file) {
        printLine (escapedPath (path) + "\t" + withoutControlCharacters (session.readStoredName (file)));
        return true;
    });
}

//==============================================================================
bool loadTracks (Session& session, const juce::StringArray& paths)
{
    bool allLoaded = true;
    std::vector<int> slotIndices;
    std::vector<juce::File> files;
    for (int i = 0; i < paths.size(); ++i)
    {
        const auto file = fileFromArgument (paths[i]);
        if (! checkReadable (paths[i], file))
        {
            allLoaded = false;
            continue;
        }
        slotIndices.push_back (i);
        files.push_back (file);
    }
    // Several at once, as a drop of several files onto the plug-in loads them.
    const auto reasons = session.loadFilesIntoSlots (slotIndices, files);
    for (size_t i = 0; i < reasons.size(); ++i)
    {
        if (reasons[i].isNotEmpty())
        {
            reportFileError (paths[slotIndices[i]], reasons[i]);
            allLoaded = false;
        }
    }
    return allLoaded;
}

/** Runs the plug-in's match job and waits for it. */
bool runMatch (Session& session)
{
    session.startAnalysis (AnalysisTask::Match);
    const auto deadline = juce::Time::currentTimeMillis() + matchTimeoutMs;
    while (session.analysisStatus.load() == Session::Running
           && juce::Time::currentTimeMillis() < deadline)
        juce::Thread::sleep (matchPollMs);

    if (session.analysisStatus.load() == Session::Done)
        return true;
    session.stopAnalysisJob();
    std::cerr << "quillane-cli: the loudness match did not finish" << std::endl;
    return false;
}

bool prepareOutFolder (const juce::String& path, const juce::File& folder)
{
    if (folder.existsAsFile())
    {
        reportFileError (path, "is a file, not a folder");
        return false;
    }
    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        reportFileError (path, "cannot create the folder");
        return false;
    }
    return true;
}

int runExport (const CommandLine& commandLine)
{
    Session session;
    session.prepare (commandLine.rate.value_or (CommandLine::defaultExportRate));

    // A blind set missing a track is no blind set: every file loads or none is written.
    if (! loadTracks (session, commandLine.files))
        return exitFailure;
    if (commandLine.match && ! runMatch (session))
        return exitFailure;

    const auto folder = fileFromArgument (commandLine.outFolder);
    if (! prepareOutFolder (commandLine.outFolder, folder))
        return exitFailure;

    session.drawBlindOrder (commandLine.seed);
    session.exportName = commandLine.name;
    const auto result = ExportWriter::writeFiles (session, folder);

    if (! result.failed.empty())
    {
        for (size_t i = 0; i < result.failed.size(); ++i)
            reportFileError (result.failed[i].getFullPathName(),
                             i < result.failureReasons.size() ? result.failureReasons[i] : "cannot be written");
        for (const auto& file : result.written)
            file.deleteFile();
        return exitFailure;
    }
    for (size_t i = 0; i < result.written.size(); ++i)
    {
        printLine (escapedPath (result.written[i].getFullPathName()));
        if (i < result.clippedSamples.size() && result.clippedSamples[i] > 0)
            reportFileError (result.written[i].getFullPathName(),
                             juce::String (result.clippedSamples[i]) + " samples clipped at full scale");
    }
    return exitSuccess;
}

int run (const juce::StringArray& args)
{
    CommandLine commandLine;
    juce::String error;
    if (! CommandLine::parse (args, commandLine, error))
        return usageError (error);

    switch (commandLine.command)
    {
        case CommandLine::Command::help:
            std::cout << CommandLine::helpText().toRawUTF8();
            return exitSuccess;
        case CommandLine::Command::measure:
            return runMeasure (commandLine);
        case CommandLine::Command::info:
            return runInfo (commandLine);
        case CommandLine::Command::reveal:
            return runReveal (commandLine);
        case CommandLine::Command::exportSet:
            return runExport (commandLine);
    }
    return exitUsage;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // No message manager and no window system: the session's operations run on
    // this thread, and nothing here needs a display or the user's preferences.
    const auto status = run (args);
    std::cout.flush();
    return status;
}
