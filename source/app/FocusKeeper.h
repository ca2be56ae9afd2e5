// The screen's default control takes the keyboard focus when the window has the system's focus
// and no control of it has.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zeq
{

/** Keeps the keyboard focus in the window: while the window has the system's input focus and no
    component has the toolkit's keyboard focus, the control that defaultControl names (the shown
    screen's default button) takes it.

    A screen gives its default button the focus when it shows, but the toolkit only hands the
    focus to a component while the window has the system's focus; a window manager that focuses
    the window after that, without a focus-in event the toolkit sees, leaves the window focused and
    no control in it, so Return and the screen reader's focus reach nothing. The keeper looks every
    quarter second, which costs nothing to see and is quicker than a hand reaches for the keyboard.

    Create with the screen, destroy before it; message thread only. defaultControl is called on
    the message thread and may return nullptr (no control to focus). */
class FocusKeeper : private juce::Timer
{
public:
    FocusKeeper (juce::Component& window, std::function<juce::Component*()> defaultControl);
    ~FocusKeeper() override;

private:
    void timerCallback() override;

    juce::Component& window;
    std::function<juce::Component*()> defaultControl;
};

} // namespace zeq
