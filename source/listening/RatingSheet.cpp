/*
 * Keeps grades in an array indexed by slot and turns them into lettered ratings on request. The
 * setters clamp or flatten what they store, and a slot out of range is ignored, so byLetter can
 * pass entries on unchanged. It looks up the slot of a row at the time of the call.
 */
#include "RatingSheet.h"

#include "blind/RowMapping.h"

namespace
{
bool inRange (int slot) { return slot >= 0 && slot < RatingSheet::numSlots; }
} // namespace

void RatingSheet::setScore (int slot, int score)
{
    if (inRange (slot))
        entries[(size_t) slot].score = juce::jlimit (0, maxScore, score);
}

void RatingSheet::setNote (int slot, const juce::String& note)
{
    if (! inRange (slot))
        return;
    entries[(size_t) slot].note = note.replaceCharacters ("\r\n\t", "   ").substring (0, maxNoteLength);
}

const RatingSheet::Entry& RatingSheet::entry (int slot) const
{
    static const Entry none;
    return inRange (slot) ? entries[(size_t) slot] : none;
}

void RatingSheet::clearSlot (int slot)
{
    if (inRange (slot))
        entries[(size_t) slot] = {};
}

void RatingSheet::clear() { entries = {}; }

bool RatingSheet::hasAnyScore() const
{
    // Tests whether a score is present, not its value: a score of 0 counts.
    for (const auto& e : entries)
        if (e.score)
            return true;
    return false;
}

std::vector<ResultsLog::Rating> RatingSheet::byLetter (const std::vector<int>& blindOrder,
                                                       const std::array<bool, numSlots>& loaded) const
{
    std::vector<ResultsLog::Rating> ratings;
    for (int row = 0; row < numSlots; ++row)
    {
        const auto slot = RowMapping::slotForRow (blindOrder, row);
        if (! inRange (slot) || ! loaded[(size_t) slot] || ! entries[(size_t) slot].score)
            continue;
        // The letter follows the row, not the list: with row 1 skipped, rows 0 and 2 give A and C.
        ratings.push_back ({ (char) ('A' + row), *entries[(size_t) slot].score, entries[(size_t) slot].note });
    }
    return ratings;
}
