// Serves the toolkit's accessibility tree to the system's screen readers where the toolkit itself
// does not.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zeq::platform
{

/** The bridge between the toolkit's accessibility tree (every window's AccessibilityHandler and
    its children) and the system's assistive technology.

    On Windows the toolkit serves the tree through UI Automation itself, and the bridge does
    nothing. On Linux, where the toolkit has no backend, it serves the tree over AT-SPI 2 (one ATK
    object per element, registered with the desktop's accessibility registry through at-spi2-atk),
    but only while the desktop's accessibility is on (see linux_AccessibilityPolicy.h): ATK,
    at-spi2-atk and GLib come with the accessibility module, libzeq-accessibility.so, which is
    loaded from beside the program only then. With no session bus, no accessibility bus or no
    module the program runs as without the bridge, and prints nothing.

    Create one after the application's first window exists and destroy it before the windows go;
    message thread only. At most one lives at a time. */
class AccessibilityBridge
{
public:
    AccessibilityBridge();
    ~AccessibilityBridge();

    /** Tells assistive technology a text that has just appeared (a new screen), as the toolkit's
        AccessibilityHandler::postAnnouncement does where the toolkit has a backend: on Linux a
        notification that screen readers speak when it shows. Does nothing where no bridge
        serves the tree. Message thread. */
    static void announce (const juce::String& text);

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    AccessibilityBridge (const AccessibilityBridge&) = delete;
    AccessibilityBridge& operator= (const AccessibilityBridge&) = delete;
};

} // namespace zeq::platform
