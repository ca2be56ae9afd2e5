// The USB identity of the ZEQ-470: the one place its vendor and product IDs are written down.
#pragma once

#include <cstdint>

namespace zeq::device
{
/** The device's USB vendor ID (idVendor). */
constexpr std::uint16_t vendorID = 0xF055;

/** The device's USB product ID (idProduct). */
constexpr std::uint16_t productID = 0x0470;
} // namespace zeq::device
