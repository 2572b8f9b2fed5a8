#pragma once

#include "ResultsLog.h"
#include "base/Constants.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

/** The listener's grades of a blind test: a score from 0 to 100 and a note
    for each slot. Kept by slot, not by row, so a new blind order leaves each
    track with its own grade; shown and logged by the letter its row has.
    Pure logic; one thread (the session's control thread). */
class RatingSheet
{
public:
    static constexpr int numSlots = quillane::numRows;
    static constexpr int maxScore = 100;
    /** A note is a remark, not a text: longer ones are cut. */
    static constexpr int maxNoteLength = 200;

    struct Entry
    {
        /** Unset until the listener grades the track. */
        std::optional<int> score;
        juce::String note;

        bool operator== (const Entry& other) const { return score == other.score && note == other.note; }
    };

    /** The score kept within 0 to 100; a slot out of range changes nothing. */
    void setScore (int slot, int score);
    /** Line breaks become spaces: the results file keeps a note on one line. */
    void setNote (int slot, const juce::String& note);
    /** An empty entry for a slot out of range. */
    const Entry& entry (int slot) const;
    /** The slot holds another track, or none: its grade goes. */
    void clearSlot (int slot);
    void clear();
    bool hasAnyScore() const;

    /** The scored slots as the results file lists them: by row, each under
        its row's letter, for the rows whose slot is loaded. */
    std::vector<ResultsLog::Rating> byLetter (const std::vector<int>& blindOrder,
                                              const std::array<bool, numSlots>& loaded) const;

private:
    std::array<Entry, numSlots> entries;
};
