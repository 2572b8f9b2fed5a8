#pragma once

#include <complex>
#include <memory>

/** A real FFT of one size, forward and inverse, in float (KissFFT's
    kiss_fftr). One instance per thread: the transforms use its scratch. */
class Fft
{
public:
    /** size: even and at least 2. */
    explicit Fft (int size);
    ~Fft();

    Fft (const Fft&) = delete;
    Fft& operator= (const Fft&) = delete;

    int getSize() const { return size; }

    /** size samples in, size / 2 + 1 bins out. */
    void forward (const float* time, std::complex<float>* bins);

    /** size / 2 + 1 bins in, size samples out, unscaled: forward then
        inverse multiplies by size. */
    void inverse (const std::complex<float>* bins, float* time);

    /** The smallest even size at least n made of factors 2, 3 and 5 only,
        for which the transform is fast. */
    static int fastSizeAtLeast (int n);

private:
    struct State;
    int size;
    std::unique_ptr<State> state;
};
