#pragma once

#include "base/Constants.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** The arguments of quillane-cli, checked: what to do and with what. */
struct CommandLine
{
    enum class Command
    {
        help,
        measure,
        info,
        reveal,
        exportSet,
        verifyResults,
        align
    };

    static constexpr int maxExportFiles = quillane::numRows;
    static constexpr double defaultExportRate = 48000.0;

    Command command = Command::help;
    std::optional<double> rate;
    /** Seed of the blind shuffle; a fresh random order without it. */
    std::optional<std::uint64_t> seed;
    bool match = false;
    juce::String name;
    // Paths stay the bytes the system gave: they need not be UTF-8.
    std::string outFolder;
    std::vector<std::string> files;

    /** Parses the arguments after the program name. False with a one-line
        reason in error for a usage error. */
    static bool parse (const std::vector<std::string>& args, CommandLine& result, juce::String& error);

    /** Decimal digits (spaces around them allowed) making a number from 0 to
        max; leading zeros change nothing. The one way numbers are read. */
    static std::optional<std::uint64_t> parseWholeNumber (const std::string& text, std::uint64_t max);

    /** A whole number of hertz within the rates a track can be decoded at. */
    static std::optional<double> parseRate (const std::string& text);

    /** A whole number from 0 to 2^64 - 1. */
    static std::optional<std::uint64_t> parseSeed (const std::string& text);

    static juce::String helpText();
};
