#include "LoudnessMeter.h"

#include <system_error>
#include <thread>

namespace
{
// Below this a second thread costs more to start than it saves.
constexpr int minParallelPiece = 8192;
} // namespace

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, VectorKernels::Instructions instructions)
    : loudness (numChannels, sampleRate, instructions), truePeak (numChannels, sampleRate, instructions)
{
}

void LoudnessMeter::addPiece (const float* const* channels, int numSamples)
{
    if (numSamples >= minParallelPiece && std::thread::hardware_concurrency() > 1)
    {
        // Each measurement keeps its own state, and neither writes the samples.
        std::thread peakThread;
        try
        {
            peakThread = std::thread ([this, channels, numSamples] { truePeak.addPiece (channels, numSamples); });
        }
        catch (const std::system_error&)
        {
            // No thread to be had: measure in turn instead.
        }
        loudness.addPiece (channels, numSamples);
        if (peakThread.joinable())
        {
            peakThread.join();
            return;
        }
        truePeak.addPiece (channels, numSamples);
        return;
    }
    loudness.addPiece (channels, numSamples);
    truePeak.addPiece (channels, numSamples);
}
