// Linux: the accessibility module found and loaded.
#pragma once

#include "linux_AccessibilityModuleInterface.h"

#include <string>

namespace zeq::platform
{

/** Where the accessibility module lies: beside the running program (the build's folder of
    programs, the tarball's folder, the packages' /usr/lib/zeq-updater); empty when the program's
    own path is unknown. */
std::string accessibilityModuleBesideProgram();

/** The table of the module at path, loaded (with its libraries: GLib, ATK, at-spi2-atk) and kept
    for the rest of the process; null, quietly, when there is no such file, it cannot be loaded
    (a library it needs is missing), or it is no module of this interface. Message thread. */
const ZeqModule* loadAccessibilityModule (const std::string& path);

} // namespace zeq::platform
