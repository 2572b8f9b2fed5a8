/*
 * Measures sine levels by weighting a block with a Kaiser window and correlating it with complex
 * exponentials. A single known frequency is summed directly, while a search over a band runs a
 * power-of-two FFT and scans its bins. Both scale by twice the reciprocal of the window's sum
 * before converting to dB, so their results can be compared. No state is kept between calls, and
 * the window is built anew each time.
 */
#include "Spectrum.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>

namespace fixtures
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double kaiserBeta = 20.0;

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    // Terms of the power series, ((x/2)^k / k!)^2, grow until k is near x/2 (10 for beta 20) and
    // then shrink; the loop ends once a term is too small to change the sum.
    for (int k = 1; k < 200 && term > sum * 1e-17; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

std::vector<double> kaiserWindow (int n)
{
    std::vector<double> w ((size_t) n);
    const auto denominator = besselI0 (kaiserBeta);
    for (int i = 0; i < n; ++i)
    {
        const auto r = 2.0 * i / (n - 1) - 1.0;
        // r runs from -1 to 1, for n = 5 as -1, -0.5, 0, 0.5, 1. The max keeps rounding at the
        // ends from giving sqrt a negative argument.
        w[(size_t) i] = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / denominator;
    }
    return w;
}

double sum (const std::vector<double>& v)
{
    double s = 0.0;
    for (auto x : v)
        s += x;
    return s;
}

// The floor makes silence read -600 dB instead of minus infinity.
double amplitudeToDb (double amplitude) { return 20.0 * std::log10 (std::max (amplitude, 1e-30)); }

void fftInPlace (std::vector<std::complex<double>>& a)
{
    const auto n = a.size();
    // Puts the elements in bit-reversed order, which the in-place passes below need: with n = 8,
    // index 1 swaps with 4 and 3 with 6. Testing i < j swaps each pair once.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * pi / (double) length);
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto u = a[start + k];
                const auto v = a[start + k + length / 2] * w;
                a[start + k] = u + v;
                a[start + k + length / 2] = u - v;
                // Recomputed now and then, so rounding does not pile up.
                w = (k % 64 == 63) ? std::polar (1.0, -2.0 * pi * (double) (k + 1) / (double) length) : w * step;
            }
        }
    }
}
} // namespace

double toneLevelDb (const float* samples, int numSamples, double rate, double frequency)
{
    const auto w = kaiserWindow (numSamples);
    std::complex<double> acc;
    for (int i = 0; i < numSamples; ++i)
        acc += (double) samples[i] * w[(size_t) i] * std::polar (1.0, -2.0 * pi * frequency * i / rate);
    // A real sine of amplitude A puts A/2 at each of +frequency and -frequency, hence the 2;
    // dividing by the window's sum removes its gain.
    return amplitudeToDb (2.0 * std::abs (acc) / sum (w));
}

double peakLevelDb (const float* samples, int numSamples, double rate, Band band, const std::vector<double>& exclude)
{
    assert (numSamples > 0 && (numSamples & (numSamples - 1)) == 0);
    const auto w = kaiserWindow (numSamples);
    std::vector<std::complex<double>> bins ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        bins[(size_t) i] = (double) samples[i] * w[(size_t) i];
    fftInPlace (bins);

    const auto binHz = rate / numSamples;
    const auto norm = 2.0 / sum (w);
    double peak = 0.0;
    // The input is real, so the bins above the middle only mirror these. If the band and
    // exclusions leave no bin, peak stays 0 and the result is -600 dB.
    for (int k = 0; k <= numSamples / 2; ++k)
    {
        const auto f = k * binHz;
        if (f < band.fromHz || f > band.toHz)
            continue;
        const auto nearTone = std::any_of (exclude.begin(), exclude.end(), [&] (double tone) {
            return std::abs (f - tone) <= spectrumMainLobeBins * binHz;
        });
        if (! nearTone)
            peak = std::max (peak, std::abs (bins[(size_t) k]) * norm);
    }
    return amplitudeToDb (peak);
}
} // namespace fixtures
