#pragma once

#include "GatedLoudness.h"
#include "TruePeakMeter.h"
#include "base/TaskPool.h"

/** Integrated loudness and true peak of a track fed in consecutive pieces,
    e.g. while it is being read from a file, so a track of any length is
    measured in the memory of one piece. Same results as LoudnessAnalyzer on
    the whole track. Large pieces are measured on two threads (the true peak
    beside the loudness), the second one started once per meter. One thread
    at a time calls it.
*/
class LoudnessMeter
{
public:
    LoudnessMeter (int numChannels, double sampleRate,
                   VectorKernels::Instructions instructions = VectorKernels::Instructions::widestAvailable);

    /** The next numSamples samples of every channel. */
    void addPiece (const float* const* channels, int numSamples);

    double getIntegratedLUFS() const { return loudness.getIntegratedLUFS(); }
    double getTruePeakDBTP() const { return truePeak.getTruePeakDBTP(); }

private:
    GatedLoudness loudness;
    TruePeakMeter truePeak;
    TaskPool helper { 1 };
};
