// Keeps a press aimed at one screen from acting on the next one in the same place.
#pragma once

#include <cstdint>

namespace zeq
{

/** Decides whether a user's press on a button is meant for the button's current role.

    A button whose role changes under the pointer (OK becomes Start in the same place) receives
    the rest of a double-click, a second Return or a held Return's repeats as presses of its new
    role. After a role change this guard refuses, for one double-click interval, every press that
    begins, and refuses key presses for as long as a key that was down at the change stays down.
    Times are milliseconds of one monotonic counter (wrap-around is allowed). Not thread-safe:
    the owning button's thread (the message thread) only. */
class PressGuard
{
public:
    /** intervalMs: how long after a role change presses are refused (the double-click interval). */
    explicit PressGuard (std::uint32_t intervalMs);

    /** The button's role changed at nowMs; keyHeld tells whether a key that presses the button
        (Return or Space) was down at that moment. */
    void roleChanged (std::uint32_t nowMs, bool keyHeld);

    /** Every key that presses the button has been released. */
    void keysReleased();

    /** Whether a mouse press beginning at nowMs is meant for the current role. */
    bool acceptsMousePress (std::uint32_t nowMs) const;

    /** Whether a key press (or a key's repeat) at nowMs is meant for the current role. */
    bool acceptsKeyPress (std::uint32_t nowMs) const;

private:
    bool withinInterval (std::uint32_t nowMs) const;

    std::uint32_t interval;
    std::uint32_t changedAt = 0;
    bool changed = false;
    bool keyHeldSinceChange = false;
};

} // namespace zeq
