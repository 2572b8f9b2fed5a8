#pragma once

#include "base/MonitorMode.h"

#include <juce_core/juce_core.h>

#include <optional>

/** The command line of quillane-snapshot. */
struct SnapshotOptions
{
    juce::File out;
    float zoom = 1.0f;
    bool dark = false;
    bool blind = false;
    bool showWaveforms = false;
    int selectRow = -1;
    /** The row cleared with its "x" after loading; -1 for none. */
    int clearRow = -1;
    /** A file loaded into the next free row that the loader refuses: the picture
        shows its grey lane and the reason in the info line. */
    juce::File refusedFile;
    /** A file loaded into the next free row whose load is held mid-way: the
        picture shows the lane's progress. */
    juce::File loadingFile;
    /** The row whose name the pointer rests on, so the info line shows it whole; -1 for none. */
    int hoverRow = -1;
    /** Runs the loudness match through the real worker before the picture. */
    bool match = false;
    /** Takes the picture while the status box shows the match's result. */
    bool status = false;
    bool countField = false;
    /** Cue position in seconds; negative for none. */
    double playheadSeconds = -1.0;
    /** Loop region in seconds; none while end <= start. */
    double loopStartSeconds = 0.0, loopEndSeconds = 0.0;
    double rate = 48000.0;
    /** "export", "decode", "update", "abx", "ratings" or "reveal": the panel shown open; empty for none. */
    juce::String panel;
    /** With the ABX panel: 0 for its choices, 1 to 16 for that trial of a
        16-trial run over rows A and B (the ones before it answered), or
        abxDone for the finished run. */
    int abxTrial = 0;
    static constexpr int abxDone = 17;
    /** With the ABX panel: the running score shown rather than hidden. */
    bool abxShowScore = false;
    /** With the decoding panel: the file whose stored name it shows. */
    juce::File decodeFile;
    /** The user's guide's numbered marks drawn over the window's pieces. */
    bool annotate = false;
    /** The main menu open, drawn over the window. */
    bool menu = false;
    /** How the output is heard ("stereo", "side", "low"...), and the
        monitoring menu open, drawn over the window. */
    std::optional<MonitorMode::Mode> monitor;
    bool monitorMenu = false;
    /** The host's transport followed (the menu shows it ticked). */
    bool followHost = false;
    /** The host's state written here when the picture is taken. */
    juce::File saveState;
    /** A host's state given to the processor, after the audio files, as a
        host opening a project does; the picture waits for its restore. */
    juce::File restoreState;
    juce::Array<juce::File> audioFiles;

    static const char* usage();

    /** Nothing (and a message in error) when the arguments make no sense. */
    static std::optional<SnapshotOptions> parse (const juce::StringArray& args, juce::String& error);
};
