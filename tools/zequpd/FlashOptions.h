// What `zequpd flash` was asked to do, as the command table fills it from the command line.
#pragma once

#include <string>

namespace zeq::tool
{

/** The options of `zequpd flash` (CommandTable.cpp declares them). A plain value. */
struct FlashOptions
{
    bool yes = false;      ///< update without asking
    bool json = false;     ///< one JSON object per event on standard output
    bool plain = false;    ///< plain lines only, for screen readers
    int waitSeconds = 0;   ///< how long to wait for the device to be plugged in
    std::string device;    ///< the device to update by its path; empty: the only one attached
    std::string file;      ///< the update file
};

} // namespace zeq::tool
