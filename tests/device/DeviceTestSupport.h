// Shared pieces of the device link tests: a simulated host installed for each test, and handlers
// that record what reaches them and on which thread.
#pragma once

#include "DeviceIds.h"
#include "HidHandler.h"
#include "MessageLoop.h"
#include "SimulatedHidHost.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace zeq::testing
{
using zeq::harness::pumpPending;
using zeq::harness::pumpUntil;
using zeq::platform::HidDeviceId;
using PlugSetup = zeq::emulator::SimulatedHidHost::DeviceSetup;

/** Installs a fresh simulated host before each test and the native choice again after it. */
class SimulatedHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_shared<zeq::emulator::SimulatedHidHost>();
        zeq::platform::installHidHost (host);
    }

    void TearDown() override
    {
        zeq::platform::installHidHost (nullptr);
        pumpPending();
    }

    HidDeviceId plugDevice (std::int32_t release = 0x0100, std::int32_t vendor = zeq::device::vendorID,
                            std::int32_t product = zeq::device::productID)
    {
        PlugSetup setup;
        setup.vendorID = vendor;
        setup.productID = product;
        setup.releaseNumber = release;
        return host->plug (setup);
    }

    std::shared_ptr<zeq::emulator::SimulatedHidHost> host;
};

/** Counts callbacks and notes whether each kind came on the message thread. */
struct RecordingHandler : HidHandler
{
    void removalCallBack() override
    {
        connectionOnMessageThread = connectionOnMessageThread || onMessageThread();
        ++removals;
    }

    void matchingCallBack() override
    {
        connectionOnMessageThread = connectionOnMessageThread || onMessageThread();
        ++matchings;
    }

    void inputCallBack() override
    {
        inputOffMessageThread = inputOffMessageThread || ! onMessageThread();
        ++inputs;
    }

    static bool onMessageThread() { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }

    std::atomic<int> removals { 0 }, matchings { 0 }, inputs { 0 };
    std::atomic<bool> connectionOnMessageThread { false }, inputOffMessageThread { false };
};
} // namespace zeq::testing
