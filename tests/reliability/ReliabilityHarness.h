// The controller harness of the app tests (tests/app/ControllerHarness.h), with the one step these
// tests add: the device is plugged in after the component exists, and its arrival is waited for
// to its end before anything is pressed.
//
// The watcher reports a device on its own thread. The device controller marks the device as
// connected before it calls the component, so a test that presses OK and Start as soon as the
// controller shows the device can get there while the component's own callback is still under
// way; the callback then finds the transfer running and, as it must for a device arriving
// mid-transfer, wakes the worker with an empty reply, which fails the update. A user cannot press
// two buttons within that window, a test on a loaded machine can.
#pragma once

#include "ControllerHarness.h"

namespace zeq::apptest
{

class ReliabilityTest : public ControllerTest
{
protected:
    /** Builds the component, plugs the emulated device in with plan and waits until the
        component has recorded it and posted its request for the ready screen (the last thing its
        callback does; the request waits while the language screen shows). */
    std::shared_ptr<DeviceModel> createWithDevice (FaultPlan plan = {})
    {
        createComponent();
        auto device = plugDevice (std::move (plan));
        const bool settled = pumpUntil ([this] {
            const std::lock_guard<std::recursive_mutex> hold (component->session().sequenceLock);
            return component->session().pendingSequence == zeq::seqReady && component->session().currentVersion.load() == 102;
        });
        EXPECT_TRUE (settled) << "the device's arrival never reached the component";
        return device;
    }

    /** OK on the language screen, then Start on the ready screen. */
    void pressOkThenStart()
    {
        pressOk();
        ASSERT_EQ (component->session().sequence.load(), zeq::seqReady);
        click (*component->actionButton);
    }
};

} // namespace zeq::apptest
