#pragma once

#include "base/Constants.h"

#include <array>

/** What the match needs to know of one track. */
struct MatchTrack
{
    bool loaded = false;
    double lufs = quillane::noValue;
    double truePeakDb = quillane::noValue;
};

/** Gains that put every track at one integrated loudness with the loudest
    predicted true peak at -0.1 dBTP. */
struct MatchResult
{
    std::array<float, quillane::numRows> gains {};      // linear, 0 for empty tracks
    std::array<double, quillane::numRows> gainDb {};    // per track, 0 for empty tracks
    float ceiling = 1.0f;
    double matchedLufs = quillane::noValue;
    /** Loaded tracks with a loudness; silence has none. */
    int measuredTracks = 0;
};

/** Pure function of the tracks' measurements; callable from any thread. */
MatchResult computeLoudnessMatch (const std::array<MatchTrack, quillane::numRows>& tracks);
