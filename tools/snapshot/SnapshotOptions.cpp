/*
 * Turns the snapshot tool's command line into one SnapshotOptions value, or into a single line of
 * error text. The parser walks the arguments once from left to right, handing rows and seconds to
 * small helpers that also check them, and then tests the combinations that need the whole line to
 * be known. The first problem ends the parse, so the caller gets either a complete set of options
 * or none. Paths are only made absolute here; whether a file can be read shows when it is used.
 */
#include "SnapshotOptions.h"

#include "base/Constants.h"

// One string literal joined from its lines, so the pointer stays valid for the whole run and
// nobody frees it. The caller prints it to standard output for --help and to standard error after
// a failed parse. It is written by hand: an option added to or changed in parse() has to be
// changed here too.
const char* SnapshotOptions::usage()
{
    return "usage: quillane-snapshot --out FILE.png [--zoom Z] [--dark] [--blind] [--show-waveforms]\n"
           "                         [--select ROW] [--rate HZ] [--match] [--status] [--count-field]\n"
           "                         [--playhead SECONDS] [--loop START END] [--panel export|decode|update|abx|ratings|reveal]\n"
           "                         [--decode-file FILE] [--menu] [--clear ROW] [--refused FILE]\n"
           "                         [--hover ROW] [--save-state FILE] [--restore-state FILE] [--loading FILE]\n"
           "                         [--abx-trial N|done] [--abx-score] [--annotate]\n"
           "                         [--monitor stereo|mono|side|left|right|low|mid|high] [--monitor-menu]\n"
           "                         [--follow-host] [AUDIO FILE...]\n"
           "  Loads the audio files into rows A, B, C ... (at most ten), applies the options,\n"
           "  lets the window's timer run a few ticks and writes the window as a PNG file.\n"
           "  ROW is a letter A-J or a row number 0-9.\n"
           "  --match runs the loudness match and waits for it (the read-out shows); --status\n"
           "  takes the picture while the status box shows its result (both need two files).\n"
           "  --count-field opens the track count field; --playhead sets the cue position.\n"
           "  --loop sets the loop region from START to END seconds.\n"
           "  --panel opens a panel: the export panel (blind mode is switched on for it), the\n"
           "  decoding panel (showing the name stored in the --decode-file FILE when given) or\n"
           "  the update notice for version 1.0.7; ratings opens the grading panel of a blind\n"
           "  test with letters A-C graded (a fourth file stays ungraded); reveal ends\n"
           "  that test and shows its table (the results file goes to a folder removed on exit).\n"
           "  --monitor sets how the output is heard; --monitor-menu draws its menu open.\n"
           "  --follow-host has the host's transport drive the playhead (see it in --menu).\n"
           "  --menu draws the main menu open below the\n"
           "  title; the picture grows to hold it. --clear clears the row's track as its \"x\"\n"
           "  does; --refused loads FILE into the next free row, where the loader must refuse it\n"
           "  (the grey lane and the reason in the info line). --save-state writes the plug-in's\n"
           "  state as a host saves it when the picture is taken; --restore-state gives it one\n"
           "  as a host opening a project does, and the picture shows the restored window.\n"
           "  --hover rests the pointer on the row's name until the info line shows the whole\n"
           "  name.\n"
           "  --panel abx opens the ABX test's choices; with --abx-trial N a 16-trial run over\n"
           "  rows A and B (X drawn from a fixed seed) shows trial N, the trials before it\n"
           "  answered, and --abx-trial done shows the finished run (its results file goes\n"
           "  to a temporary folder, removed at exit); --abx-score shows the running score.\n"
           "  --loading loads FILE into the next free row and takes the picture while it loads,\n"
           "  its progress held at 40% (the bar, the name and the \"x\" that cancels it).\n"
           "  --annotate draws the user's guide's numbered marks on the window's pieces\n"
           "  (it needs a file in row A).\n";
}

namespace
{
// Reads a row as a letter in either case or as a number, both counted from zero: "c" and "2" each
// give row 2, "J" and "9" give row 9. The empty text needs its own test, because containsOnly() is
// true for it. On failure row keeps its old value. Whether the window has such a row is not known
// here; the tool checks --clear against its lanes later.
bool parseRow (const juce::String& text, int& row)
{
    const auto upper = text.trim().toUpperCase();
    if (upper.length() == 1 && upper[0] >= 'A' && upper[0] <= 'J')
        row = upper[0] - 'A';
    else if (upper.containsOnly ("0123456789") && upper.isNotEmpty() && upper.getIntValue() <= 9)
        row = upper.getIntValue();
    else
        return false;
    return true;
}

// True for plain positive decimals. A sign or an exponent is refused by the character set ("-1",
// "1e3"), and zero by the last test. Callers add their own range.
bool isNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789.") && text.getDoubleValue() > 0.0;
}
/** Zero is a position too; an hour is far past any track. */
bool parseSeconds (const juce::String& value, double& seconds)
{
    // With no minus sign in the set the result is never negative, which matters because the tool
    // takes a playhead of zero or more as one that was asked for. 3600 itself is accepted.
    if (! value.containsOnly ("0123456789.") || value.isEmpty() || value.getDoubleValue() > 3600.0)
        return false;
    // Written only after the checks, so a refused text leaves the caller's value alone.
    seconds = value.getDoubleValue();
    return true;
}
} // namespace

// Gives nothing, with the reason in error, at the first argument or combination it refuses; error
// is not touched on success. When an option with a value is repeated the last one counts, while
// audio files add up in the order given, which is the order of their rows.
std::optional<SnapshotOptions> SnapshotOptions::parse (const juce::StringArray& args, juce::String& error)
{
    SnapshotOptions options;
    // Branches that take a value move i past it themselves with ++i, so that the value is not read
    // again as an option or an audio file.
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Each option below that reads one value with args[++i] has to be listed here. One left
        // out would, as the last argument, read the empty string that StringArray gives past its
        // end. --loop is not listed since it takes two values and counts them itself.
        const auto needsValue = arg == "--out" || arg == "--zoom" || arg == "--select" || arg == "--rate"
                                || arg == "--playhead" || arg == "--panel" || arg == "--decode-file"
                                || arg == "--save-state" || arg == "--restore-state" || arg == "--clear"
                                || arg == "--refused" || arg == "--hover" || arg == "--abx-trial" || arg == "--loading"
                                || arg == "--monitor";
        if (needsValue && i + 1 >= args.size())
        {
            error = arg + " needs a value";
            return std::nullopt;
        }

        // getChildFile() resolves a relative path against the folder the tool was started in and
        // keeps an absolute one as it is. The other path options and the audio files work the same
        // way.
        if (arg == "--out")
            options.out = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--zoom")
        {
            const auto value = args[++i];
            // Both ends are allowed. isNumber() comes first, so text that is no number never
            // reaches the range test.
            if (! isNumber (value) || value.getFloatValue() < 0.25f || value.getFloatValue() > 4.0f)
            {
                error = "--zoom wants a number from 0.25 to 4";
                return std::nullopt;
            }
            options.zoom = value.getFloatValue();
        }
        else if (arg == "--panel")
        {
            // Stored before it is checked; a wrong name does no harm, since the options are
            // dropped with the error.
            options.panel = args[++i];
            if (! juce::StringArray { "export", "decode", "update", "abx", "ratings", "reveal" }.contains (options.panel))
            {
                error = "--panel wants export, decode, update, abx, ratings or reveal";
                return std::nullopt;
            }
        }
        else if (arg == "--decode-file")
            options.decodeFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--save-state")
            options.saveState = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--restore-state")
            options.restoreState = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--loading")
            options.loadingFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--refused")
            options.refusedFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--clear")
        {
            if (! parseRow (args[++i], options.clearRow))
            {
                error = "--clear wants a row letter A-J or a number 0-9";
                return std::nullopt;
            }
        }
        else if (arg == "--abx-trial")
        {
            const auto value = args[++i];
            // "done" is kept as abxDone, one value above the trials that can be asked for, hence
            // the strict upper bound below. Zero is refused because it stands for no run at all.
            // The tool answers the trials before the stored one: 5 has trials 1 to 4 answered and
            // shows the fifth.
            if (value == "done")
                options.abxTrial = abxDone;
            else if (value.containsOnly ("0123456789") && value.isNotEmpty() && value.getIntValue() >= 1
                     && value.getIntValue() < abxDone)
                options.abxTrial = value.getIntValue();
            else
            {
                error = "--abx-trial wants a trial from 1 to 16 or done";
                return std::nullopt;
            }
        }
        else if (arg == "--abx-score")
            options.abxShowScore = true;
        else if (arg == "--menu")
            options.menu = true;
        else if (arg == "--monitor-menu")
            options.monitorMenu = true;
        else if (arg == "--follow-host")
            options.followHost = true;
        else if (arg == "--monitor")
        {
            // The names are MonitorMode's own; an unknown one gives an empty result, which is
            // refused here so that a set option always holds a mode.
            options.monitor = MonitorMode::modeForKey (args[++i]);
            if (! options.monitor)
            {
                error = "--monitor wants stereo, mono, side, left, right, low, mid or high";
                return std::nullopt;
            }
        }
        else if (arg == "--annotate")
            options.annotate = true;
        else if (arg == "--dark")
            options.dark = true;
        else if (arg == "--blind")
            options.blind = true;
        else if (arg == "--show-waveforms")
            options.showWaveforms = true;
        else if (arg == "--select")
        {
            if (! parseRow (args[++i], options.selectRow))
            {
                error = "--select wants a row letter A-J or a number 0-9";
                return std::nullopt;
            }
        }
        else if (arg == "--hover")
        {
            if (! parseRow (args[++i], options.hoverRow))
            {
                error = "--hover wants a row letter A-J or a number 0-9";
                return std::nullopt;
            }
        }
        else if (arg == "--rate")
        {
            const auto value = args[++i];
            if (! isNumber (value) || value.getDoubleValue() < 8000.0 || value.getDoubleValue() > 384000.0)
            {
                error = "--rate wants a sample rate from 8000 to 384000";
                return std::nullopt;
            }
            // Also the scale for --playhead and --loop, which the tool turns into samples later:
            // 2.5 seconds at 48000 is sample 120000. The options may therefore come in any order.
            options.rate = value.getDoubleValue();
        }
        else if (arg == "--match")
            options.match = true;
        else if (arg == "--status")
            options.status = options.match = true;
        else if (arg == "--count-field")
            options.countField = true;
        else if (arg == "--playhead")
        {
            if (! parseSeconds (args[++i], options.playheadSeconds))
            {
                error = "--playhead wants a number of seconds from 0 to 3600";
                return std::nullopt;
            }
        }
        else if (arg == "--loop")
        {
            // The count is tested first, so both values exist when they are read: with --loop at
            // index 3, at least six arguments are needed. An end equal to the start is refused, as
            // the tool sets a loop only when the end is later.
            if (i + 2 >= args.size() || ! parseSeconds (args[i + 1], options.loopStartSeconds)
                || ! parseSeconds (args[i + 2], options.loopEndSeconds) || options.loopEndSeconds <= options.loopStartSeconds)
            {
                error = "--loop wants a start and a later end in seconds from 0 to 3600";
                return std::nullopt;
            }
            // The values were read without moving i; this steps onto the end value, and the loop's
            // own step goes past it.
            i += 2;
        }
        else if (arg.startsWith ("--"))
        {
            // Reached only when no branch above knew the option. A word with a single dash does
            // not come here but is taken as an audio file.
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else
            options.audioFiles.add (juce::File::getCurrentWorkingDirectory().getChildFile (arg));
    }

    // A default File means that the option was not given. This and the checks after it wait for
    // the end of the loop, so that the order of the arguments does not matter.
    if (options.out == juce::File())
    {
        error = "--out is required";
        return std::nullopt;
    }
    if (options.decodeFile != juce::File() && options.panel != "decode")
    {
        error = "--decode-file needs --panel decode";
        return std::nullopt;
    }
    if ((options.abxTrial > 0 || options.abxShowScore) && options.panel != "abx")
    {
        error = "--abx-trial and --abx-score need --panel abx";
        return std::nullopt;
    }
    // The run compares the first two rows, which the first two audio files fill.
    if (options.panel == "abx" && options.audioFiles.size() < 2)
    {
        error = "--panel abx needs at least two audio files";
        return std::nullopt;
    }
    // The refused and the loading file are each counted as one more row: eight audio files with
    // both make ten and pass, nine with both do not.
    if (options.audioFiles.size() + (options.refusedFile != juce::File() ? 1 : 0)
            + (options.loadingFile != juce::File() ? 1 : 0)
        > quillane::numRows)
    {
        error = "at most ten audio files";
        return std::nullopt;
    }
    // Files fill the rows from A without gaps, so three files allow rows 0 to 2 and "D" is
    // refused. On an empty row the tool would wait for a name in the info line until its time ran
    // out. A negative row means no hover and passes.
    if (options.hoverRow >= options.audioFiles.size())
    {
        error = "--hover wants a row that holds one of the audio files";
        return std::nullopt;
    }
    // --status switches the match on as well, so this one test covers both options.
    if (options.match && options.audioFiles.size() < 2)
    {
        error = "--match and --status need at least two audio files";
        return std::nullopt;
    }
    // The tool opens one menu at most, and would show the main menu and drop the other without a
    // word.
    if (options.menu && options.monitorMenu)
    {
        error = "--menu and --monitor-menu cannot both be open";
        return std::nullopt;
    }
    if (options.annotate && (options.audioFiles.isEmpty() || options.panel.isNotEmpty() || options.menu || options.monitorMenu))
    {
        error = "--annotate needs a file in row A, and no panel or menu";
        return std::nullopt;
    }
    return options;
}
