#pragma once

#include <cstdint>

/** The random numbers of the blind shuffle: xoshiro256** with its state
    spread from a 64-bit seed by SplitMix64, so every bit of a seed changes
    the whole sequence and neighbouring seeds give unrelated orders. Without
    a seed the state comes from the system's entropy. One thread at a time.
*/
class ShuffleRandom
{
public:
    /** Seeded from the system's entropy. */
    ShuffleRandom();

    explicit ShuffleRandom (std::uint64_t seed);

    std::uint64_t next();

    /** A whole number from 0 to bound - 1, each equally likely (bound >= 1). */
    std::uint32_t below (std::uint32_t bound);

private:
    void seedFrom (std::uint64_t seed);

    std::uint64_t state[4] {};
};
