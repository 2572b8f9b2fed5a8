#pragma once

#include "base/Constants.h"
#include "engine/FileSlot.h"
#include "engine/LoopRegion.h"
#include "listening/RatingSheet.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

class Session;

/** What one action that removes tracks (a clear, fewer rows, a Reset) took
    from a session, so that it can be taken back: the session's state just
    before it and the tracks it emptied, their buffers moved here, neither
    copied nor read again from their files.

    Its audio is bounded by the session's own: it holds only tracks of slots
    that are now empty, and the session drops it before a load reads a file,
    so slots and undo together never hold more than ten tracks.

    Control thread; restore with the session's audioLock held and no
    analysis job running. */
class SessionUndo
{
public:
    static constexpr int numSlots = quillane::numRows;

    /** The session as it is now; rows is the caller's row count. */
    SessionUndo (const Session& session, int rows);

    /** Moves the track out of slots[index] into this record; the slot is
        left for the caller to clear. */
    void keepTrack (FileSlot& slot, int index);

    /** Puts the kept tracks back into their slots and the state as it was;
        returns the rows. */
    int restore (Session& session);

    std::size_t audioBytes() const;

private:
    // No member initializers: clang takes a nested struct that has them for
    // one that cannot be default-constructed while this class is incomplete,
    // and std::optional's emplace would not compile. keepTrack sets every member.
    struct KeptTrack
    {
        juce::AudioBuffer<float> sourceBuffer;
        double sourceSampleRate;
        juce::AudioBuffer<float> buffer;
        juce::String fileName;
        std::vector<float> peaks;
        juce::File sourceFile;
        juce::int64 sourceFileSize;
        juce::int64 sourceFileModifiedMs;
        juce::String sourceSha256;
    };

    struct Measurements
    {
        double lufs = quillane::noValue;
        double truePeakDb = quillane::noValue;
        double matchGainDb = 0.0;
    };

    std::array<std::optional<KeptTrack>, numSlots> kept;
    std::array<Measurements, numSlots> measurements {};

    bool matchValid = false;
    bool matchActive = false;
    float storedGainCeiling = 1.0f;
    int analysisStatus = 0;
    std::array<float, numSlots> trackGains {};
    float gainCeiling = 1.0f;
    double matchedLufs = quillane::noValue;
    float masterGain = 1.0f;

    bool blindMode = false;
    int blindModeEndings = 0;
    std::vector<int> blindOrder;
    juce::String exportName;
    int selectedSlot = -1;
    juce::int64 playPosition = 0;
    juce::int64 stopPosition = 0;
    juce::int64 cuePosition = 0;
    bool cueSet = false;
    /** A lane's note of a file that did not come back with a saved session. */
    std::array<juce::String, numSlots> notes;
    /** The grades of the tracks the action took: they belong to their slots. */
    RatingSheet ratings;
    LoopRegion::Bounds loop;

    int rows = 0;
};
