/*
 * Remembers the latest role change and whether a key was down at it, and judges each press by the
 * time since then.
 */
#include "PressGuard.h"

namespace zeq
{

PressGuard::PressGuard (std::uint32_t intervalMs)
    : interval (intervalMs)
{
}

void PressGuard::roleChanged (std::uint32_t nowMs, bool keyHeld)
{
    changed = true;
    changedAt = nowMs;
    keyHeldSinceChange = keyHeld;
}

void PressGuard::keysReleased()
{
    keyHeldSinceChange = false;
}

// A change at 0xFFFFFFF0 checked at 0x10 counts as 32 ms ago. Before the first change, nothing is
// refused.
bool PressGuard::withinInterval (std::uint32_t nowMs) const
{
    // Unsigned difference: correct across the counter's wrap-around.
    return changed && static_cast<std::uint32_t> (nowMs - changedAt) < interval;
}

bool PressGuard::acceptsMousePress (std::uint32_t nowMs) const
{
    return ! withinInterval (nowMs);
}

bool PressGuard::acceptsKeyPress (std::uint32_t nowMs) const
{
    return ! keyHeldSinceChange && ! withinInterval (nowMs);
}

} // namespace zeq
