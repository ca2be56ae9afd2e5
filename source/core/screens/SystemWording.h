// Texts whose wording depends on the system the updater runs on.
#pragma once

#include "screens/TextId.h"

namespace zeq
{

/** The text that tells the user why a connected device may not be opened, in this system's terms:
    on Linux the udev rule that grants access, on Windows the system's own refusal (no rule to
    install there). One implementation per platform. Pure; any thread. */
TextId accessDeniedText();

} // namespace zeq
