// How zequpd names the steps of a firmware transfer and the failure that ended one, from what the
// transfer itself reports (TransferObserver).
#pragma once

#include "DeviceEvent.h"
#include "transfer/TransferObserver.h"

#include <string>

namespace zeq::tool
{

/** Why the device's reply was cleared during a wait, when it was. */
using zeq::DeviceEvent;

/** A step as the messages name it: "start", "section 3 request", "section 3, block 5 of 24",
    "finish request 2". */
std::string describeStep (const zeq::transfer::TransferStep& step);

/** The failure as one line, e.g. "section 3, block 5 of 24: no reply within 2 s", "section 4: the
    update file changed after it was checked", "before the start: the update file changed after it
    was checked". event: what happened to the device during the wait
    of the failing exchange, which explains a reply of code 0. */
std::string describeFailure (const zeq::transfer::TransferFailure& failure, DeviceEvent event);

} // namespace zeq::tool
