/*
 * A repeating 250 ms timer checks the focus and asks the callback afresh for the control, so a
 * changed screen needs no re-registration.
 */
#include "FocusKeeper.h"

namespace zeq
{

FocusKeeper::FocusKeeper (juce::Component& windowToWatch, std::function<juce::Component*()> control)
    : window (windowToWatch),
      defaultControl (std::move (control))
{
    startTimer (250);
}

FocusKeeper::~FocusKeeper()
{
    stopTimer();
}

void FocusKeeper::timerCallback()
{
    // This is program-wide: a focused component in any of the program's windows ends the tick.
    if (juce::Component::getCurrentlyFocusedComponent() != nullptr)
        return;
    auto* peer = window.getPeer();
    // The peer is null until the window is on the desktop; a later tick tries again.
    if (peer == nullptr || ! peer->isFocused())
        return;
    if (auto* control = defaultControl(); control != nullptr && control->isShowing())
        control->grabKeyboardFocus();
}

} // namespace zeq
