#include "BinomialTest.h"

#include <cassert>
#include <cmath>
#include <cstdint>

namespace
{
/** C(n, k) for n up to 64, exact: C(n, i) * (n - i) is divisible by i + 1,
    and splitting the product by the remainder keeps every step below 2^64. */
std::uint64_t choose (int n, int k)
{
    std::uint64_t value = 1;
    for (int i = 0; i < k; ++i)
    {
        const auto divisor = (std::uint64_t) (i + 1);
        const auto factor = (std::uint64_t) (n - i);
        value = value / divisor * factor + value % divisor * factor / divisor;
    }
    return value;
}
} // namespace

namespace BinomialTest
{
double oneSidedPValue (int correct, int trials)
{
    assert (trials >= 0 && trials <= maxTrials);
    if (correct <= 0)
        return 1.0;
    if (correct > trials)
        return 0.0;
    // With at least one right answer the sum stays below 2^64 even at 64
    // trials, so it is exact; the division by 2^trials is exact too, and the
    // one rounding is the conversion to double.
    std::uint64_t sum = 0;
    for (int i = correct; i <= trials; ++i)
        sum += choose (trials, i);
    return (double) std::ldexp ((long double) sum, -trials);
}

bool isSignificant (int correct, int trials)
{
    return oneSidedPValue (correct, trials) < significanceLevel;
}
} // namespace BinomialTest
