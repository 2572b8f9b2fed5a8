#pragma once

#include "base/Constants.h"
#include "blind/ShuffleRandom.h"

#include <array>

/** The row-to-slot permutation of a blind test, as a pure function so that
    the editor and the command-line export draw it the same way. */
struct BlindOrder
{
    static constexpr int numRows = quillane::numRows;
    using Order = std::array<int, numRows>;

    /** Rows of empty slots map to themselves; the rows of the loaded slots get
        those slots in an order drawn by a Fisher-Yates shuffle on random,
        every order equally likely. */
    static Order makeBlindPermutation (const std::array<bool, numRows>& loaded, ShuffleRandom& random);

    /** A new draw over the rows that show a loaded slot through current (a
        permutation): those rows keep showing a track, the loaded slots are
        dealt to them again, every order equally likely, and every other row
        keeps its slot. From the identity it is makeBlindPermutation, draw for
        draw, so a seed gives the same letters either way. */
    static Order redraw (const Order& current, const std::array<bool, numRows>& loaded, ShuffleRandom& random);
};
