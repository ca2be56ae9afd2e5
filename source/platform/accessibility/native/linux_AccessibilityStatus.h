// Linux: whether the desktop's accessibility is on, as the AT-SPI bus launcher says.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zeq::platform
{

/** Watches the desktop's accessibility switches: the IsEnabled and ScreenReaderEnabled properties
    of org.a11y.Status on the session bus's org.a11y.Bus (the AT-SPI bus launcher), which a screen
    reader or the desktop's settings turn on (GNOME's toolkit-accessibility and
    screen-reader-enabled settings); either on counts as on.

    The watch uses a connection of its own to the session bus (SessionBus: a socket, no library),
    dispatched by the toolkit's loop; it asks once and then follows the properties' changes and
    the launcher's appearance. It never starts the launcher: a desktop without one counts as off.
    Create and destroy on the message thread, which the callback runs on too. */
class AccessibilityStatus
{
public:
    /** Connects to the session bus at busAddress and asks; onChange hears each answer (true while
        accessibility is on), the first one after the reply arrives. With no bus (or an error)
        nothing is heard and nothing is printed. */
    AccessibilityStatus (const std::string& busAddress, std::function<void (bool)> onChange);

    /** Closes the connection; no callback after it. */
    ~AccessibilityStatus();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

} // namespace zeq::platform
