/*
 * Generates the shuffle's numbers: a 64-bit seed is stretched into four state words, next advances
 * them, and below maps the upper half of each output to a range.
 */
#include "blind/ShuffleRandom.h"

#include <random>

namespace
{
std::uint64_t splitMix64 (std::uint64_t& x)
{
    auto z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// k must be from 1 to 63, since a shift by 64 is undefined.
std::uint64_t rotateLeft (std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
} // namespace

ShuffleRandom::ShuffleRandom()
{
    std::random_device entropy;
    const auto high = (std::uint64_t) entropy();
    seedFrom ((high << 32) ^ (std::uint64_t) entropy());
}

ShuffleRandom::ShuffleRandom (std::uint64_t seed)
{
    seedFrom (seed);
}

void ShuffleRandom::seedFrom (std::uint64_t seed)
{
    // SplitMix64 never gives four zero words, the one state xoshiro cannot leave.
    for (auto& word : state)
        word = splitMix64 (seed);
}

std::uint64_t ShuffleRandom::next()
{
    const auto result = rotateLeft (state[1] * 5, 7) * 9;
    // Taken before state[1] changes below; the order of these steps defines the sequence a seed
    // gives.
    const auto t = state[1] << 17;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = rotateLeft (state[3], 45);
    return result;
}

std::uint32_t ShuffleRandom::below (std::uint32_t bound)
{
    // Lemire's multiply-and-reject: a plain modulo would favour small values.
    auto product = (next() >> 32) * (std::uint64_t) bound;
    auto low = (std::uint32_t) product;
    if (low < bound)
    {
        // This is 2^32 modulo bound. For bound 10 it is 6, so low words 0 to 5 are drawn again.
        const auto threshold = (std::uint32_t) (-bound) % bound;
        while (low < threshold)
        {
            product = (next() >> 32) * (std::uint64_t) bound;
            low = (std::uint32_t) product;
        }
    }
    return (std::uint32_t) (product >> 32);
}
