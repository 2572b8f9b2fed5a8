#include "LoudnessMeter.h"

#include <thread>

namespace
{
// Below this handing work to a second thread costs more than it saves.
constexpr int minParallelPiece = 8192;
} // namespace

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, VectorKernels::Instructions instructions)
    : loudness (numChannels, sampleRate, instructions), truePeak (numChannels, sampleRate, instructions)
{
}

void LoudnessMeter::addPiece (const float* const* channels, int numSamples)
{
    const auto measureLoudness = [&] { loudness.addPiece (channels, numSamples); };
    const auto measurePeak = [&] { truePeak.addPiece (channels, numSamples); };
    if (numSamples >= minParallelPiece && std::thread::hardware_concurrency() > 1)
    {
        // Each measurement keeps its own state, and neither writes the samples.
        helper.run ({ measureLoudness, measurePeak });
        return;
    }
    measureLoudness();
    measurePeak();
}
