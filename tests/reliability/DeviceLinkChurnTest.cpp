// The device link under churn, for the ThreadSanitizer build above all: the controller finalised
// while input reports pour in and devices come and go on other threads. Finalising must end every
// callback: none may reach the owner after finalize has returned, whatever was under way.
#include "DeviceModel.h"
#include "HidCtrl.h"
#include "HidUtil.h"
#include "MessageLoop.h"
#include "SimulatedHidHost.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace
{
using zeq::emulator::SimulatedHidHost;
using zeq::harness::pumpFor;

/** Counts the owner's callbacks, and those that come after it was told the link is finalised. */
struct CountingOwner : HidHandler
{
    std::atomic<int> matching { 0 }, removal { 0 }, input { 0 }, late { 0 };
    std::atomic<bool> finalised { false };

    void note (std::atomic<int>& counter)
    {
        ++counter;
        if (finalised)
            ++late;
    }
    void removalCallBack() override { note (removal); }
    void matchingCallBack() override { note (matching); }
    void inputCallBack() override { note (input); }
};

} // namespace

TEST (DeviceLinkChurn, FinalizeWhileReportsArriveAndDevicesComeAndGo)
{
    auto host = std::make_shared<SimulatedHidHost>();
    zeq::platform::installHidHost (host);
    std::mt19937 rng (7);
    int inputsSeen = 0, matchesSeen = 0;

    for (int round = 0; round < 25; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        CountingOwner owner;
        auto* ctrl = new HidCtrl();
        const auto first = host->plug ({});
        ASSERT_TRUE (ctrl->initialize (&owner, true));

        std::atomic<bool> go { true };
        std::mutex pluggedLock;
        std::vector<zeq::platform::HidDeviceId> plugged { first };
        auto pluggedNow = [&] {
            const std::lock_guard<std::mutex> hold (pluggedLock);
            return plugged;
        };

        // Input reports from every plugged device, as fast as the host takes them.
        std::thread reports ([&] {
            const std::vector<std::uint8_t> report (64, 0xF9);
            while (go)
                for (const auto id : pluggedNow())
                    host->sendInputReport (id, report.data(), report.size());
        });
        // Devices of the same kind plugged and unplugged, the first one among them.
        std::thread churn ([&, seed = rng()] {
            std::mt19937 r (seed);
            auto plug = [&] {
                const auto id = host->plug ({});
                const std::lock_guard<std::mutex> hold (pluggedLock);
                plugged.push_back (id);
                return id;
            };
            auto unplug = [&] (zeq::platform::HidDeviceId id) {
                {
                    const std::lock_guard<std::mutex> hold (pluggedLock);
                    plugged.erase (std::find (plugged.begin(), plugged.end(), id));
                }
                host->unplug (id);
            };
            auto held = first;
            while (go)
            {
                const auto extra = plug();
                std::this_thread::sleep_for (std::chrono::microseconds (r() % 3000));
                if (r() % 2 == 0)
                {
                    unplug (held);
                    held = plug();
                }
                unplug (extra);
            }
            unplug (held);
        });

        pumpFor (std::chrono::milliseconds (rng() % 40));
        ctrl->finalize();
        owner.finalised = true;
        EXPECT_EQ (ctrl->handler, nullptr);
        EXPECT_EQ (HidUtil::m_pinstance.load(), nullptr);

        pumpFor (std::chrono::milliseconds (20)); // reports still pour in and devices still change
        go = false;
        reports.join();
        churn.join();
        pumpFor (std::chrono::milliseconds (5));

        EXPECT_EQ (owner.late.load(), 0) << "a callback reached the owner after finalize";
        delete ctrl;
        inputsSeen += owner.input;
        matchesSeen += owner.matching;
        EXPECT_TRUE (pluggedNow().empty());
    }

    // The churn really reached the owner before each finalize (else the test proves nothing).
    EXPECT_GT (inputsSeen, 0);
    EXPECT_GT (matchesSeen, 0);

    pumpFor (std::chrono::milliseconds (5));
    zeq::platform::installHidHost (nullptr);
}
