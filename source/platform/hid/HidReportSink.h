// Sending Output reports to one HID device node.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace zeq::platform
{

/** One device node opened for Output reports. One implementation per platform. */
class HidReportSink
{
public:
    /** Opens the node at path (as the node list names it); nullptr when it cannot be opened. */
    static std::unique_ptr<HidReportSink> open (const std::string& path);

    /** Closes the node. No write may be in progress. */
    virtual ~HidReportSink() = default;

    /** Sends one report: its report ID first (0 when the device uses none, and then only the
        data reaches the device), then the data. True when the whole report was taken. */
    virtual bool write (const unsigned char* report, std::size_t size) = 0;
};

} // namespace zeq::platform
