#pragma once

#include <array>
#include <cmath>
#include <cstddef>

/** BS.1770's K-weighting and true-peak interpolation coefficients, written
    out here on their own rather than taken from the plug-in, so that the tests
    do not share a mistake with it. No JUCE: the kernel tests build without it. */
namespace ReferenceCoefficients
{
struct Biquad
{
    double b0, b1, b2, a1, a2;
};

inline Biquad highShelf (double rate)
{
    const auto K = std::tan (5284.0785786476281 / rate);
    const auto Q = 0.70717523695541962;
    const auto Vh = 1.5848647011308556;
    const auto Vb = 1.2587209302325617;
    const auto a0 = 1.0 + K / Q + K * K;
    return { (Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
             2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0 };
}

inline Biquad highPass (double rate)
{
    const auto K = std::tan (119.8061151453059 / rate);
    const auto Q = 0.50032703732387729;
    const auto a0 = 1.0 + K / Q + K * K;
    return { 1.0 / a0, -2.0 / a0, 1.0 / a0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0 };
}

/** Phases 0 to 3 of the 4x interpolator, 12 taps each. */
inline std::array<std::array<double, 12>, 4> interpolationPhases()
{
    const std::array<double, 12> p0 { 0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000,
                                      -0.0594482421875, 0.1373291015625, 0.9721679687500, -0.1022949218750,
                                      0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500 };
    const std::array<double, 12> p2 { -0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000,
                                      -0.2003173828125, 0.7797851562500, 0.4650878906250, -0.1665039062500,
                                      0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875 };
    std::array<std::array<double, 12>, 4> phases {};
    phases[0] = p0;
    phases[2] = p2;
    for (std::size_t k = 0; k < 12; ++k)
    {
        phases[1][k] = p2[11 - k];
        phases[3][k] = p0[11 - k];
    }
    return phases;
}
} // namespace ReferenceCoefficients
