// What `zequpd flash` was asked to do, as the command table fills it from the command line.
#pragma once

#include <string>
#include <vector>

namespace zeq::tool
{

/** How long flash waits by default for the device to come back after its update: firmware
    services wait about 10 s for a device to re-enumerate once its new firmware starts. */
constexpr int defaultVerifySeconds = 10;

/** The options of `zequpd flash` (CommandTable.cpp declares them). A plain value. */
struct FlashOptions
{
    bool yes = false;    ///< update without asking
    bool json = false;   ///< one JSON object per event on standard output
    bool plain = false;  ///< plain lines only, for screen readers
    int waitSeconds = 0; ///< how long to wait for the device to be plugged in
    /** The devices to update, each by a selector (DeviceSelector.h): a path, port:P or serial:S.
        Empty: the only one attached (or every one with all). */
    std::vector<std::string> devices;
    bool all = false;  ///< every attached ZEQ-470, each in a process of its own, in parallel
    bool each = false; ///< station mode: every ZEQ-470 as it is plugged in, until stopped
    int count = 0;     ///< station mode: end once this many devices are done; 0: until stopped
    /** After the update, how long to wait for the device to come back from its restart with the
        file's version; 0: no check. */
    int verifySeconds = defaultVerifySeconds;
    bool ifOlder = false; ///< update only devices whose version is lower than the file's
    std::string file;     ///< the update file

    /** Whether these options ask for several devices at once (all, each, or more than one
        --device), which a parent process runs as one child per device (Bench.h). */
    bool manyDevices() const { return all || each || devices.size() > 1; }
};

} // namespace zeq::tool
