#include "BlindOrder.h"

#include <cstddef>
#include <utility>
#include <vector>

std::array<int, BlindOrder::numRows> BlindOrder::makeBlindPermutation (const std::array<bool, numRows>& loaded,
                                                                       ShuffleRandom& random)
{
    std::array<int, numRows> order {};
    std::vector<int> loadedSlots;
    for (int i = 0; i < numRows; ++i)
    {
        order[(std::size_t) i] = i;
        if (loaded[(std::size_t) i])
            loadedSlots.push_back (i);
    }

    auto shuffled = loadedSlots;
    for (auto i = (int) shuffled.size() - 1; i >= 1; --i)
        std::swap (shuffled[(std::size_t) i], shuffled[(std::size_t) random.below ((std::uint32_t) i + 1)]);

    for (std::size_t m = 0; m < loadedSlots.size(); ++m)
        order[(std::size_t) loadedSlots[m]] = shuffled[m];
    return order;
}
