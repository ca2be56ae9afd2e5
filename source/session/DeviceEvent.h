// What happened to the device during the wait of one exchange of the transfer.
#pragma once

namespace zeq
{

/** What happened to the device during the wait of an exchange, which explains an empty reply. */
enum class DeviceEvent
{
    none,
    removed, ///< the device went during the wait
    found    ///< a device was found again (after one went) during the wait
};

} // namespace zeq
