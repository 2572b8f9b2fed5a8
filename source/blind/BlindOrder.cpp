#include "BlindOrder.h"

#include <cstddef>
#include <utility>
#include <vector>

BlindOrder::Order BlindOrder::makeBlindPermutation (const std::array<bool, numRows>& loaded, ShuffleRandom& random)
{
    Order identity {};
    for (int i = 0; i < numRows; ++i)
        identity[(std::size_t) i] = i;
    return redraw (identity, loaded, random);
}

BlindOrder::Order BlindOrder::redraw (const Order& current, const std::array<bool, numRows>& loaded,
                                      ShuffleRandom& random)
{
    // The rows a listener sees holding a track stay where they are, so a draw
    // moves no track to a row that was empty. The slots are dealt in row
    // order, which from the identity is slot order.
    std::vector<int> rows;
    std::vector<int> slots;
    for (int r = 0; r < numRows; ++r)
    {
        const auto slot = current[(std::size_t) r];
        if (slot >= 0 && slot < numRows && loaded[(std::size_t) slot])
        {
            rows.push_back (r);
            slots.push_back (slot);
        }
    }

    for (auto i = (int) slots.size() - 1; i >= 1; --i)
        std::swap (slots[(std::size_t) i], slots[(std::size_t) random.below ((std::uint32_t) i + 1)]);

    auto order = current;
    for (std::size_t m = 0; m < rows.size(); ++m)
        order[(std::size_t) rows[m]] = slots[m];
    return order;
}
