#pragma once

#include "base/Constants.h"
#include "base/MonitorMode.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

/** What a host's project keeps of one comparison, as plain data, and its
    document: one XML element of attributes (see engine/README.md for every
    attribute). Reading is strict: a document of another version, or one with
    any value out of range or unreadable, gives nothing, so a damaged project
    opens as an empty plug-in. Pure functions; any thread. */
struct SessionState
{
    /** Version 2 added the ABX test's attributes and the ratings; version 1
        documents still read. */
    static constexpr int version = 2;
    static constexpr int numSlots = quillane::numRows;
    /** Far beyond any real document (ten paths and a few numbers). */
    static constexpr size_t maxDocumentBytes = 1 << 20;

    /** One loaded slot: the file as it was when loaded, and its stored match. */
    struct SlotFile
    {
        juce::String path; // absolute
        juce::int64 size = 0;
        juce::int64 modifiedMs = 0;
        double matchGainDb = 0.0;
        float trackGain = 0.0f; // the gain heard while the match is on
        /** Where the file starts on the host's timeline while following it. */
        double hostOffsetSeconds = 0.0;

        bool operator== (const SlotFile&) const;
    };

    std::array<std::optional<SlotFile>, numSlots> slots;
    int rows = 0; // rows shown, 0 to 10 (0: as the tracks need)
    bool blindMode = false;
    std::vector<int> blindOrder; // empty, or a permutation of the ten slots
    int selectedSlot = -1;
    bool matchActive = false;
    bool matchValid = false;
    double matchedLufs = quillane::noValue;
    float gainCeiling = 1.0f;
    float storedGainCeiling = 1.0f;
    float outputGain = 1.0f; // the master gain: the level the read-out lowers
    /** The loop region in seconds; none while end <= start. Seconds, since the
        host may run at another rate when the project opens again. */
    double loopStartSeconds = 0.0, loopEndSeconds = 0.0;
    /** The host's rate when saved; 0 when unknown (documents written before
        it was kept). A restore with no host rate yet loads at it. */
    double sampleRate = 0.0;
    static constexpr double lowestRate = 1000.0, highestRate = 1536000.0;
    /** The ABX test's choices: the pair's slots (both -1 without one), the
        trial count and the hidden score; and how many trials a run still in
        progress had answered (-1 when none was). */
    int abxSlotA = -1, abxSlotB = -1;
    int abxTrials = 16;
    bool abxHideScore = true;
    int abxAnswered = -1;

    /** How the output is heard, and the crossover's splits; written only
        when not Stereo and not the default splits, so a session that never
        used them reads as it always did. */
    /** The host's transport drives the playhead; written only when on. */
    bool followHost = false;
    MonitorMode::Mode monitorMode = MonitorMode::Mode::stereo;
    MonitorMode::Splits monitorSplits;

    /** A blind test's grade of one slot, 0 to 100, and its note. */
    struct SlotRating
    {
        int score = 0;
        juce::String note;

        bool operator== (const SlotRating& other) const { return score == other.score && note == other.note; }
    };
    std::array<std::optional<SlotRating>, numSlots> ratings;

    bool operator== (const SessionState&) const;

    juce::String toXmlText() const;
    /** Far beyond the attributes any document holds (about ninety). */
    static constexpr int maxAttributes = 256;

    /** Nothing for empty, foreign, damaged or unknown documents. */
    static std::optional<SessionState> fromBytes (const void* data, size_t size);
    /** The same, with the first thing found wrong in why (a value outside
        what the window can set names itself and its range); empty when the
        document reads or there is none. */
    static std::optional<SessionState> fromBytes (const void* data, size_t size, juce::String& why);
    /** Why fromBytes gave nothing, in the window's words: "saved by a newer
        Quillane" for a document of a later version, "damaged" for anything
        else, followed by what is wrong where that is known ("damaged:
        ceiling is 1000000, outside what Quillane sets (0.999 to 1.001)"); empty for no document at all (projects saved before sessions
        were kept). */
    static juce::String whyUnreadable (const void* data, size_t size);
};
