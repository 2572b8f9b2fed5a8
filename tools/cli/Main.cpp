// quillane-cli: the plug-in's measuring, name reading, blind export and
// alignment from a terminal. Every command goes through the plug-in's own code.
#include "CommandLine.h"
#include "InterruptWatcher.h"
#include "PathArgument.h"

#include "engine/Session.h"
#include "audiofile/TrackDecoder.h"
#include "audiofile/TrackLoader.h"
#include "analysis/LoudnessAnalyzer.h"
#include "analysis/LoudnessMeter.h"
#include "analysis/Aligner.h"
#include "export/ExportRecord.h"
#include "export/ExportWriter.h"
#include "blind/RowMapping.h"
#include "base/DisplayText.h"
#include "export/StoredNameWav.h"
#include "listening/ResultsLog.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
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

/** shownPath: a path as DisplayText escapes it, so every line is one record. */
void reportFileError (const juce::String& shownPath, const juce::String& reason)
{
    std::cerr << "quillane-cli: " << shownPath.toRawUTF8() << ": " << reason.toRawUTF8() << std::endl;
}

int usageError (const juce::String& reason)
{
    std::cerr << "quillane-cli: " << reason.toRawUTF8() << "\nTry 'quillane-cli --help'." << std::endl;
    return exitUsage;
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

//==============================================================================
std::vector<PathArgument> pathArguments (const std::vector<std::string>& paths)
{
    std::vector<PathArgument> arguments;
    for (const auto& path : paths)
        arguments.emplace_back (path);
    return arguments;
}

/** Runs action (shown path, file) on every readable file argument; the exit
    status is a failure when a file was unreadable or action returned false. */
template <typename Action>
int forEachReadableFile (const CommandLine& commandLine, Action&& action)
{
    int status = exitSuccess;
    for (auto& argument : pathArguments (commandLine.files))
    {
        juce::String whyNot;
        const auto file = argument.openFile (whyNot);
        if (! file)
            reportFileError (argument.shown(), whyNot);
        if (! file || ! action (argument.shown(), *file))
            status = exitFailure;
    }
    return status;
}

/** The file read and measured piece by piece, at its own rate, as a slot
    would measure the decoded track (its first two channels), refused for
    what decodeFile refuses once read (non-finite samples, a file that shrank
    meanwhile): memory stays that of one piece whatever the length. */
std::optional<LoudnessAnalyzer::Measurements> measureStreamed (juce::AudioFormatReader& reader, double rate,
                                                               const juce::File& file, juce::int64 sizeWhenOpened,
                                                               juce::String& whyNot)
{
    constexpr int pieceLength = 1 << 17;
    const auto channels = std::min ((int) reader.numChannels, 2);
    juce::AudioBuffer<float> piece (channels, pieceLength);
    LoudnessMeter meter (channels, rate);
    juce::int64 nonFinite = 0;
    whyNot = "cannot be decoded as audio";
    for (juce::int64 start = 0; start < reader.lengthInSamples; start += pieceLength)
    {
        const auto count = (int) std::min<juce::int64> (pieceLength, reader.lengthInSamples - start);
        const auto read = reader.read (&piece, 0, count, start, true, true);
        whyNot = TrackDecoder::whyReadFailed (reader);
        if (whyNot.isNotEmpty())
            return std::nullopt;
        whyNot = "cannot be decoded as audio";
        if (! read)
            return std::nullopt;
        nonFinite += TrackDecoder::countNonFiniteSamples (piece, count);
        if (nonFinite == 0)
            meter.addPiece (piece.getArrayOfReadPointers(), count);
    }
    whyNot = TrackDecoder::whyChangedWhileRead (file, sizeWhenOpened);
    if (whyNot.isEmpty() && nonFinite > 0)
        whyNot = TrackDecoder::nonFiniteRefusal (nonFinite);
    if (whyNot.isNotEmpty())
        return std::nullopt;
    return LoudnessAnalyzer::Measurements { meter.getIntegratedLUFS(), meter.getTruePeakDBTP() };
}

int runMeasure (const CommandLine& commandLine)
{
    juce::AudioFormatManager formatManager;
    formatManager.registerBasicFormats();

    return forEachReadableFile (commandLine, [&] (const juce::String& path, const juce::File& file) {
        juce::String whyNot;
        juce::String warning;
        const auto sizeWhenOpened = file.getSize();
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
            const auto measured = measureStreamed (*reader, rate, file, sizeWhenOpened, whyNot);
            if (! measured)
            {
                reportFileError (path, whyNot);
                return false;
            }
            if (const auto lengthWarning = TrackDecoder::whyLengthDiffers (file, reader->lengthInSamples);
                lengthWarning.isNotEmpty())
                reportFileError (path, lengthWarning);
            printLine (path + "\t" + formatLevel (measured->integratedLUFS) + "\t"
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
        printLine (path + "\t" + formatLevel (track->lufs) + "\t" + formatLevel (track->truePeakDb));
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
        printLine (path + "\t" + decoded->formatName + "\t" + juce::String ((juce::int64) decoded->sampleRate) + "\t"
                   + juce::String (decoded->buffer.getNumChannels()) + "\t" + juce::String (decoded->buffer.getNumSamples()));
        return true;
    });
}

int runReveal (const CommandLine& commandLine)
{
    Session session;
    return forEachReadableFile (commandLine, [&session] (const juce::String& path, const juce::File& file) {
        printLine (path + "\t" + DisplayText::escape (StoredNameWav::readStoredName (file, session.formatManager)));
        return true;
    });
}

//==============================================================================
bool loadTracks (Session& session, std::vector<PathArgument>& paths)
{
    bool allLoaded = true;
    std::vector<int> slotIndices;
    std::vector<juce::File> files;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        juce::String whyNot;
        const auto file = paths[i].openFile (whyNot);
        if (! file)
        {
            reportFileError (paths[i].shown(), whyNot);
            allLoaded = false;
            continue;
        }
        slotIndices.push_back ((int) i);
        files.push_back (*file);
    }
    // Several at once, as a drop of several files onto the plug-in loads them.
    const auto reasons = session.loadFilesIntoSlots (slotIndices, files);
    for (size_t i = 0; i < reasons.size(); ++i)
    {
        const auto slot = slotIndices[i];
        if (reasons[i].isNotEmpty())
        {
            reportFileError (paths[(size_t) slot].shown(), reasons[i]);
            allLoaded = false;
        }
        else
        {
            // The name as given, not that of the descriptor it may be read through.
            session.slots[(size_t) slot].fileName = paths[(size_t) slot].name();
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
    if (session.analysisStatus.load() == Session::NeedTwoFiles)
        std::cerr << "quillane-cli: the loudness match needs two tracks with a measurable loudness" << std::endl;
    else
        std::cerr << "quillane-cli: the loudness match did not finish" << std::endl;
    return false;
}

/** Everything printed reached standard output; else says why. A full disk
    or a closed pipe shows only when the buffered lines are flushed. */
bool flushOutput()
{
    std::cout.flush();
    const auto failed = ! std::cout.good() || std::fflush (stdout) != 0 || std::ferror (stdout) != 0;
    if (! failed)
        return true;
    const auto error = errno;
    juce::String text (std::strerror (error != 0 ? error : EIO));
    std::cerr << "quillane-cli: cannot write to standard output: "
              << (text.substring (0, 1).toLowerCase() + text.substring (1)).toRawUTF8() << std::endl;
    return false;
}

/** Refuses at once an export whose files could never be written. Files that
    cannot be opened are left to the loader, which says why. */
bool checkExportSize (std::vector<PathArgument>& sources, const PathArgument& out, double rate)
{
    juce::AudioFormatManager formatManager;
    formatManager.registerBasicFormats();
    std::vector<juce::File> files;
    for (auto& source : sources)
    {
        juce::String ignored;
        if (const auto file = source.openFile (ignored))
            files.push_back (*file);
    }
    const auto refusal = ExportWriter::sizeRefusalBeforeLoading (formatManager, files, rate);
    if (refusal.isEmpty())
        return true;
    reportFileError (out.shown(), refusal);
    return false;
}

/** Clipping by source file, in the order the files were given and after every
    letter is printed: naming the letter would tell a listener which track is
    the hot one. */
void reportClipping (const Session& session, const ExportWriter::Result& result, const std::vector<PathArgument>& sources)
{
    std::vector<juce::int64> clippedPerSlot (Session::numSlots, 0);
    size_t written = 0;
    for (int row = 0; row < Session::numSlots; ++row)
    {
        const auto slot = RowMapping::slotForRow (session.blindOrder, row);
        if (slot < 0 || slot >= Session::numSlots || ! session.slots[(size_t) slot].loaded)
            continue;
        if (written < result.clippedSamples.size())
            clippedPerSlot[(size_t) slot] = result.clippedSamples[written];
        ++written;
    }
    for (size_t slot = 0; slot < sources.size() && slot < clippedPerSlot.size(); ++slot)
        if (clippedPerSlot[slot] > 0)
            reportFileError (sources[slot].shown(),
                             juce::String (clippedPerSlot[slot]) + " samples clipped at full scale");
}

int runExport (const CommandLine& commandLine, ExportRecord& record)
{
    const auto rate = commandLine.rate.value_or (CommandLine::defaultExportRate);
    auto sources = pathArguments (commandLine.files);
    PathArgument out (commandLine.outFolder);
    if (! checkExportSize (sources, out, rate))
        return exitFailure;

    Session session;
    session.prepare (rate);

    // A blind set missing a track is no blind set: every file loads or none is written.
    if (! loadTracks (session, sources))
        return exitFailure;
    if (commandLine.match && ! runMatch (session))
        return exitFailure;

    juce::String whyNot;
    const auto folder = out.openFolder (record, whyNot);
    if (! folder)
    {
        record.removeAll();
        reportFileError (out.shown(), whyNot);
        return exitFailure;
    }

    session.drawBlindOrder (commandLine.seed);
    const auto result = ExportWriter::writeFiles (session, session.blindOrder, commandLine.name, *folder, &record);

    if (! result.failed.empty())
    {
        for (size_t i = 0; i < result.failed.size(); ++i)
            reportFileError (out.shownChild (result.failed[i]),
                             i < result.failureReasons.size() ? result.failureReasons[i] : "cannot be written");
        record.removeAll();
        return exitFailure;
    }
    for (const auto& file : result.written)
        printLine (out.shownChild (file));
    reportClipping (session, result, sources);
    // A set whose names never reached the caller is taken back.
    if (! flushOutput())
    {
        record.removeAll();
        return exitFailure;
    }
    record.keep();
    return exitSuccess;
}

/** The first file is the log, any others the audio to check against it. */
int runVerifyResults (const CommandLine& commandLine)
{
    auto arguments = pathArguments (commandLine.files);
    juce::String whyNot;
    const auto logFile = arguments.front().openFile (whyNot);
    // A results file is a few kilobytes; anything far larger is not one, and
    // is not read into memory.
    constexpr juce::int64 largestLog = 1 << 20;
    if (logFile && logFile->getSize() > largestLog)
        whyNot = "is too large to be a results file";
    juce::MemoryBlock bytes;
    if (whyNot.isNotEmpty() || ! logFile || ! logFile->loadFileAsData (bytes))
    {
        reportFileError (arguments.front().shown(), whyNot.isNotEmpty() ? whyNot : juce::String ("cannot be read"));
        return exitFailure;
    }

    std::vector<ResultsLog::AudioToCheck> audio;
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        const auto file = arguments[i].openFile (whyNot);
        if (! file)
        {
            reportFileError (arguments[i].shown(), whyNot);
            return exitFailure;
        }
        audio.push_back ({ arguments[i].shown(), *file });
    }

    // The checksum is over the bytes as written: no decoding in between.
    const std::string logBytes (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto verification = ResultsLog::verify (logBytes, audio);
    for (const auto& finding : verification.findings)
        printLine (finding);
    return verification.intact ? exitSuccess : exitFailure;
}

//==============================================================================
/** "+1105", "+0" or "-3": a sign always, as the fraction has. */
juce::String signedWhole (int value) { return (value >= 0 ? "+" : "") + juce::String (value); }

juce::String signedFraction (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%+.2f", value);
    return juce::String (text) == "-0.00" ? "+0.00" : juce::String (text);
}

juce::String formatAlignment (const Alignment& found)
{
    if (! found.reliable)
        return "no reliable match: " + found.reason;
    char score[32];
    std::snprintf (score, sizeof (score), "%.3f", found.score);
    auto line = signedWhole (found.offset) + "\t" + signedFraction (found.fraction) + "\t"
                + (found.inverted ? "inverted" : "normal") + "\t" + juce::String (score);
    if (const auto note = found.driftNote(); note.isNotEmpty())
        line << "\t" << note;
    return line;
}

/** The file decoded and, at another rate than rate, resampled to it as a
    slot would be. */
std::optional<juce::AudioBuffer<float>> decodeAtRate (juce::AudioFormatManager& formatManager, const juce::String& path,
                                                      const juce::File& file, double rate)
{
    juce::String whyNot;
    auto decoded = TrackDecoder::decodeFile (formatManager, file, whyNot);
    if (! decoded)
    {
        reportFileError (path, whyNot);
        return std::nullopt;
    }
    if (decoded->warning.isNotEmpty())
        reportFileError (path, decoded->warning);
    if (TrackLoader::playsAsDecoded (decoded->sampleRate, rate))
        return std::move (decoded->buffer);
    juce::AudioBuffer<float> resampled;
    if (! TrackDecoder::resample (decoded->buffer, decoded->sampleRate, rate, resampled, whyNot))
    {
        reportFileError (path, whyNot);
        return std::nullopt;
    }
    return resampled;
}

/** The first file is the reference; every other is aligned to it. */
int runAlign (const CommandLine& commandLine)
{
    juce::AudioFormatManager formatManager;
    formatManager.registerBasicFormats();

    auto arguments = pathArguments (commandLine.files);
    juce::String whyNot;
    const auto referenceFile = arguments.front().openFile (whyNot);
    if (! referenceFile)
    {
        reportFileError (arguments.front().shown(), whyNot);
        return exitFailure;
    }
    auto decodedReference = TrackDecoder::decodeFile (formatManager, *referenceFile, whyNot);
    if (! decodedReference)
    {
        reportFileError (arguments.front().shown(), whyNot);
        return exitFailure;
    }
    if (decodedReference->warning.isNotEmpty())
        reportFileError (arguments.front().shown(), decodedReference->warning);
    const auto rate = decodedReference->sampleRate;

    int status = exitSuccess;
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        const auto path = arguments[i].shown();
        const auto file = arguments[i].openFile (whyNot);
        if (! file)
        {
            reportFileError (path, whyNot);
            status = exitFailure;
            continue;
        }
        const auto track = decodeAtRate (formatManager, path, *file, rate);
        if (! track)
        {
            status = exitFailure;
            continue;
        }
        printLine (path + "\t" + formatAlignment (Aligner::align (decodedReference->buffer, *track, rate)));
    }
    return status;
}

int run (const std::vector<std::string>& args, ExportRecord& record)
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
            return runExport (commandLine, record);
        case CommandLine::Command::verifyResults:
            return runVerifyResults (commandLine);
        case CommandLine::Command::align:
            return runAlign (commandLine);
    }
    return exitUsage;
}
} // namespace

int main (int argc, char* argv[])
{
    // Never destroyed: an interrupt may come at any point, even during exit.
    auto& exportRecord = *new ExportRecord();
    InterruptWatcher::start (exportRecord);

    // As bytes: a path need not be UTF-8, and JUCE would take it for other text.
    const std::vector<std::string> args (argv + 1, argv + argc);

    // No message manager and no window system: the session's operations run on
    // this thread, and nothing here needs a display or the user's preferences.
    const auto status = run (args, exportRecord);
    if (! flushOutput())
        return exitFailure;
    return status;
}
