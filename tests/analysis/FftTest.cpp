/*
 * Checks the transform against known answers: a round trip, the sizes the rounding picks, and one
 * cosine whose spectrum is known. Neither direction scales, so the tests divide by the size
 * themselves. The caller owns both buffers and sizes them, as only bare pointers are passed.
 */
#include "analysis/Fft.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

TEST (Fft, ForwardThenInverseGivesTheSignalTimesTheSize)
{
    for (const auto size : { 2, 30, 1000, Fft::fastSizeAtLeast (44101) })
    {
        Fft fft (size);
        std::vector<float> signal ((size_t) size), back ((size_t) size);
        juce::Random random (size);
        for (auto& s : signal)
            s = random.nextFloat() - 0.5f;
        // A real signal needs size / 2 + 1 bins, both ends included: 16 for 30 samples.
        std::vector<std::complex<float>> bins ((size_t) size / 2 + 1);
        fft.forward (signal.data(), bins.data());
        fft.inverse (bins.data(), back.data());
        for (size_t i = 0; i < signal.size(); ++i)
            ASSERT_NEAR (back[i] / (float) size, signal[i], 1.0e-5f) << "size " << size << " sample " << i;
    }
}

TEST (Fft, FastSizesAreEvenProductsOfTwoThreeAndFive)
{
    EXPECT_EQ (Fft::fastSizeAtLeast (1), 2);
    EXPECT_EQ (Fft::fastSizeAtLeast (7), 8);
    EXPECT_EQ (Fft::fastSizeAtLeast (31), 32);
    // 45000 is 2^3 * 3^2 * 5^4.
    EXPECT_EQ (Fft::fastSizeAtLeast (44101), 45000);
    EXPECT_EQ (Fft::fastSizeAtLeast (1000001), 1012500);
}

TEST (Fft, ACosineLandsInItsBinAlone)
{
    constexpr int size = 30;
    Fft fft (size);
    std::vector<float> signal ((size_t) size);
    for (int i = 0; i < size; ++i)
        signal[(size_t) i] = (float) std::cos (2.0 * juce::MathConstants<double>::pi * 3.0 * i / size);
    std::vector<std::complex<float>> bins ((size_t) size / 2 + 1);
    fft.forward (signal.data(), bins.data());
    for (size_t k = 0; k < bins.size(); ++k)
    {
        // Half the cosine's sum falls in the mirrored bin 27, which is not stored, so bin 3 holds
        // 15, not 30.
        EXPECT_NEAR (bins[k].real(), k == 3 ? size / 2.0f : 0.0f, 1.0e-4f) << "bin " << k;
        EXPECT_NEAR (bins[k].imag(), 0.0f, 1.0e-4f) << "bin " << k;
    }
}
