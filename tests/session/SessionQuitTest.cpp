// Quitting at every stage, through the update session with the emulated device:
//   - the window's quit (stopWorker) on every screen that has a quit button, including the
//     not-connected screen while a worker still waits for a device that went away;
//   - a quit asked by the system, which destroys the window and with it the session without the
//     quit, at every stage of the worker: before its first packet, in each kind of wait, in the
//     pause between busy polls, in the middle of the data stream, while the device is gone, while
//     the device floods input reports, and after the end.
// Each quit must end the worker (a hang would stop the suite), return well within the time-out of
// the wait it interrupted (the wait is woken, not run out), send nothing more to the device, and
// leave no device layer behind: late input reports, a removal and a return of the device after
// the destruction reach nothing (the AddressSanitizer build turns any such call into a failure,
// and the owner counts a call that reaches it). The window's own quit button is tested once with
// its live session (tests/app); that each of these screens shows one is the screen's test.
#include "SessionHarness.h"

#include "HidUtil.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace zeq::sessiontest
{
namespace
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::array<std::size_t, 7> matrixLengths { 1, 1024, 2500, 1025, 0, 70, 1500 };

/** Far below the shortest wait a quit can interrupt (2000 ms for a data block): a quit that
    returns within it woke the wait instead of running it out. The measured times, a few
    milliseconds, are printed for the reliability figures (docs/figures.md). */
constexpr milliseconds quitBound (1000);

milliseconds since (Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds> (Clock::now() - start);
}

FaultPlan silentAt (Step step)
{
    FaultPlan plan;
    plan.faults.push_back ({ step, FaultKind::noReply });
    return plan;
}

bool waitsAtSilentStep (const zeq::emulator::ModelReport& r)
{
    return ! r.packets.empty() && r.packets.back().fault == "noReply";
}

/** Whether the screen that shows state has a button that quits. */
bool hasQuitButton (const zeq::ControllerState& state)
{
    const auto& layout = zeq::layoutOf (zeq::screenFor (state));
    for (const auto& button : { layout.right, layout.left })
        if (button && button->press == zeq::Press::quit)
            return true;
    return false;
}
} // namespace

using SessionQuit = SessionTest;

//==============================================================================
TEST_F (SessionQuit, StopOnEveryScreenWithAQuitButton)
{
    enum class Screen
    {
        language,
        notConnected,
        ready,
        complete,
        error,
        fileError,
        notConnectedWhileWaiting
    };
    const std::pair<Screen, const char*> screens[] = {
        { Screen::language, "language" },
        { Screen::notConnected, "not connected" },
        { Screen::ready, "ready" },
        { Screen::complete, "complete" },
        { Screen::error, "error" },
        { Screen::fileError, "update file error" },
        { Screen::notConnectedWhileWaiting, "not connected while the worker waits" },
    };

    for (const auto& [screen, name] : screens)
    {
        SCOPED_TRACE (name);
        if (screen == Screen::fileError)
        {
            auto bytes = zeq::buildUpdateImage ("123", sectionsOfLengths (matrixLengths));
            bytes.back() ^= 1; // section 7's CRC no longer matches
            writeUpdateBytes (bytes);
        }
        else
        {
            writeUpdate (sectionsOfLengths (matrixLengths));
        }

        std::shared_ptr<DeviceModel> device;
        if (screen == Screen::error)
            device = createSessionThenPlug (silentAt (Step { StepKind::start }));
        else if (screen == Screen::notConnectedWhileWaiting)
            device = createSessionThenPlug (silentAt (Step { StepKind::section, 2 }));
        else if (screen == Screen::ready || screen == Screen::complete)
            device = createSessionThenPlug();
        else
            createSession();

        if (screen != Screen::language)
            proceed();
        if (screen == Screen::complete)
        {
            ASSERT_TRUE (session->start());
            ASSERT_TRUE (pumpUntil ([this] { return transferEnded(); }));
            ASSERT_EQ (shown().sequence, zeq::seqComplete);
        }

        if (screen == Screen::error)
        {
            // The start packet is never answered; the device then goes, which ends the wait at
            // once with an empty reply and the update in seqError.
            ASSERT_TRUE (session->start());
            ASSERT_TRUE (pumpUntil ([&] { return waitsAtSilentStep (device->report()); }));
            host->unplug (host->deviceOf (device));
            ASSERT_TRUE (pumpUntil ([this] { return transferEnded(); }));
            ASSERT_EQ (shown().sequence, zeq::seqError);
        }
        if (screen == Screen::notConnectedWhileWaiting)
        {
            // The device leaves while the worker waits 10 s for a section reply, and its removal
            // request overtook the worker's own: the screen shows not-connected, with its button.
            ASSERT_TRUE (session->start());
            ASSERT_TRUE (pumpUntil ([&] { return waitsAtSilentStep (device->report()); }));
            session->updateSequence (zeq::seqNotConnected);
            ASSERT_TRUE (session->workerRunning());
        }

        ASSERT_TRUE (hasQuitButton (shown().state())) << "no quit button on this screen";
        const auto packetsBefore = host->outputReportCount();
        const auto start = Clock::now();
        session->stopWorker();
        const auto took = since (start);

        EXPECT_FALSE (session->workerRunning());
        EXPECT_LT (took, quitBound) << "the stop took " << took.count() << " ms";
        std::printf ("stop, %s: %lld ms\n", name, static_cast<long long> (took.count()));
        pumpPending();
        EXPECT_EQ (host->outputReportCount(), packetsBefore) << "something was sent after the quit";

        destroySession();
        if (device != nullptr && host->deviceOf (device) != 0)
            host->unplug (host->deviceOf (device));
        pumpPending();
    }
}

//==============================================================================
TEST_F (SessionQuit, SystemQuitAtEveryStageOfTheWorker)
{
    const std::array<std::size_t, 7> big {
        70 * 1024, 70 * 1024, 70 * 1024, 70 * 1024, 70 * 1024, 70 * 1024, 70 * 1024
    };

    struct Stage
    {
        const char* name;
        std::array<std::size_t, 7> lengths;
        FaultPlan plan;
        std::function<bool (const zeq::emulator::ModelReport&)> reached; ///< null: quit right after Start
        bool flood = false; ///< the device floods input reports while the session is destroyed
        bool unplugFirst = false;
    };

    FaultPlan busyForever;
    busyForever.finishBusyCount = 1000000;
    FaultPlan goneAtSection2;
    goneAtSection2.faults.push_back ({ Step { StepKind::section, 2 }, FaultKind::unplug, 0, milliseconds (-1) });

    auto packetsAtLeast = [] (std::size_t n) {
        return [n] (const zeq::emulator::ModelReport& r) { return r.packets.size() >= n; };
    };

    const std::vector<Stage> stages = {
        { "right after Start", matrixLengths, {}, nullptr },
        { "waiting for the start reply", matrixLengths, silentAt (Step { StepKind::start }), waitsAtSilentStep },
        { "waiting for a section reply", matrixLengths, silentAt (Step { StepKind::section, 2 }), waitsAtSilentStep },
        { "waiting for a block reply", matrixLengths, silentAt (Step { StepKind::block, 3, 1 }), waitsAtSilentStep },
        { "waiting for the finish reply", matrixLengths, silentAt (Step { StepKind::finish }), waitsAtSilentStep },
        { "between busy polls", matrixLengths, busyForever,
          [] (const zeq::emulator::ModelReport& r) {
              return ! r.sessions.empty() && r.sessions.back().finishRequests >= 3;
          } },
        { "early in the data stream", big, {}, packetsAtLeast (3) },
        { "in the middle of the data stream", big, {}, packetsAtLeast (150) },
        { "late in the data stream", big, {}, packetsAtLeast (400) },
        { "while the device floods input reports", big, {}, packetsAtLeast (100), true },
        { "while the device is gone and a request goes nowhere", matrixLengths, goneAtSection2,
          [] (const zeq::emulator::ModelReport& r) {
              return ! r.packets.empty() && r.packets.back().fault == "unplug";
          },
          false, true },
        { "after the end",
          matrixLengths,
          {},
          [] (const zeq::emulator::ModelReport& r) { return r.sessions.size() == 1 && r.sessions[0].finished; } },
    };

    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.name);
        writeUpdate (sectionsOfLengths (stage.lengths));
        auto device = createSessionThenPlug (stage.plan);
        proceedThenStart();

        if (stage.reached)
        {
            ASSERT_TRUE (pumpUntil ([&] { return stage.reached (device->report()); }, 10000))
                << "stage never reached; the device saw: " << traceOf (device->report());
        }
        if (stage.unplugFirst)
        {
            ASSERT_TRUE (pumpUntil ([this] { return session->hidCtrl->connection.load() == HidCtrl::connNone; }));
        }

        std::atomic<bool> flooding { stage.flood };
        std::thread flood;
        if (stage.flood)
            flood = std::thread ([&] {
                const std::vector<std::uint8_t> report (64, 0xF9);
                while (flooding)
                    host->sendInputReport (host->deviceOf (device), report.data(), report.size());
            });

        const auto packetsAtQuit = host->outputReportCount();
        const auto start = Clock::now();
        destroySession();
        const auto took = since (start);
        EXPECT_LT (took, quitBound) << "the destruction took " << took.count() << " ms";
        std::printf ("system quit, %s: %lld ms\n", stage.name, static_cast<long long> (took.count()));
        EXPECT_EQ (HidUtil::m_pinstance.load(), nullptr) << "the watcher outlived the session";
        // At most the packet that was on its way when the quit came.
        EXPECT_LE (host->outputReportCount(), packetsAtQuit + 1) << "the worker went on sending";

        // Late events for the destroyed session: waiting messages, input reports, the device
        // leaving and coming back.
        pumpPending();
        const auto packetsAfter = host->outputReportCount();
        if (host->deviceOf (device) != 0)
        {
            const std::vector<std::uint8_t> reply (64, 0xF9);
            host->sendInputReport (host->deviceOf (device), reply.data(), reply.size());
            pumpPending();
            host->unplug (host->deviceOf (device));
        }
        auto again = plugDevice();
        pumpUntil ([] { return false; }, 50);
        host->unplug (host->deviceOf (again));
        pumpPending();

        flooding = false;
        if (flood.joinable())
            flood.join();
        pumpPending();
        EXPECT_EQ (host->outputReportCount(), packetsAfter) << "something was sent after the destruction";
    }
}

} // namespace zeq::sessiontest
