// Grades belong to tracks (slots), letters to rows: a new blind order moves
// each grade with its track, and the results file lists them by letter.
#include "listening/RatingSheet.h"

#include <gtest/gtest.h>

TEST (RatingSheet, GradesFollowTheirSlotsToTheLettersOfANewOrder)
{
    RatingSheet sheet;
    sheet.setScore (0, 70);
    sheet.setNote (0, "bright");
    sheet.setScore (2, 15);
    std::array<bool, RatingSheet::numSlots> loaded {};
    loaded[0] = loaded[1] = loaded[2] = true;

    // Row A shows slot 2, B slot 0, C slot 1.
    const std::vector<int> order { 2, 0, 1, 3, 4, 5, 6, 7, 8, 9 };
    const auto ratings = sheet.byLetter (order, loaded);
    ASSERT_EQ (ratings.size(), 2u); // slot 1 is ungraded
    EXPECT_EQ (ratings[0].letter, 'A');
    EXPECT_EQ (ratings[0].score, 15);
    EXPECT_EQ (ratings[1].letter, 'B');
    EXPECT_EQ (ratings[1].score, 70);
    EXPECT_EQ (ratings[1].note, "bright");

    // No order: row r shows slot r.
    const auto plain = sheet.byLetter ({}, loaded);
    ASSERT_EQ (plain.size(), 2u);
    EXPECT_EQ (plain[0].letter, 'A');
    EXPECT_EQ (plain[0].score, 70);
    EXPECT_EQ (plain[1].letter, 'C');
}

TEST (RatingSheet, ScoresStayWithinTheScaleNotesOnOneLineAndEmptySlotsDropOut)
{
    RatingSheet sheet;
    sheet.setScore (1, 140);
    sheet.setScore (2, -3);
    sheet.setScore (10, 50); // no such slot
    sheet.setScore (-1, 50);
    sheet.setNote (1, "two\nlines\tand\r" + juce::String::repeatedString ("x", 500));
    EXPECT_EQ (sheet.entry (1).score, 100);
    EXPECT_EQ (sheet.entry (2).score, 0);
    EXPECT_FALSE (sheet.entry (10).score.has_value());
    EXPECT_FALSE (sheet.entry (1).note.containsAnyOf ("\r\n\t"));
    EXPECT_EQ (sheet.entry (1).note.length(), RatingSheet::maxNoteLength);

    std::array<bool, RatingSheet::numSlots> loaded {};
    loaded[2] = true;
    const auto ratings = sheet.byLetter ({}, loaded); // slot 1 holds no track
    ASSERT_EQ (ratings.size(), 1u);
    EXPECT_EQ (ratings[0].letter, 'C');

    sheet.clearSlot (2);
    EXPECT_FALSE (sheet.hasAnyScore() && sheet.entry (2).score.has_value());
    sheet.clear();
    EXPECT_FALSE (sheet.hasAnyScore());
}
