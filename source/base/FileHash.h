#pragma once

#include <juce_core/juce_core.h>

/** The SHA-256 of a file's bytes, as results logs and loaded tracks carry
    it. Any thread. */
struct FileHash
{
    /** Lower-case hex, or empty when the file cannot be read. */
    static juce::String sha256Of (const juce::File& file);

    /** What tells a file changed between two moments without reading it
        again: its size and its modification time. */
    struct Stamp
    {
        juce::int64 size = -1;
        juce::int64 modifiedMs = 0;

        bool operator== (const Stamp& other) const { return size == other.size && modifiedMs == other.modifiedMs; }
        bool operator!= (const Stamp& other) const { return ! (*this == other); }
    };

    static Stamp stampOf (const juce::File& file);
};
