// zequpd flash for several devices in-process: --all and several --device, station mode (--each),
// the check of the device's restart after its update (--verify) and --if-older. Each child's
// one-device flash runs in this process, one after the other (InProcessRunner); that they run at
// once, each in a process of its own, the USB tier shows.
#include "ZequpdDeviceFixture.h"

#include <algorithm>

namespace
{
using namespace zeq::tooltest;

/** One emulated ZEQ-470 as plugged in: its model and what the host lists for it. */
struct Unit
{
    std::shared_ptr<DeviceModel> model;
    SimulatedHidHost::DeviceSetup setup;
};

using emulator::RestartPlan;

/** Firmware that restarts once it has taken an update, as real firmware does: at once after its
    finished reply (within the updater's pause between finish requests), back 50 ms later. */
const RestartPlan restartsAtOnce { true, std::chrono::milliseconds (0), std::chrono::milliseconds (50), false };

class ZequpdBenchTest : public ZequpdDeviceTest
{
protected:
    /** Plugs in an emulated ZEQ-470 on port with serial (release 0x0102 unless told), restarting
        after its update as restart says. */
    Unit plugUnit (const std::string& port, const std::string& serial, std::int32_t release = 0x0102,
                   FaultPlan plan = {}, RestartPlan restart = {})
    {
        Unit unit;
        unit.model = std::make_shared<DeviceModel> (static_cast<std::uint16_t> (release), std::move (plan), restart);
        unit.setup.releaseNumber = release;
        unit.setup.model = unit.model;
        unit.setup.port = port;
        unit.setup.serial = serial;
        host->plug (unit.setup);
        return unit;
    }

    void unplugAll (const std::vector<Unit>& units)
    {
        for (const auto& u : units)
            if (const auto id = host->deviceOf (u.model); id != 0)
                host->unplug (id);
    }

    static int sessionsOf (const Unit& unit) { return static_cast<int> (unit.model->report().sessions.size()); }
    static int restartsOf (const Unit& unit) { return static_cast<int> (unit.model->report().restarts.size()); }
};

//==============================================================================
// Four devices at once, the third failing: the other three complete and are verified, the third is
// reported with its reason, and the summary and the exit status say so.
TEST_F (ZequpdBenchTest, AllUpdatesEveryDeviceAndOneThatFailsStopsNoOther)
{
    using emulator::Step;
    using emulator::StepFault;
    const struct
    {
        const char* name;
        StepFault fault;
        const char* reason;
    } cases[] = {
        { "a wrong reply",
          { Step { StepKind::block, 3, 1 }, FaultKind::wrongCode, 0xFD },
          "the update failed: section 3, block 2 of 3: the device answered 0xFD where 0xF9 was expected" },
        { "no reply",
          { Step { StepKind::block, 3, 1 }, FaultKind::noReply },
          "the update failed: section 3, block 2 of 3: no reply" },
        { "unplugged",
          { Step { StepKind::block, 3, 1 }, FaultKind::unplug, 0, std::chrono::milliseconds (-1) },
          "the update failed: section 3, block 2 of 3: the device was unplugged" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<Unit> units;
        for (int i = 1; i <= 4; ++i)
        {
            FaultPlan plan;
            if (i == 3)
                plan.faults = { c.fault };
            units.push_back (
                plugUnit ("1-" + std::to_string (i), "ZEQ000" + std::to_string (i), 0x0102, plan, restartsAtOnce));
        }
        const auto run = zequpd ({ "flash", "--all", "--yes", "--json", updateFile });
        EXPECT_EQ (run.status, 10) << run.err;

        // One child per device, each the one-device flash naming its device by its port.
        ASSERT_EQ (run.childArgs.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i)
        {
            const auto& args = run.childArgs[i];
            EXPECT_EQ (args.front(), "flash");
            EXPECT_NE (std::find (args.begin(), args.end(), "port:1-" + std::to_string (i + 1)), args.end());
            EXPECT_EQ (args.back(), updateFile);
        }

        const auto results = run.results();
        ASSERT_EQ (results.size(), 4u) << run.out;
        for (std::size_t i = 0; i < 4; ++i)
        {
            const auto& r = results[i];
            const auto n = std::to_string (i + 1);
            EXPECT_EQ (r["device"]["port"], "1-" + n);
            EXPECT_EQ (r["device"]["serial"], "ZEQ000" + n);
            if (i == 2)
            {
                EXPECT_EQ (r["status"], "failed");
                EXPECT_EQ (r["exit"], 1);
                EXPECT_EQ (r["reason"].get<std::string>().rfind (c.reason, 0), 0u) << r;
                EXPECT_TRUE (r["verified"].is_null());
                EXPECT_FALSE (units[i].model->report().accepted());
            }
            else
            {
                EXPECT_EQ (r["status"], "complete") << r;
                EXPECT_EQ (r["verified"], true) << r;
                EXPECT_EQ (r["versionAfter"], "1.23");
                expectUpdated (*units[i].model);
            }
        }
        // Every line names its device; the summary comes last.
        const auto events = run.events();
        for (std::size_t i = 0; i + 1 < events.size(); ++i)
            EXPECT_TRUE (events[i]["device"].is_object()) << events[i];
        const auto summary = events.back();
        EXPECT_EQ (summary["event"], "summary");
        EXPECT_EQ (summary["devices"], 4);
        EXPECT_EQ (summary["complete"], 3);
        EXPECT_EQ (summary["verified"], 3);
        EXPECT_EQ (summary["failed"], 1);
        EXPECT_EQ (summary["exit"], 10);
        EXPECT_EQ (summary["failedDevices"], nlohmann::json::array ({ results[2]["device"] }));
        EXPECT_EQ (run.err, "zequpd: 1 of 4 ZEQ-470s not updated: 1-3\n");
        unplugAll (units);
    }

    // A single device selected is a one-device run: its own exit status.
    FaultPlan failing;
    failing.faults = { { emulator::Step { StepKind::start }, FaultKind::wrongCode, 0xFD } };
    const auto one = plugUnit ("2-1", "ZEQ0101", 0x0102, failing);
    const auto run = zequpd ({ "flash", "--all", "--yes", "--json", "--verify", "0", updateFile });
    EXPECT_EQ (run.status, 1);
    EXPECT_EQ (run.events().back()["exit"], 1);
}

TEST_F (ZequpdBenchTest, SeveralDevicesShowAProgressLinePerDeviceAndALineForEachResult)
{
    struct Case
    {
        const char* name;
        bool terminal;
        std::vector<std::string> extra;
    };
    const Case cases[] = { { "a pipe", false, {} }, { "a terminal", true, {} }, { "plain mode", true, { "--plain" } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::vector<Unit> units { plugUnit ("1-1", "ZEQ0001"), plugUnit ("1-2", "ZEQ0002") };
        std::vector<std::string> args { "flash",    "--yes",    "--verify", "0",
                                        "--device", "port:1-1", "--device", "port:1-2" };
        args.insert (args.end(), c.extra.begin(), c.extra.end());
        args.push_back (updateFile);
        Setting setting;
        setting.outTerminal = c.terminal;
        const auto run = zequpd (args, setting);
        EXPECT_EQ (run.status, 0) << run.err;
        for (const auto& u : units)
            expectUpdated (*u.model);

        EXPECT_EQ (run.out.rfind ("Updating 2 ZEQ-470s to 1.23:\n  1-1  serial ZEQ0001  1.02 -> 1.23\n"
                                  "  1-2  serial ZEQ0002  1.02 -> 1.23\n",
                                  0),
                   0u)
            << run.out;
        EXPECT_NE (run.out.find ("1-2 serial ZEQ0002: 1.02 -> 1.23 complete"
                                 + std::string (c.terminal && c.extra.empty() ? "\x1b[K\n" : "\n")),
                   std::string::npos)
            << run.out;
        const std::string summary = "2 ZEQ-470s: 2 complete (0 verified), 0 failed\n";
        EXPECT_EQ (run.out.substr (run.out.size() - std::min (run.out.size(), summary.size())), summary) << run.out;
        if (c.terminal && c.extra.empty())
        {
            // One line per device, redrawn in place: the cursor back up over both lines.
            EXPECT_NE (run.out.find ("\x1b[?25l\r1-1  ["), std::string::npos) << run.out;
            EXPECT_NE (run.out.find ("\x1b[2A\r"), std::string::npos) << run.out;
            EXPECT_NE (run.out.find ("\r1-1 serial ZEQ0001: 1.02 -> 1.23 complete\x1b[K\n"), std::string::npos)
                << run.out;
            EXPECT_EQ (run.out.find ("1-1: section"), std::string::npos) << "no plain lines on a terminal";
            EXPECT_NE (run.out.find ("\x1b[?25h" + summary), std::string::npos) << run.out;
        }
        else
        {
            for (const char control : { '\r', '\x1b' })
                EXPECT_EQ (run.out.find (control), std::string::npos) << run.out;
            EXPECT_NE (run.out.find ("1-1: section 1: accepted, 5 blocks\n"), std::string::npos) << run.out;
            EXPECT_NE (run.out.find ("1-2: finish: done, 100 %\n"), std::string::npos) << run.out;
            std::istringstream lines (run.out);
            std::vector<int> percents;
            for (std::string line; std::getline (lines, line);)
                if (line.rfind ("1-2: progress ", 0) == 0)
                    percents.push_back (std::stoi (line.substr (14)));
            ASSERT_GE (percents.size(), 3u) << run.out;
            if (! c.extra.empty())
            {
                for (const int p : percents)
                    EXPECT_EQ (p % 10, 0) << run.out;
            }
        }
        unplugAll (units);
    }
}

// Without --yes on a terminal: one question for every device, each with both versions.
TEST_F (ZequpdBenchTest, OneQuestionListsEveryDeviceWithBothVersions)
{
    const struct
    {
        std::string answer;
        int status;
    } cases[] = { { "y", 0 }, { "n", 8 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        const std::vector<Unit> units { plugUnit ("1-1", "ZEQ0001"), plugUnit ("1-2", "ZEQ0002", 0x0123),
                                        plugUnit ("1-10", "") };
        Setting setting;
        setting.inTerminal = true;
        setting.answers = { c.answer };
        const auto run = zequpd ({ "flash", "--all", "--if-older", "--verify", "0", updateFile }, setting);
        EXPECT_EQ (run.status, c.status) << run.err;
        EXPECT_NE (run.err.find ("  1-1   serial ZEQ0001  1.02 -> 1.23\n"
                                 "  1-2   serial ZEQ0002  1.23 already current, not updated\n"
                                 "  1-10                  1.02 -> 1.23\n"
                                 "Update these 2 ZEQ-470s to 1.23? [y/N] "),
                   std::string::npos)
            << run.err;
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '?'), 1) << "asked once: " << run.err;
        if (c.status == 0)
        {
            expectUpdated (*units[0].model);
            expectUpdated (*units[2].model);
        }
        else
        {
            EXPECT_TRUE (run.childArgs.empty());
            for (const auto& u : units)
                EXPECT_TRUE (u.model->report().packets.empty());
        }
        EXPECT_TRUE (units[1].model->report().packets.empty()) << "the current device was sent to";
        unplugAll (units);
    }
}

// --if-older: a device older than the file is updated, an equal and a newer one are reported so
// and sent nothing; run again once the old one has restarted with the file's version, nothing is
// sent at all.
TEST_F (ZequpdBenchTest, IfOlderUpdatesOnlyDevicesOlderThanTheFile)
{
    const std::vector<Unit> units { plugUnit ("1-1", "ZEQ0001", 0x0102, {}, restartsAtOnce),
                                    plugUnit ("1-2", "ZEQ0002", 0x0123), plugUnit ("1-3", "ZEQ0003", 0x0130) };
    auto run = zequpd ({ "flash", "--all", "--yes", "--json", "--if-older", updateFile });
    EXPECT_EQ (run.status, 0) << run.err;
    auto results = run.results();
    ASSERT_EQ (results.size(), 3u);
    EXPECT_EQ (results[0]["status"], "complete");
    EXPECT_EQ (results[0]["verified"], true);
    EXPECT_EQ (results[1]["status"], "current");
    EXPECT_EQ (results[2]["status"], "newer");
    EXPECT_EQ (results[2]["versionBefore"], "1.30");
    for (const auto i : { 1, 2 })
    {
        EXPECT_EQ (results[i]["exit"], 0);
        EXPECT_EQ (results[i]["packets"], 0);
        EXPECT_TRUE (units[i].model->report().packets.empty()) << i;
    }
    EXPECT_EQ (run.events().back()["skipped"], 2);
    expectUpdated (*units[0].model);

    const auto sent = host->outputReportCount();
    run = zequpd ({ "flash", "--all", "--yes", "--json", "--if-older", updateFile });
    EXPECT_EQ (run.status, 0) << run.err;
    results = run.results();
    ASSERT_EQ (results.size(), 3u);
    EXPECT_EQ (results[0]["status"], "current");
    EXPECT_EQ (host->outputReportCount(), sent) << "a second run sent something";

    // One device, in words.
    unplugAll ({ units[0], units[2] });
    const auto text = zequpd ({ "flash", "--yes", "--if-older", updateFile });
    EXPECT_EQ (text.status, 0) << text.err;
    EXPECT_NE (text.out.find ("Not updated: the ZEQ-470 at sim/hidraw"), std::string::npos) << text.out;
    EXPECT_NE (text.out.find (" already has the file's version, 1.23; nothing was sent\n"), std::string::npos)
        << text.out;
    EXPECT_EQ (host->outputReportCount(), sent);
}

// After the update the device is let go of and watched for on its port: back with the file's
// version is verified, back with another version fails with 11, not back in time is still complete.
TEST_F (ZequpdBenchTest, VerifyWatchesTheDeviceComeBackFromItsRestart)
{
    using std::chrono::milliseconds;
    const struct
    {
        const char* name;
        RestartPlan restart;
        bool swapped;     ///< another device takes its port once it is let go of
        std::string port; ///< empty: the system names no port (and no serial)
        int status;
        nlohmann::json verified;
        std::string reason;
        std::string says;
    } cases[] = {
        { "back at once with the new version",
          restartsAtOnce,
          false,
          "1-4",
          0,
          true,
          {},
          "verified: the device now reports 1.23\n" },
        { "back after a second",
          { true, milliseconds (500), milliseconds (500), false },
          false,
          "1-4",
          0,
          true,
          {},
          "verified: the device now reports 1.23\n" },
        { "back with the old version",
          { true, milliseconds (0), milliseconds (50), true },
          false,
          "1-4",
          11,
          false,
          "the device reports 1.02 after the update",
          "zequpd: the device reports 1.02 after the update\n" },
        { "not back",
          {},
          false,
          "1-4",
          0,
          false,
          "the device did not restart within 1 s",
          "complete, not verified (the device did not restart within 1 s)\n" },
        { "another device in its port",
          {},
          true,
          "1-4",
          0,
          false,
          "the device did not restart within 1 s",
          "complete, not verified (the device did not restart within 1 s)\n" },
        { "nothing to know it again by", restartsAtOnce, false, "", 0, false,
          "the system names no port or serial number to know the device again by",
          "complete, not verified (the system" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const bool json : { false, true })
        {
            const auto unit = plugUnit (c.port, c.port.empty() ? "" : "ZEQ0004", 0x0102, {}, c.restart);
            Setting setting;
            std::optional<Unit> other;
            setting.meanwhile = [&] (StopRequest&) {
                // Swapped by hand: once updated and let go of, unplugged, and another plugged in.
                const auto id = host->deviceOf (unit.model);
                if (! c.swapped || other || id == 0 || host->isArmed (id) || unit.model->report().sessions.empty()
                    || ! unit.model->report().sessions.back().finished)
                    return false;
                host->unplug (id);
                other = plugUnit (c.port, "ZEQ9999", 0x0123);
                return true;
            };
            // Back in time takes milliseconds here; a second only where it does not come back.
            const std::string seconds = c.reason.find ("within 1 s") != std::string::npos ? "1" : "20";
            std::vector<std::string> args { "flash", "--yes", "--verify", seconds, updateFile };
            if (json)
                args.insert (args.begin() + 1, "--json");
            const auto run = zequpd (args, setting);
            EXPECT_EQ (run.status, c.status) << run.err;
            if (json)
            {
                const auto r = run.result();
                EXPECT_EQ (r["verified"], c.verified) << r;
                EXPECT_EQ (r["status"], c.status == 0 ? "complete" : "failed");
                EXPECT_EQ (r["reason"], c.reason.empty() ? nlohmann::json() : nlohmann::json (c.reason));
                EXPECT_EQ (r["versionBefore"], "1.02");
                EXPECT_EQ (r["versionAfter"], c.verified == true ? nlohmann::json ("1.23")
                                              : c.status == 11   ? nlohmann::json ("1.02")
                                                                 : nlohmann::json());
            }
            else
            {
                const auto& stream = c.status == 0 ? run.out : run.err;
                EXPECT_NE (stream.find (c.says), std::string::npos) << stream;
                EXPECT_NE (run.out.find ("Update complete: "), std::string::npos) << run.out;
            }
            expectUpdated (*unit.model);
            // The next run's device is another; this one is taken away once back.
            ASSERT_TRUE (pumpUntil (
                [&] { return c.restart.enabled == (restartsOf (unit) == 1) && host->pendingEvents() == 0; }));
            unplugAll ({ unit });
            if (other)
                unplugAll ({ *other });
        }
    }
}

// Station mode: each device as it is plugged in. One stays plugged after its restart and is not
// updated again; another is unplugged and plugged in again, and is updated again.
TEST_F (ZequpdBenchTest, EachUpdatesEveryDeviceAsItIsPluggedIn)
{
    std::optional<Unit> first, second;
    int replugs = 0;
    Setting setting;
    setting.meanwhile = [&] (StopRequest&) {
        const auto out = outputSoFar();
        if (! first)
            first = plugUnit ("1-1", "ZEQ0001", 0x0102, {}, restartsAtOnce);
        else if (! second && out.find ("1-1 serial ZEQ0001: 1.02 -> 1.23 complete, verified\n") != std::string::npos)
            second = plugUnit ("1-2", "ZEQ0002", 0x0102, {}, restartsAtOnce);
        else if (second && replugs == 0
                 && out.find ("1-2 serial ZEQ0002: 1.02 -> 1.23 complete, verified\n") != std::string::npos)
        {
            // Unplugged after its restart and plugged in again: a new device to the station.
            auto again = second->setup;
            again.releaseNumber = second->model->releaseNumber();
            host->unplug (host->deviceOf (second->model));
            host->plug (again);
            ++replugs;
        }
        return false;
    };
    const auto run = zequpd ({ "flash", "--each", "--count", "3", "--yes", "--verify", "20", updateFile }, setting);
    EXPECT_EQ (run.status, 0) << run.err;
    ASSERT_TRUE (first && second);
    EXPECT_EQ (sessionsOf (*first), 1) << "the device that stayed plugged was updated again";
    EXPECT_EQ (sessionsOf (*second), 2) << "the device plugged in again was not updated again";
    EXPECT_EQ (restartsOf (*first), 1);
    EXPECT_NE (run.out.find ("1-2 serial ZEQ0002: 1.23 -> 1.23 complete, verified\n"), std::string::npos) << run.out;
    EXPECT_EQ (run.childArgs.size(), 3u);
    EXPECT_EQ (
        run.out.rfind ("Waiting for ZEQ-470s: each is updated to 1.23 as it is plugged in (Ctrl+C ends) ...\n", 0), 0u)
        << run.out;
    EXPECT_NE (run.out.find ("\n3 ZEQ-470s: 3 complete (3 verified), 0 failed\n"), std::string::npos) << run.out;
    EXPECT_EQ (run.out.find ("section"), std::string::npos) << "station mode shows no progress: " << run.out;
}

TEST_F (ZequpdBenchTest, EachEndsWithAStopAndNeedsYes)
{
    // A stop while no device is in progress is station mode's normal end.
    Setting idle;
    const auto began = Clock::now();
    idle.meanwhile = [&] (StopRequest& stop) {
        if (Clock::now() - began < std::chrono::milliseconds (100))
            return false;
        stop.request();
        return true;
    };
    auto run = zequpd ({ "flash", "--each", "--yes", "--json", updateFile }, idle);
    EXPECT_EQ (run.status, 0) << run.err;
    EXPECT_EQ (run.events().back()["devices"], 0);

    for (const auto& args : { std::vector<std::string> { "flash", "--each", updateFile },
                              std::vector<std::string> { "flash", "--each", "--all", "--yes", updateFile },
                              std::vector<std::string> { "flash", "--count", "2", "--yes", updateFile } })
    {
        Setting terminal;
        terminal.inTerminal = true;
        run = zequpd (args, terminal);
        EXPECT_EQ (run.status, 2) << run.err;
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    }
    EXPECT_NE (zequpd ({ "flash", "--each", updateFile }).err.find ("--each needs --yes"), std::string::npos);
}

// A stop while several devices update stops each as the one-device stop does: nothing is sent
// after it, and every device is reported.
TEST_F (ZequpdBenchTest, AStopStopsEveryDeviceAndReportsEach)
{
    host->setReplyDelay (std::chrono::milliseconds (3));
    const std::vector<Unit> units { plugUnit ("1-1", "ZEQ0001"), plugUnit ("1-2", "ZEQ0002") };
    Setting setting;
    setting.meanwhile = [&] (StopRequest& stop) {
        if (host->outputReportCount() < 10)
            return false;
        stop.request();
        return true;
    };
    const auto run = zequpd ({ "flash", "--all", "--yes", "--json", "--verify", "0", updateFile }, setting);
    EXPECT_EQ (run.status, 130) << run.err;
    const auto results = run.results();
    ASSERT_EQ (results.size(), 2u);
    for (const auto& r : results)
        EXPECT_EQ (r["status"], "interrupted") << r;
    EXPECT_EQ (host->outputReportCount(), run.sentAtStop) << "a packet went out after the stop";
    EXPECT_EQ (run.events().back()["exit"], 130);
    EXPECT_TRUE (units[1].model->report().packets.empty()) << "the device whose turn had not come was sent to";
}

} // namespace
