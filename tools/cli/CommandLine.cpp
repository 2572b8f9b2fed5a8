/*
 * Turns the argument vector of quillane-cli into a filled CommandLine, or into a single error
 * message for a usage error. The first argument selects the command, and a single left-to-right
 * pass sorts the rest into files and options, with later arguments judged against that command.
 * Checks that need the complete argument list, such as the number of files, run after the pass.
 * The helpers report failure by writing to the shared error string, so parsing stops at the first
 * problem. Numbers go through one strict digit reader that the rate and seed parsers narrow to
 * their own ranges.
 */
#include "CommandLine.h"

#include "audiofile/TrackDecoder.h"
#include "base/DisplayText.h"

#include <limits>

namespace
{
// Error messages quote raw argument bytes through this, with pointer and length passed on
// directly, so an argument that is not UTF-8 needs no conversion first.
juce::String shown (const std::string& argument)
{
    return DisplayText::escapeBytes (argument.data(), argument.size());
}

// Matching is exact and case-sensitive, and an empty result means an unknown word. Since only the
// first argument comes here, "--rate 48000 measure a.wav" fails with "--rate" as the unknown
// command.
std::optional<CommandLine::Command> commandNamed (const std::string& word)
{
    if (word == "measure") return CommandLine::Command::measure;
    if (word == "info") return CommandLine::Command::info;
    if (word == "reveal") return CommandLine::Command::reveal;
    if (word == "export") return CommandLine::Command::exportSet;
    if (word == "verify-results") return CommandLine::Command::verifyResults;
    if (word == "align") return CommandLine::Command::align;
    if (word == "help" || word == "--help" || word == "-h") return CommandLine::Command::help;
    return {};
}

// Decides by command, so "info --seed 1" is refused although --seed exists. The whole argument is
// compared, so "--rate=48000" matches nothing and is refused too. A new option needs an entry here
// as well as its handling in parse or applyOption.
bool takesOption (CommandLine::Command command, const std::string& option)
{
    using Command = CommandLine::Command;
    if (option == "--rate")
        return command == Command::measure || command == Command::exportSet;
    if (option == "--match" || option == "--name" || option == "--out" || option == "--seed")
        return command == Command::exportSet;
    return false;
}

/** Applies one option; value is the next argument for those that take one. */
bool applyOption (const std::string& option, const std::string& value, CommandLine& result, juce::String& error)
{
    if (option == "--rate")
    {
        // A repeated option overwrites the earlier value, so the last one wins.
        result.rate = CommandLine::parseRate (value);
        if (! result.rate)
            error = "--rate needs a whole number of hertz from " + juce::String ((int) TrackDecoder::minSampleRate) + " to "
                    + juce::String ((int) TrackDecoder::maxSampleRate) + ", not '" + shown (value) + "'";
    }
    else if (option == "--name")
        result.name = DisplayText::decodeLossy (value.data(), value.size());
    else if (option == "--seed")
    {
        result.seed = CommandLine::parseSeed (value);
        // Tests whether a number was parsed, not whether it is nonzero: seed 0 is valid and
        // differs from no seed at all.
        if (! result.seed)
            error = "--seed needs a whole number from 0 to 18446744073709551615, not '" + shown (value) + "'";
    }
    else if (option == "--out")
    {
        result.outFolder = value;
        if (value.empty())
            error = "--out needs a folder";
    }
    // Success is read from error, so the caller must pass it in empty. parse clears it at the
    // start and stops at the first failure.
    return error.isEmpty();
}

// Runs only once all arguments are collected and at least one file is known to exist. The checks
// form one chain, so only the first rule broken is reported.
bool checkExport (const CommandLine& result, juce::String& error)
{
    if (result.outFolder.empty())
        error = "export needs --out DIR";
    else if (result.files.size() > (size_t) CommandLine::maxExportFiles)
        error = "export takes at most " + juce::String (CommandLine::maxExportFiles) + " files";
    else if (result.match && result.files.size() < 2)
        error = "--match needs at least two files";
    return error.isEmpty();
}
} // namespace

bool CommandLine::parse (const std::vector<std::string>& args, CommandLine& result, juce::String& error)
{
    // Clears what an earlier call left in the same objects. After a false return, result may be
    // partly filled and should not be used.
    result = {};
    error = {};
    if (args.empty())
    {
        error = "no command given";
        return false;
    }

    const auto command = commandNamed (args[0]);
    if (! command)
    {
        error = "unknown command '" + shown (args[0]) + "'";
        return false;
    }
    result.command = *command;
    // Words after help are ignored, so "help measure" succeeds as well.
    if (result.command == Command::help)
        return true;

    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // rfind with position 0 can match only at the start, which makes this a "begins with a
        // dash" test. A lone "-" counts as a file name, and after "--" so does everything else,
        // even "--help" or a second "--".
        if (optionsEnded || arg.rfind ("-", 0) != 0 || arg == "-")
        {
            result.files.push_back (arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }
        // Comes before the option check so that every command accepts it, and returns before the
        // file checks, so "export --help" works without files or --out. A bad option further left
        // is still reported first.
        if (arg == "--help" || arg == "-h")
        {
            result.command = Command::help;
            return true;
        }
        if (! takesOption (result.command, arg))
        {
            error = "'" + shown (arg) + "' is not an option of " + shown (args[0]);
            return false;
        }
        // The one option without a value; it must be handled before the next argument is claimed,
        // or "--match a.wav" would swallow the file.
        if (arg == "--match")
        {
            result.match = true;
            continue;
        }
        // Guards the ++i below against reading past the end.
        if (i + 1 >= args.size())
        {
            error = shown (arg) + " needs a value";
            return false;
        }
        // Stepping i here consumes the value, so the loop never inspects it: "--name -h" sets the
        // name to "-h" and does not ask for help.
        if (! applyOption (arg, args[++i], result, error))
            return false;
    }

    // Files and options may come in any order, so a missing file is known only after the loop.
    if (result.files.empty())
    {
        error = shown (args[0]) + " needs at least one FILE";
        return false;
    }
    if (result.command == Command::align && result.files.size() < 2)
    {
        error = "align needs a REFERENCE and at least one FILE";
        return false;
    }
    return result.command != Command::exportSet || checkExport (result, error);
}

// Signs, decimal points and inner spaces are refused: " 42 " gives 42, while "+42", "4 2" and
// "42.0" give nothing, as does empty or blank text. max must be at least 9, so that max - digit
// cannot wrap below zero.
std::optional<std::uint64_t> CommandLine::parseWholeNumber (const std::string& text, std::uint64_t max)
{
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of (" \t");
    std::uint64_t value = 0;
    for (auto i = first; i <= last; ++i)
    {
        const auto c = text[i];
        if (c < '0' || c > '9')
            return {};
        const auto digit = (std::uint64_t) (c - '0');
        // Tests before multiplying, so value can neither pass max nor overflow. With max
        // 18446744073709551615 and value 1844674407370955161, a next digit 5 gives a limit of
        // 1844674407370955161 and is accepted; a 6 lowers the limit to 1844674407370955160 and is
        // refused.
        if (value > (max - digit) / 10)
            return {};
        value = value * 10 + digit;
    }
    return value;
}

std::optional<double> CommandLine::parseRate (const std::string& text)
{
    // The upper bound is enforced while the digits are read; only the lower one is left to check,
    // after making sure there is a number.
    const auto rate = parseWholeNumber (text, (std::uint64_t) TrackDecoder::maxSampleRate);
    if (! rate || (double) *rate < TrackDecoder::minSampleRate)
        return {};
    return (double) *rate;
}

std::optional<std::uint64_t> CommandLine::parseSeed (const std::string& text)
{
    return parseWholeNumber (text, std::numeric_limits<std::uint64_t>::max());
}

juce::String CommandLine::helpText()
{
    // In a raw string backslashes are literal, so \t and \xHH print as written. Limits such as 10
    // files and 48000 Hz are typed out here, while the error messages above take theirs from
    // constants; a changed constant needs this text edited too.
    return R"(Usage: quillane-cli COMMAND [OPTIONS] FILE...

Commands:
  measure [--rate HZ] FILE...
      Prints one line per file: the path, the integrated loudness in LUFS and
      the true peak in dBTP, tab-separated, with two decimals ("-inf" when a
      file has no measurable value). Without --rate each file is measured at
      its own sample rate; with it, after resampling to HZ exactly as the
      plug-in loads a track in a host running at HZ.

  info FILE...
      Prints one line per file as the plug-in decodes it: the path, the
      reader that decoded it, its sample rate in Hz, the channels kept (at
      most two) and its length in samples, tab-separated.

  reveal FILE...
      Prints one line per file: the path and the original file name stored in
      it by an export, tab-separated (empty when the file stores none),
      escaped as paths are.

  export [--match] [--name PREFIX] [--rate HZ] [--seed N] --out DIR FILE...
      Makes a blind set from up to 10 files: loads them as the plug-in does at
      HZ (default 48000), shuffles them behind the letters A, B, C... as blind
      mode does, and writes one 24-bit WAV file per letter into DIR (created
      when missing), named PREFIX_A.wav, PREFIX_B.wav... or A.wav, B.wav...
      without --name. Existing files are never overwritten: a number is added
      to the name instead. With --match the tracks are first matched to one
      loudness, with the loudest true peak at -0.1 dBTP, and written with
      their match gains. Prints the files written, in letter order, and
      nothing that tells which file became which letter: each file stores its
      original name, which 'reveal' shows. --seed N (0 to 18446744073709551615)
      draws the shuffle from the seed N, so the same N gives the same
      letters, and different seeds unrelated ones. Each file is written
      under a temporary name and takes its letter's name only once whole. If
      any file cannot be read or written, the set would not fit a WAV file
      (4 GB a file: said before anything is loaded), or the export is stopped
      by SIGINT, SIGTERM or SIGHUP, nothing is left in DIR by this export,
      nor DIR itself when the export made it.

  verify-results RESULTS [FILE...]
      Checks a listening test's results file: every line is one the format
      defines, in its place (else "not valid" and the line's number); the
      score, the exact p-value and the verdict recomputed from its trials,
      which must be as many as were planned (or every letter rated once,
      0 to 100); its checksum; and, for each FILE given, that its SHA-256 is
      that of a track of its own. The checksum detects damage and careless
      edits; it is not a signature, and cannot stop someone who rewrites
      the file with the format in hand. Prints one finding a line, then
      "intact" or "NOT intact"; the exit status is 0 only when intact.

  align REFERENCE FILE...
      Finds where each FILE lies in time against REFERENCE, searching up to
      10 s either way over a few loud excerpts, both folded to mono (a FILE
      at another sample rate is first resampled to REFERENCE's). Prints one
      line per FILE, tab-separated: the path; the offset in whole samples,
      how many samples later the FILE's content starts than REFERENCE's
      (negative: earlier); the sub-sample remainder (-0.50 to +0.50), which
      shifting by the whole offset leaves; "normal" or "inverted" polarity;
      the match score, the normalised correlation from 0 to 1; and, when the
      offsets at the start and the end of the overlap differ by more than a
      sample, "drifts by N samples over the track". A pair without a
      trustworthy match prints the path and "no reliable match: " with the
      reason (silent, too short, no clear match, the excerpts disagree).
      Finding no match is no error.

  help, --help, -h
      Prints this text.

Files that load (recognised by their content whatever their extension):
  WAV     8/16/24/32-bit integer, 32/64-bit float, also RF64 and files
          streamed with unknown sizes (read to the end of the file)
  AIFF    and AIFF-C (.aif, .aiff, .aifc)
  FLAC
  Ogg Vorbis (.ogg, .oga)
  MP3     decoded by libmpg123, gapless: the encoder delay and padding a
          LAME/Xing header records are trimmed; a file without one is
          warned of; a cut or damaged stream decodes as far as it goes
Sample rates from 8000 to 1536000 Hz; files with more than two channels are
heard and measured by their first two.

Options take their value as the next argument; '--' ends the options.
Only regular files are read (a FIFO or device is refused). Paths are printed
with backslash, tab, newline and other control characters escaped as \\, \t,
\n and \xHH, bytes that are not UTF-8 as \xHH (80 to ff), and C1 controls,
line separators and bidirectional controls as \uHHHH, so every line is one
record, shown in its stored order, and no two names print alike. Exports
whose samples exceed full scale say on stderr how many samples of each source
file were clipped, after the files written.

Exit status: 0 on success; 1 when a file could not be read or written (one
line on stderr names the file and the reason) or standard output could not
be written; 2 for a usage error; 128 + N when stopped by signal N.
)";
}
