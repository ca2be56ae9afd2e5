// The shipped udev rule names the same USB IDs as the device link, tags for the seat's user and
// grants no world access.
#include "DeviceIds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string hex4 (unsigned value)
{
    char text[8];
    std::snprintf (text, sizeof text, "%04x", value);
    return text;
}

TEST (UdevRuleTest, MatchesTheDeviceIdsAndUsesUaccess)
{
    std::ifstream in (ZEQ_UDEV_RULE);
    ASSERT_TRUE (in) << ZEQ_UDEV_RULE;

    int rules = 0;
    for (std::string line; std::getline (in, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        ++rules;
        EXPECT_NE (line.find ("SUBSYSTEM==\"hidraw\""), std::string::npos) << line;
        EXPECT_NE (line.find ("ATTRS{idVendor}==\"" + hex4 (zeq::device::vendorID) + "\""), std::string::npos) << line;
        EXPECT_NE (line.find ("ATTRS{idProduct}==\"" + hex4 (zeq::device::productID) + "\""), std::string::npos)
            << line;
        EXPECT_NE (line.find ("TAG+=\"uaccess\""), std::string::npos) << line;
        EXPECT_EQ (line.find ("MODE"), std::string::npos) << line;
    }
    EXPECT_EQ (rules, 1);
}
} // namespace
