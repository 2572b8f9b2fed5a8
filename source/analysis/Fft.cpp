/*
 * Runs KissFFT's real transforms on std::complex bins. The constructor plans both directions for
 * one size, forward and inverse use those plans, and fastSizeAtLeast picks a size that suits them.
 */
#include "analysis/Fft.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <initializer_list>
#include <new>

// The pointer casts in forward and inverse rely on this.
static_assert (sizeof (kiss_fft_cpx) == sizeof (std::complex<float>),
               "kiss_fft_cpx and std::complex<float> share one layout");

struct Fft::State
{
    kiss_fftr_cfg forwardConfig = nullptr;
    kiss_fftr_cfg inverseConfig = nullptr;

    // Also runs when the constructor throws, since state is already built by then, so a plan that
    // was obtained is released.
    ~State()
    {
        kiss_fftr_free (forwardConfig);
        kiss_fftr_free (inverseConfig);
    }
};

Fft::Fft (int fftSize) : size (fftSize), state (std::make_unique<State>())
{
    // The second argument picks the direction, 1 being inverse; the null pointers make KissFFT
    // allocate the plan itself.
    state->forwardConfig = kiss_fftr_alloc (size, 0, nullptr, nullptr);
    state->inverseConfig = kiss_fftr_alloc (size, 1, nullptr, nullptr);
    if (state->forwardConfig == nullptr || state->inverseConfig == nullptr)
        throw std::bad_alloc();
}

// Defaulted here because unique_ptr can delete State only where its definition is visible.
Fft::~Fft() = default;

void Fft::forward (const float* time, std::complex<float>* bins)
{
    kiss_fftr (state->forwardConfig, time, reinterpret_cast<kiss_fft_cpx*> (bins));
}

void Fft::inverse (const std::complex<float>* bins, float* time)
{
    kiss_fftri (state->inverseConfig, reinterpret_cast<const kiss_fft_cpx*> (bins), time);
}

int Fft::fastSizeAtLeast (int n)
{
    // Sizes of 2^a 3^b 5^c lie densely enough that counting up is quick.
    for (auto candidate = std::max (n + (n % 2), 2);; candidate += 2)
    {
        // Dividing out 2, 3 and 5 leaves 1 only for a fast size: from 13, 14 leaves 7 and is
        // passed over, and 16 is returned.
        auto rest = candidate;
        for (const auto factor : { 2, 3, 5 })
            while (rest % factor == 0)
                rest /= factor;
        if (rest == 1)
            return candidate;
    }
}
