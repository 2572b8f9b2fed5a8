#pragma once

#include <utility>
#include <vector>

/** Levels of sine components in a stretch of audio, for tests of filters and
    resamplers. The stretch is weighted by a Kaiser window (beta 20: side lobes
    below -180 dB, main lobe about 6.5 bins each side), so components 100 dB
    and more below a tone can be seen next to it. Levels are the amplitude of
    a sine in dB re full scale (a sine of amplitude 1 reads 0 dB). */
namespace fixtures
{
/** Main-lobe half width of the window in bins: what to exclude around a tone. */
constexpr double spectrumMainLobeBins = 7.0;

/** The level of the component at exactly frequency (no bin rounding). */
double toneLevelDb (const float* samples, int numSamples, double rate, double frequency);

struct Band
{
    double fromHz, toHz;
};

/** The highest level of any component between fromHz and toHz, leaving out
    the bins within the main lobe of each frequency in exclude. numSamples must
    be a power of two. */
double peakLevelDb (const float* samples, int numSamples, double rate, Band band,
                    const std::vector<double>& exclude = {});
} // namespace fixtures
