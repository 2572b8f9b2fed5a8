#pragma once

#include "base/Constants.h"

#include <juce_core/juce_core.h>

#include <optional>

/** The arguments of quillane-cli, checked: what to do and with what. */
struct CommandLine
{
    enum class Command
    {
        help,
        measure,
        info,
        reveal,
        exportSet
    };

    static constexpr int maxExportFiles = quillane::numRows;
    static constexpr double defaultExportRate = 48000.0;

    Command command = Command::help;
    std::optional<double> rate;
    /** Seed of the blind shuffle; a fresh random order without it. */
    std::optional<juce::int64> seed;
    bool match = false;
    juce::String name;
    juce::String outFolder;
    juce::StringArray files;

    /** Parses the arguments after the program name. False with a one-line
        reason in error for a usage error. */
    static bool parse (const juce::StringArray& args, CommandLine& result, juce::String& error);

    /** A whole number of hertz within the rates a track can be decoded at. */
    static std::optional<double> parseRate (const juce::String& text);

    /** A whole number from 0 to 2^63 - 1. */
    static std::optional<juce::int64> parseSeed (const juce::String& text);

    static juce::String helpText();
};
