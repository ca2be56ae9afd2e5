// `zequpd flash`: updates the attached ZEQ-470 from an update file, as the updater's window does.
#pragma once

#include "DeviceCommands.h"
#include "FlashOptions.h"
#include "FlashReport.h"
#include "UpdateFileCheck.h"

#include <optional>
#include <string>
#include <vector>

namespace zeq::tool
{

/** How the text report shows the progress: plain mode (--plain, or TERM=dumb), redrawn in place
    on a capable terminal, else a line per change. */
ProgressText progressTextOf (const FlashOptions& options, const Environment& env);

/** The update file at path as flash checks it before it sends anything (the updater's one rule,
    signature included), or nullopt with the refusal's status and reason in refusal. */
std::optional<UpdateFileCheck> checkFlashFile (const std::string& path,
                                               const std::vector<zeq::signature::PublicKey>& keys,
                                               FlashResult& refusal);

/** What --if-older makes of a device: "current" (it has the file's version), "newer" (a higher
    one), or empty: older, to be updated. Pure. */
std::string versionVerdict (int deviceVersion, int fileVersion);

/** Runs `zequpd flash` for one device with the options the command table read. As
    runDeviceCommand. */
int runFlash (const FlashOptions& options, Environment& env);

} // namespace zeq::tool
