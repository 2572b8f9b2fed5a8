/*
 * Hands over a pair through a sequence lock whose reader tries once, keeping its previous pair on
 * a clash.
 */
#include "engine/LoopRegion.h"

void LoopRegion::publish (Bounds bounds) noexcept
{
    // An unset pair, say 500 to 200, becomes 0 to 0.
    if (! bounds.isSet())
        bounds = {};
    written = bounds;
    version.fetch_add (1, std::memory_order_acq_rel);
    start.store (bounds.start, std::memory_order_release);
    end.store (bounds.end, std::memory_order_release);
    version.fetch_add (1, std::memory_order_acq_rel);
}

LoopRegion::Bounds LoopRegion::readForAudio() noexcept
{
    const auto before = version.load (std::memory_order_acquire);
    if ((before & 1u) != 0)
        return lastRead; // being written: the previous region serves one more block
    const Bounds read { start.load (std::memory_order_acquire), end.load (std::memory_order_acquire) };
    // A changed count means a publish overlapped these loads, so the pair may be mixed.
    if (version.load (std::memory_order_acquire) == before)
        lastRead = read;
    return lastRead;
}
