// zequpd's device commands in-process, on the simulated HID host with the emulated ZEQ-470: every
// exit status, the JSON event stream, confirmation, several devices, access, waiting for the
// device and an interrupted transfer. The command runs on a thread of its own while this (the
// message) thread runs the loop, as in the program.
#include "ZequpdDeviceFixture.h"

namespace
{
using namespace zeq::tooltest;

//==============================================================================
TEST_F (ZequpdDeviceTest, JsonEventsOfAWholeUpdateComeInTheProtocolsOrder)
{
    // The device refuses section 3 and answers the first two finish requests with busy. The run
    // must therefore leave out that section's 3 blocks and ask for the finish three times, which
    // the packet count at the end relies on.
    FaultPlan plan;
    plan.declinedSections = { 3 };
    plan.finishBusyCount = 2;
    auto model = plugDevice (plan, "/dev/hidraw4");

    const auto run = zequpd ({ "flash", "--verify", "0", "--yes", "--json", updateFile });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_EQ (run.err, "");
    expectUpdated (*model, { 3 });

    // Four is the least a successful run can print: found, start, result and summary. The
    // assertion stops the test before the fixed positions at both ends of the list are read.
    const auto events = run.events();
    ASSERT_GE (events.size(), 4u);
    EXPECT_EQ (events.front()["event"], "found");
    EXPECT_EQ (events.front()["path"], "/dev/hidraw4");
    EXPECT_EQ (events.front()["deviceVersion"], "1.02");
    // Release 0x0102 is read digit by digit as the decimal number 102 and shown as 1.02. The
    // file's "123" becomes 1.23 in the same way.
    EXPECT_EQ (events.front()["deviceVersionNumber"], 102);
    EXPECT_EQ (events.front()["fileVersion"], "1.23");
    EXPECT_EQ (events.front()["fileVersionNumber"], 123);
    EXPECT_EQ (events[1]["event"], "start");
    EXPECT_EQ (events[1]["fileVersionNumber"], 123);
    // The start event counts all seven sections, 15242 bytes, because no section has been declined
    // yet when it is written. The result event further down leaves out the 3072 bytes of section
    // 3.
    EXPECT_EQ (events[1]["totalLength"], 5000 + 3072 + 1 + 2048 + 1025 + 4096);

    std::vector<int> sections;
    std::vector<std::string> finishes;
    // Starting below zero lets a first progress event of 0 percent pass the strictly-greater
    // check.
    int lastPercent = -1;
    // Only the events between the two opening ones and the closing result and summary are walked.
    // Writing the bound as i + 2 < size avoids a subtraction on an unsigned size.
    for (std::size_t i = 2; i + 2 < events.size(); ++i)
    {
        const auto& e = events[i];
        if (e["event"] == "section")
        {
            EXPECT_TRUE (finishes.empty()) << "a section after the finish";
            sections.push_back (e["section"]);
            const bool declined = e["section"] == 3;
            EXPECT_EQ (e["status"], declined ? "declined" : "accepted") << e;
            EXPECT_EQ (e["reply"], declined ? "0xFA" : "0xF9") << e;
        }
        else if (e["event"] == "progress")
        {
            EXPECT_GT (e["percent"].get<int>(), lastPercent) << e;
            lastPercent = e["percent"];
        }
        else if (e["event"] == "finish")
            finishes.push_back (e["status"]);
        else
            ADD_FAILURE() << "unexpected event " << e;
    }
    // Section 2 is empty and section 3 is declined, yet each still has its own event, so the list
    // has no gaps and every number comes once.
    EXPECT_EQ (sections, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ (finishes, (std::vector<std::string> { "busy", "busy", "finished" }));
    // Progress has to reach 100 even though the blocks of the declined section are never sent;
    // otherwise it would stay short of the end by their share.
    EXPECT_EQ (lastPercent, 100);

    const auto& result = events[events.size() - 2];
    EXPECT_EQ (result["event"], "result");
    EXPECT_EQ (result["status"], "complete");
    EXPECT_EQ (result["exit"], 0);
    EXPECT_TRUE (result["reason"].is_null());
    EXPECT_TRUE (result["verified"].is_null()) << "--verify 0 checks nothing";
    // The device was plugged in with a path only. A port or serial that is not known comes out as
    // null, not as an empty string.
    EXPECT_EQ (result["device"],
               (nlohmann::json { { "path", "/dev/hidraw4" }, { "port", nullptr }, { "serial", nullptr } }));
    EXPECT_EQ (result["versionBefore"], "1.02");
    EXPECT_EQ (result["versionBeforeNumber"], 102);
    // The summary is left out of this loop, as it speaks for the whole run and carries no device.
    for (std::size_t i = 0; i + 1 < events.size(); ++i)
        EXPECT_EQ (events[i]["device"]["path"], "/dev/hidraw4") << "every event names its device: " << events[i];
    // The whole object is compared, so an added or missing key in the summary fails here too, not
    // just a wrong value.
    EXPECT_EQ (events.back(), (nlohmann::json { { "event", "summary" },
                                                { "devices", 1 },
                                                { "complete", 1 },
                                                { "verified", 0 },
                                                { "failed", 0 },
                                                { "skipped", 0 },
                                                { "failedDevices", nlohmann::json::array() },
                                                { "status", "complete" },
                                                { "exit", 0 },
                                                { "reason", nullptr } }));
    // Start, 7 section requests, the blocks of the accepted sections (section 3 declined), 3 finish requests.
    EXPECT_EQ (result["packets"], 1 + 7 + (totalBlocks - 3) + 3);
    // SetUp makes a new host for each test and this is the only command run on it, so the host's
    // total belongs to this run alone: 1 + 7 + 14 + 3 = 25 packets.
    EXPECT_EQ (result["packets"], host->outputReportCount());
    // The sum is 12170 bytes, which is the announced 15242 less the 3072 of declined section 3.
    EXPECT_EQ (result["bytes"], 5000 + 1 + 2048 + 1025 + 4096);
}

// Runs the same update twice, with standard output as a file and then as a terminal. The wording
// before and after the progress is common to both; only the progress itself differs, and each form
// is checked for what the other must not contain.
TEST_F (ZequpdDeviceTest, TextShowsTheReadyScreensVersionsAndTheProgressAsPlainLinesOrOneRedrawnLine)
{
    for (const bool terminal : { false, true })
    {
        auto model = plugDevice();
        // The two values are inTerminal and outTerminal. Input is no terminal in either pass, so
        // --yes is needed for the command to start at all.
        const auto run = zequpd ({ "flash", "--verify", "0", "--yes", updateFile }, { false, terminal });
        ASSERT_EQ (run.status, 0) << run.err;
        expectUpdated (*model);
        // The device has to go before the next pass plugs in its own. With two attached and no
        // --device, flash would refuse with status 2.
        host->unplug (host->deviceOf (model));

        EXPECT_NE (run.out.find ("Current Version: Ver. 1.02\nUpdate Version: Ver. 1.23\n"), std::string::npos)
            << run.out;
        // The device accepts everything here, so the packets are 1 start, 7 section requests, 17
        // blocks and 1 finish request, 26 in all. The byte count is written with a thousands
        // separator.
        EXPECT_NE (
            run.out.find ("Update complete: 15,242 bytes in " + std::to_string (1 + 7 + totalBlocks + 1) + " packets"),
            std::string::npos)
            << run.out;
        // Cutting at the version line keeps whatever was printed earlier out of the line count and
        // the control character checks below.
        const auto progress = run.out.substr (run.out.find ("Update Version"));
        if (terminal)
        {
            // One line, redrawn with carriage returns, the cursor hidden meanwhile and shown again.
            EXPECT_NE (progress.find ("\x1b[?25l\r["), std::string::npos) << progress;
            // The order matters: the rest of the line is erased, then the line is ended, and only
            // then is the cursor shown again, so it reappears on a fresh line.
            EXPECT_NE (progress.find ("] 100 %  finished\x1b[K\n\x1b[?25h"), std::string::npos) << progress;
            // The three line ends belong to the version line, the redrawn progress line and the
            // closing message. A progress that printed a new line for each step would give more.
            EXPECT_EQ (std::count (progress.begin(), progress.end(), '\n'), 3) << progress;
        }
        else
        {
            EXPECT_EQ (progress.find ('\r'), std::string::npos);
            EXPECT_EQ (progress.find ('\x1b'), std::string::npos);
            // Section 2 has no data, so it is accepted without a single block. Section 4 has one
            // byte, which still takes a whole block and shows the singular wording on the next
            // line.
            EXPECT_NE (progress.find ("section 2: accepted, 0 blocks\n"), std::string::npos) << progress;
            EXPECT_NE (progress.find ("section 4: accepted, 1 block\n"), std::string::npos) << progress;
            EXPECT_NE (progress.find ("\nprogress "), std::string::npos) << progress;
            EXPECT_NE (progress.find ("finish: done, 100 %\n"), std::string::npos) << progress;
        }
    }
}

// Two ways into the plain mode are run through the same checks: the option on a capable terminal,
// and a dumb terminal with no option. Neither may leave a control character in either stream, and
// both report progress in growing multiples of ten.
TEST_F (ZequpdDeviceTest, PlainModeForScreenReadersHasNoControlCharactersAndTheProgressAtEveryTenPercent)
{
    // --plain on a terminal that could redraw, and TERM=dumb with no option (its question
    // answered): what a screen reader reads line by line.
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        Setting setting;
    };
    Setting dumb;
    // This case has no --yes, so the command must be able to ask. It needs a terminal as input for
    // that and one prepared answer; without the terminal it would end with status 2.
    dumb.inTerminal = true;
    dumb.outTerminal = false; // a dumb terminal is no capable one
    dumb.dumbTerminal = true;
    dumb.answers = { "y" };
    Case cases[] = {
        { "--plain", { "flash", "--yes", "--verify", "0", "--plain", updateFile }, Setting { false, true } },
        { "TERM=dumb", { "flash", "--verify", "0", updateFile }, dumb },
    };
    for (auto& c : cases)
    {
        auto model = plugDevice();
        const auto run = zequpd (c.args, c.setting);
        ASSERT_EQ (run.status, 0) << c.name << run.err;
        expectUpdated (*model);
        host->unplug (host->deviceOf (model));

        // Standard error is searched as well because the question of the TERM=dumb case is written
        // there, and a screen reader reads it too.
        for (const auto* stream : { &run.out, &run.err })
            for (const char control : { '\r', '\x1b', '\b' })
                EXPECT_EQ (stream->find (control), std::string::npos) << c.name << ": " << *stream;

        std::istringstream lines (run.out);
        std::string line;
        std::vector<int> percents;
        // The prefix "progress " is 9 characters long, so the number begins at position 9. stoi
        // reads its digits and ignores the rest of the line.
        while (std::getline (lines, line))
            if (line.rfind ("progress ", 0) == 0)
                percents.push_back (std::stoi (line.substr (9)));
        // Without a lower limit an empty list would pass the loop below unnoticed.
        ASSERT_GE (percents.size(), 3u) << c.name << ": " << run.out;
        for (std::size_t i = 0; i < percents.size(); ++i)
        {
            EXPECT_EQ (percents[i] % 10, 0) << c.name << ": " << run.out;
            if (i > 0)
            {
                EXPECT_GT (percents[i], percents[i - 1]) << c.name << ": " << run.out;
            }
        }
        // The finish line must be followed directly by the closing message, so no further progress
        // line may come after 100 percent has been reported.
        EXPECT_NE (run.out.find ("finish: done, 100 %\nUpdate complete: "), std::string::npos)
            << c.name << ": " << run.out;
    }
}

// Every command line here must fail before the transfer. The status tells the kinds apart: 2 for a
// mistake in the command line, 9 for a file that cannot be read, 3 for one whose contents fail the
// check.
TEST_F (ZequpdDeviceTest, UsageErrorsAndFilesThatCannotBeSentLeaveTheDeviceUntouched)
{
    // A device that could be updated is attached throughout. Without one, the zero packet count
    // checked after the cases would prove nothing.
    plugDevice();
    std::vector<std::uint8_t> corrupt;
    {
        std::ifstream in (updateFile, std::ios::binary);
        corrupt.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    }
    // Changes one byte inside the data of section 1 and leaves its stored CRC alone. An XOR with a
    // value other than zero always alters the byte, whatever it held.
    corrupt[upd::firstDataOffset + 10] ^= 0x5A;
    const auto corruptFile = write ("corrupt.upd", corrupt);
    // Opening a FIFO for reading normally blocks until something opens it for writing, so the
    // command has to notice the file type instead of waiting. /dev/zero in the cases below is the
    // other extreme, a file whose reading would never end.
    const zeq::testing::GuardedFifo fifo ((dir / "fifo.upd").string());
    const std::string fifoRefused = "cannot read " + fifo.path() + ": not a regular file";

    // The says text is searched for within standard error, so it may be a part of the message. In
    // "-yq" the letters are separate options: -y is known and -q is the one complained about.
    const struct
    {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        { { "flash", "--yes" },
          2,
          "zequpd: flash needs one update file\nTry 'zequpd flash --help' for more information.\n" },
        { { "flash", "--yes", "--wait", "soon", updateFile }, 2, "zequpd: --wait takes a whole number of seconds\n" },
        { { "flash", "--yes", "--wait=", updateFile }, 2, "zequpd: --wait takes a whole number of seconds\n" },
        { { "flash", "--yes", "--device=", updateFile },
          2,
          "zequpd: --device takes a device: its path, port:PORT or serial:SERIAL\n" },
        { { "flash", "--yes", "--bogus", updateFile }, 2, "zequpd: unknown option --bogus\n" },
        { { "flash", "-yq", updateFile }, 2, "zequpd: unknown option -q\n" },
        { { "flash", "--yes", updateFile, updateFile }, 2, "zequpd: flash takes one update file, not 2\n" },
        { { "flash", updateFile }, 2, "flash needs --yes\nTry 'zequpd flash --help'" }, // no terminal to confirm on
        { { "flash", "--yes", (dir / "missing.upd").string() }, 9, "cannot read" },
        { { "flash", "--yes", fifo.path() }, 9, fifoRefused },
        { { "flash", "--yes", "/dev/zero" }, 9, "cannot read /dev/zero: not a regular file" },
        { { "flash", "--yes", corruptFile }, 3, "section 1: CRC does not match the data; nothing was sent" },
        { { "flash", "--yes", "--json", corruptFile }, 3, "not a valid update file" },
        { { "devices", "--bogus" },
          2,
          "zequpd: unknown option --bogus\nTry 'zequpd devices --help' for more information.\n" },
        { { "devices", "/dev/hidraw0" }, 2, "zequpd: devices takes no argument /dev/hidraw0\n" },
        { { "frobnicate" }, 2, "zequpd: unknown command frobnicate\nTry 'zequpd --help' for more information.\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.back());
        const auto run = zequpd (c.args);
        EXPECT_EQ (run.status, c.status) << run.err;
        EXPECT_NE (run.err.find (c.says), std::string::npos) << run.err;
        if (c.status == 2)
        {
            // Counting line ends keeps a usage error to exactly two lines, so a full help text
            // printed along with it would fail here.
            EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 2)
                << "the reason and where to read more: " << run.err;
        }
    }
    // One check covers all the runs above, since the host counts from the start of the test.
    EXPECT_EQ (host->outputReportCount(), 0u);

    // The file is rejected before a device is looked at, so there is neither a found nor a start
    // event: the result comes first and the summary closes the run.
    const auto json = zequpd ({ "flash", "--verify", "0", "--yes", "--json", corruptFile }).events();
    ASSERT_EQ (json.size(), 2u);
    EXPECT_EQ (json[1]["event"], "summary");
    EXPECT_EQ (json[1]["exit"], 3);
    EXPECT_EQ (json[0]["event"], "result");
    EXPECT_EQ (json[0]["status"], "invalid-file");
    EXPECT_EQ (json[0]["exit"], 3);

    // With --json, usage errors come as flash's result event too.
    for (const auto& args : { std::vector<std::string> { "flash", "--json", "--wait", "soon", updateFile },
                              std::vector<std::string> { "flash", "--json", updateFile } })
    {
        // The first command line has a bad --wait value. The second is well formed but lacks --yes
        // with no terminal to ask on, which counts as a usage error as well.
        const auto run = zequpd (args);
        EXPECT_EQ (run.status, 2);
        const auto events = run.events();
        ASSERT_EQ (events.size(), 2u) << run.out;
        EXPECT_EQ (events[1]["event"], "summary");
        EXPECT_EQ (events[1]["exit"], 2);
        EXPECT_EQ (events[0]["event"], "result");
        EXPECT_EQ (events[0]["status"], "usage");
        EXPECT_EQ (events[0]["exit"], 2);
        // The reason in the event is the bare message. Standard error wraps the same text in the
        // program's name and the hint, so rebuilding it from the event shows that the two cannot
        // differ.
        EXPECT_EQ ("zequpd: " + events[0]["reason"].get<std::string>()
                       + "\nTry 'zequpd flash --help' for more information.\n",
                   run.err);
    }
    // devices prints one JSON document instead of a line per event, so its whole output is parsed
    // at once, also for an error.
    const auto devicesJson = zequpd ({ "devices", "--json", "--bogus" });
    EXPECT_EQ (devicesJson.status, 2);
    EXPECT_EQ (nlohmann::json::parse (devicesJson.out),
               (nlohmann::json { { "status", "usage" }, { "exit", 2 }, { "reason", "unknown option --bogus" } }));

    // Each status is looked for at the start of a line and with a blank after it; otherwise the
    // entry for 130 would also satisfy the search for 1.
    const auto help = zequpd ({ "flash", "--help" });
    EXPECT_EQ (help.status, 0);
    for (const char* status : { "\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  5 ", "\n  6 ", "\n  7 ",
                                "\n  8 ", "\n  9 ", "\n  130 " })
        EXPECT_NE (help.out.find (status), std::string::npos) << status;
    EXPECT_EQ (zequpd ({ "help", "flash" }).out, help.out);
    EXPECT_NE (help.out.find ("\n  -y, --yes "), std::string::npos) << help.out;
}

// --option=value is --option value, and "--" ends the options: what follows is the update file
// whatever it looks like.
TEST_F (ZequpdDeviceTest, OptionValuesAfterAnEqualsSignAndOperandsAfterTheEndOfTheOptions)
{
    std::ifstream in (updateFile, std::ios::binary);
    const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (in)), {});
    // The name must begin with a dash to be mistaken for an option, which it would not with a
    // directory in front. So the command runs inside the test's directory.
    const auto cwd = fs::current_path();
    fs::current_path (dir);
    write ("-y.upd", bytes);
    auto model = plugDevice ({}, "/dev/hidraw7");
    const auto run = zequpd (
        { "flash", "--verify", "0", "--yes", "--wait=1", "--device=/dev/hidraw7", "--json", "--", "-y.upd" });
    // The working directory belongs to the whole process and TearDown deletes dir. It is put back
    // before the first ASSERT, which could otherwise leave the test early with the process still
    // in there.
    fs::current_path (cwd);
    EXPECT_EQ (run.status, 0) << run.err;
    ASSERT_FALSE (run.events().empty());
    EXPECT_EQ (run.events().front()["file"], "-y.upd");
    expectUpdated (*model);
}

// Breaks the transfer at one chosen step per case and expects the message to name that step, the
// reply and what was expected, with the same text on standard error and in the result event.
TEST_F (ZequpdDeviceTest, TransferFailuresExitWithOneAndNameTheStepAndTheReply)
{
    using emulator::Step;
    using emulator::StepFault;
    // A block step takes the section counted from 1 and the block counted from 0, with -1 for the
    // last one: { block, 3, 1 } is reported as "section 3, block 2 of 3" and { block, 6, -1 } as
    // "block 2 of 2". The expected reply depends on the position, 0xF9 inside a section and 0xFB
    // after its last block.
    const struct
    {
        StepFault fault;
        const char* reason;
    } cases[] = {
        { { Step { StepKind::start }, FaultKind::wrongCode, 0xFD },
          "the update failed: start: the device answered 0xFD where 0xF8 was expected" },
        { { Step { StepKind::block, 3, 1 }, FaultKind::wrongCode, 0xFD },
          "the update failed: section 3, block 2 of 3: the device answered 0xFD where 0xF9 was expected" },
        { { Step { StepKind::block, 6, -1 }, FaultKind::wrongCode, 0xFE },
          "the update failed: section 6, block 2 of 2: the device answered 0xFE where 0xFB was expected" },
        { { Step { StepKind::finish, 0, 0, 0 }, FaultKind::wrongCode, 0xFD },
          "the update failed: finish request 1: the device answered 0xFD where 0xFC or 0xF7 was expected" },
        // Unplugged during a block and back 200 ms later: the finish request then finds it again.
        { { Step { StepKind::block, 1, 2 }, FaultKind::unplug, 0, std::chrono::milliseconds (200) },
          "the update failed: section 1, block 3 of 5: the device was unplugged" },
    };
    for (const auto& c : cases)
    {
        FaultPlan plan;
        plan.faults = { c.fault };
        auto model = plugDevice (plan);
        const auto run = zequpd ({ "flash", "--verify", "0", "--yes", "--json", updateFile });
        EXPECT_EQ (run.status, 1) << c.reason;
        EXPECT_EQ (run.err, std::string ("zequpd: ") + c.reason + "\n");
        const auto events = run.events();
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (run.result()["status"], "failed");
        EXPECT_EQ (run.result()["reason"], c.reason);
        EXPECT_FALSE (model->report().accepted());
        // After the unplug fault the device comes back by itself 200 ms later, which may be after
        // the command has ended. Waiting until it is attached gives the next line a device to
        // remove; in the other cases it never left.
        pumpUntil ([&] { return host->deviceOf (model) != 0; });
        host->unplug (host->deviceOf (model));
    }
}

// The result counts what the device received: the bytes of sections whose last block it took, and
// the packets that reached it (a send to a device that has gone is not one).
TEST_F (ZequpdDeviceTest, TheResultCountsWhatTheDeviceReceived)
{
    using emulator::Step;
    using emulator::StepFault;
    // Bytes count by whole sections. In the first case two blocks of section 3 got through, but
    // its last was refused, so only the 5000 bytes of section 1 count. In the second, sections 1
    // to 4 are complete: 5000 + 0 + 3072 + 1 = 8073.
    const struct
    {
        const char* name;
        StepFault fault;
        std::uint64_t bytes;
    } cases[] = {
        { "section 3's last block refused", { Step { StepKind::block, 3, -1 }, FaultKind::wrongCode, 0xFD }, 5000 + 0 },
        { "unplugged for good in section 5",
          { Step { StepKind::block, 5, 0 }, FaultKind::unplug, 0, std::chrono::milliseconds (-1) },
          5000 + 0 + 3072 + 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FaultPlan plan;
        plan.faults = { c.fault };
        auto model = plugDevice (plan);
        // The host goes on counting from one case to the next, so the run's own packets are the
        // difference.
        const auto reportsBefore = host->outputReportCount();
        const auto run = zequpd ({ "flash", "--verify", "0", "--yes", "--json", updateFile });
        EXPECT_EQ (run.status, 1);
        const auto result = run.result();
        EXPECT_EQ (result["bytes"].get<std::uint64_t>(), c.bytes);
        EXPECT_EQ (result["packets"].get<std::uint64_t>(), host->outputReportCount() - reportsBefore);
        // A device unplugged for good is no longer on the host and has the id 0, so there is
        // nothing left to remove in that case.
        if (const auto device = host->deviceOf (model); device != 0)
            host->unplug (device);
    }
}

// Status 4 is the same with and without --wait; the option only delays it.
TEST_F (ZequpdDeviceTest, NoDeviceExitsWithFourAfterTheWait)
{
    auto run = zequpd ({ "flash", "--verify", "0", "--yes", updateFile });
    EXPECT_EQ (run.status, 4);
    EXPECT_EQ (run.err, "zequpd: no ZEQ-470 is attached\n");

    run = zequpd ({ "flash", "--verify", "0", "--yes", "--wait", "1", "--json", updateFile });
    EXPECT_EQ (run.status, 4);
    // The lower bound shows that the second was really waited out. The upper one is generous so
    // that a slow machine does not fail the test.
    EXPECT_GE (run.seconds, 1.0);
    EXPECT_LT (run.seconds, 10.0);
    EXPECT_EQ (run.result()["status"], "no-device");

    // Another HID device is no ZEQ-470, whatever --device names.
    host->plug ({ 0x1234, 0x0470, 0x0102, {} });
    // The selector matches nothing, but that is not reported as a usage error with status 2: with
    // no ZEQ-470 attached there is nothing to choose from, and status 4 comes first.
    run = zequpd ({ "flash", "--verify", "0", "--yes", "--device", "/dev/hidraw9", updateFile });
    EXPECT_EQ (run.status, 4);
    EXPECT_EQ (run.err, "zequpd: no ZEQ-470 is attached\n");
    EXPECT_EQ (host->outputReportCount(), 0u);
}

TEST_F (ZequpdDeviceTest, ADevicePluggedInDuringTheWaitIsUpdated)
{
    std::shared_ptr<DeviceModel> model;
    Setting setting;
    const auto began = Clock::now();
    // Called over and over by the loop on this thread while the command waits on its own. It
    // returns false until 300 ms have passed, then plugs the device in, and the true keeps it from
    // being called again.
    setting.meanwhile = [&] (StopRequest&) {
        if (Clock::now() - began < std::chrono::milliseconds (300))
            return false;
        model = plugDevice();
        return true;
    };
    const auto run = zequpd ({ "flash", "--verify", "0", "--yes", "--wait", "20", updateFile }, setting);
    EXPECT_EQ (run.status, 0) << run.err;
    EXPECT_NE (run.out.find ("Waiting up to 20 s for a ZEQ-470 ...\n"), std::string::npos) << run.out;
    // The model stays null if the command ended before the 300 ms were over, so this guards the
    // use on the next line.
    ASSERT_NE (model, nullptr);
    expectUpdated (*model);
}

// Several ZEQ-470s attached: none is updated unless --device names one, by its path, its port or
// its serial. A selector that names none of them, or several, is a usage error that sends nothing
// and lists them.
TEST_F (ZequpdDeviceTest, DeviceSelectorsNameExactlyOneDeviceOrNothingIsSent)
{
    const auto granted = platform::HidAccess::granted;
    // The order fixes the indices used further down: models[0] is /dev/hidraw2, so the number in a
    // path is always the index plus 2.
    const std::shared_ptr<DeviceModel> models[] = {
        plugDevice ({}, "/dev/hidraw2", granted, "1-1", "ZEQ0001"),
        plugDevice ({}, "/dev/hidraw3", granted, "1-2", "ZEQ0002"),
        plugDevice ({}, "/dev/hidraw4", granted, "1-3", "ZEQ0002"), // a serial twice, as cheap devices have it
    };
    const std::string listed =
        "  /dev/hidraw2  firmware 1.02  port 1-1  serial ZEQ0001\n"
        "  /dev/hidraw3  firmware 1.02  port 1-2  serial ZEQ0002\n"
        "  /dev/hidraw4  firmware 1.02  port 1-3  serial ZEQ0002\n";
    // In the last case the first selector fits exactly one device and the second fits two. One
    // ambiguous selector is enough to refuse the whole command, so the device named by the port
    // gets nothing either.
    const struct
    {
        std::vector<std::string> selectors;
        std::string reason;
    } refused[] = {
        { {}, "3 ZEQ-470s are attached: name the one to update with --device, or update them all with --all" },
        { { "/dev/hidraw9" }, "--device /dev/hidraw9 matches no ZEQ-470; nothing was sent" },
        { { "port:1-9" }, "--device port:1-9 matches no ZEQ-470; nothing was sent" },
        { { "serial:ZEQ0009" }, "--device serial:ZEQ0009 matches no ZEQ-470; nothing was sent" },
        { { "serial:ZEQ0002" }, "--device serial:ZEQ0002 matches 2 ZEQ-470s; nothing was sent" },
        { { "port:1-1", "serial:ZEQ0002" }, "--device serial:ZEQ0002 matches 2 ZEQ-470s; nothing was sent" },
    };
    for (const auto& c : refused)
    {
        std::vector<std::string> args { "flash", "--verify", "0", "--yes" };
        for (const auto& selector : c.selectors)
            args.insert (args.end(), { "--device", selector });
        args.push_back (updateFile);
        SCOPED_TRACE (c.reason);
        auto run = zequpd (args);
        EXPECT_EQ (run.status, 2);
        EXPECT_EQ (run.err, "zequpd: " + c.reason + "\n" + listed);
        // The option goes in right after the command's name, and the rest of the line stays the
        // same, so the JSON run refuses for the same reason as the text run.
        args.insert (args.begin() + 1, "--json");
        run = zequpd (args);
        EXPECT_EQ (run.status, 2);
        ASSERT_EQ (run.result()["devices"].size(), 3u);
        EXPECT_EQ (run.result()["devices"][2]["port"], "1-3");
        EXPECT_EQ (run.result()["devices"][2]["serial"], "ZEQ0002");
    }
    // Covers the six refused cases, each run once as text and once with --json.
    EXPECT_EQ (host->outputReportCount(), 0u);

    const struct
    {
        std::string selector;
        // Index into models of the one device that must receive the update: port:1-3 gives 2,
        // which is /dev/hidraw4.
        std::size_t updated;
    } named[] = { { "/dev/hidraw3", 1 }, { "port:1-3", 2 }, { "serial:ZEQ0001", 0 }, { "path:/dev/hidraw4", 2 } };
    for (const auto& c : named)
    {
        SCOPED_TRACE (c.selector);
        // The models keep their record from case to case, and /dev/hidraw4 is updated twice. Only
        // a comparison with the count taken just before the run shows whether a device was left
        // alone this time.
        std::size_t before[3];
        for (std::size_t i = 0; i < 3; ++i)
            before[i] = models[i]->report().packets.size();
        const auto run = zequpd ({ "flash", "--verify", "0", "--yes", "--device", c.selector, updateFile });
        EXPECT_EQ (run.status, 0) << run.err;
        EXPECT_NE (run.out.find ("ZEQ-470 at /dev/hidraw" + std::to_string (c.updated + 2) + "\n"), std::string::npos)
            << run.out;
        expectUpdated (*models[c.updated]);
        for (std::size_t i = 0; i < 3; ++i)
        {
            if (i != c.updated)
            {
                EXPECT_EQ (models[i]->report().packets.size(), before[i]) << "device " << i << " was sent to";
            }
        }
    }
}

// Denied access ends the run at once with the commands that set it right. Access that is merely
// pending is waited for, even without --wait.
TEST_F (ZequpdDeviceTest, ADeviceThisUserMayNotOpenExitsWithFiveAndTheFix)
{
    auto model = plugDevice ({}, "/dev/hidraw5", platform::HidAccess::denied);
    auto run = zequpd ({ "flash", "--verify", "0", "--yes", updateFile });
    EXPECT_EQ (run.status, 5);
    EXPECT_NE (run.err.find ("cannot update the ZEQ-470 at /dev/hidraw5: this user may not open it for reading and "
                             "writing (Permission denied)"),
               std::string::npos)
        << run.err;
    EXPECT_NE (run.err.find ("sudo install -m 644 packaging/udev/70-zeq470.rules /etc/udev/rules.d/"),
               std::string::npos);
    EXPECT_NE (run.err.find ("plug it in again"), std::string::npos);
    EXPECT_TRUE (model->report().packets.empty());

    // Access still being set up when the device appears, granted a moment later: the update goes on.
    host->unplug (host->deviceOf (model));
    model = plugDevice ({}, "/dev/hidraw6", platform::HidAccess::pending);
    const auto began = Clock::now();
    Setting setting;
    // The access is changed only once 200 ms have passed, because && does not evaluate its right
    // side before that. If setAccess returns false the loop simply tries again on its next round.
    setting.meanwhile = [&] (StopRequest&) {
        return Clock::now() - began > std::chrono::milliseconds (200)
               && host->setAccess (host->deviceOf (model), platform::HidAccess::granted);
    };
    run = zequpd ({ "flash", "--verify", "0", "--yes", updateFile }, setting);
    EXPECT_EQ (run.status, 0) << run.err;
    expectUpdated (*model);
}

TEST_F (ZequpdDeviceTest, OnATerminalTheUpdateWaitsForConfirmation)
{
    const struct
    {
        // Case and surrounding blanks do not matter, as " YES " shows. An empty line counts as no.
        // With no answer at all the fixture returns nullopt, the end of the input, which is a
        // refusal too.
        std::deque<std::string> answers;
        int status;
    } cases[] = {
        { { "y" }, 0 }, { { " YES " }, 0 }, { { "n" }, 8 }, { { "" }, 8 }, { {}, 8 }, // {}: the input ended
    };
    for (const auto& c : cases)
    {
        auto model = plugDevice();
        Setting setting;
        setting.inTerminal = true;
        setting.answers = c.answers;
        const auto run = zequpd ({ "flash", "--verify", "0", updateFile }, setting);
        const auto answer = c.answers.empty() ? std::string ("(end)") : c.answers.front();
        EXPECT_EQ (run.status, c.status) << answer;
        // Asked on standard error, which stays on the terminal when standard output is redirected.
        EXPECT_NE (run.err.find ("Update the ZEQ-470 at sim/hidraw"), std::string::npos) << run.err;
        EXPECT_NE (run.err.find (" from 1.02 to 1.23? [y/N] "), std::string::npos) << run.err;
        EXPECT_EQ (run.out.find ("[y/N]"), std::string::npos) << run.out;
        if (c.status == 0)
            expectUpdated (*model);
        else
        {
            const std::string refusal = "zequpd: not updated: the update was not confirmed\n";
            // The question ends without a line break, so the refusal follows it on the same line
            // and only the tail of the text is compared. The min keeps the start position at 0 if
            // the text is shorter than the refusal.
            EXPECT_EQ (run.err.substr (run.err.size() - std::min (run.err.size(), refusal.size())), refusal) << run.err;
            EXPECT_TRUE (model->report().packets.empty()) << answer;
        }
        host->unplug (host->deviceOf (model));
    }
}

// On a real terminal (a pseudo-terminal here) only a line typed after the question is shown answers
// it: what was typed while zequpd waited for the device, a whole line or one not yet ended, is
// dropped. The text is typed before the device is plugged in, so before the question can come.
TEST_F (ZequpdDeviceTest, OnATerminalOnlyAnAnswerTypedAfterTheQuestionCounts)
{
    // The third case is the subtle one: if the "y" typed early were kept, the later Enter would
    // complete it to a yes. Dropped, it leaves an empty line, which refuses.
    const struct
    {
        const char* name;
        std::string typedAhead, typedAfter;
        int status;
    } cases[] = {
        { "y and Enter during the wait, n after the question", "y\n", "n\n", 8 },
        { "n and Enter during the wait, y after the question", "n\n", "y\n", 0 },
        { "y without Enter during the wait, Enter after the question", "y", "\n", 8 },
        { "nothing during the wait, y after the question", "", "y\n", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case has its own pseudo-terminal, so text left unread by one cannot answer the
        // question of the next.
        PseudoTerminal pty;
        std::shared_ptr<DeviceModel> model;
        Setting setting;
        setting.terminal = pty.terminal();
        setting.asked = std::make_shared<std::atomic<bool>> (false);
        // Works in two steps. The first call types the early text and then plugs the device in,
        // returning false to be called again. Later calls wait for the flag that the command's
        // thread sets when it asks, and only then type the real answer.
        setting.meanwhile = [&] (StopRequest&) {
            if (model == nullptr)
            {
                pty.type (c.typedAhead);
                model = plugDevice();
                return false;
            }
            if (! *setting.asked)
                return false;
            pty.type (c.typedAfter);
            return true;
        };
        const auto run = zequpd ({ "flash", "--verify", "0", "--wait", "20", updateFile }, setting);
        EXPECT_EQ (run.status, c.status) << run.err;
        EXPECT_NE (run.err.find (" from 1.02 to 1.23? [y/N] "), std::string::npos) << run.err;
        ASSERT_NE (model, nullptr);
        if (c.status == 0)
            expectUpdated (*model);
        else
            EXPECT_TRUE (model->report().packets.empty()) << "something reached the device";
        host->unplug (host->deviceOf (model));
    }
}

// A file name is any bytes: one that is not UTF-8 still gives one valid JSON object per line, the
// bytes that are not UTF-8 replaced.
TEST_F (ZequpdDeviceTest, JsonLinesStayValidForAFileNameThatIsNotUtf8)
{
    std::ifstream in (updateFile, std::ios::binary);
    const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (in)), {});
    // 0xFF and 0xFE never occur in UTF-8, and 0xC3 begins a two-byte character that the following
    // dot does not complete. That makes three invalid bytes, each expected as its own replacement
    // character, EF BF BD, in the event.
    const auto oddName = write ("update-\xff\xfe-\xc3.upd", bytes);
    auto model = plugDevice();

    const auto run = zequpd ({ "flash", "--verify", "0", "--yes", "--json", oddName });
    EXPECT_EQ (run.status, 0) << run.err;
    std::vector<nlohmann::json> events;
    std::istringstream lines (run.out);
    // The last argument turns exceptions off: a bad line gives a discarded value that the loop
    // below reports, where run.events() would throw.
    for (std::string line; std::getline (lines, line);)
        events.push_back (nlohmann::json::parse (line, nullptr, false));
    ASSERT_FALSE (events.empty());
    for (const auto& e : events)
        EXPECT_FALSE (e.is_discarded()) << run.out;
    EXPECT_EQ (events.front()["file"], dir.string() + "/update-\xEF\xBF\xBD\xEF\xBF\xBD-\xEF\xBF\xBD.upd");
    EXPECT_EQ (events.back()["event"], "summary");
    expectUpdated (*model);
}

// The file is replaced while the question waits for its answer: what was checked and shown is no
// longer what the file holds, so nothing at all is sent.
TEST_F (ZequpdDeviceTest, AFileReplacedAfterItWasCheckedIsNotSent)
{
    std::array<SectionSource, upd::sectionCount> other;
    for (std::size_t k = 0; k < other.size(); ++k)
    {
        other[k].data = sectionData[k];
        other[k].version = static_cast<std::uint16_t> (0x0100 + k);
    }
    // Section 4 holds a single byte, 3 in the fixture's file (0 * 7 + 3 for index 3), so this is a
    // real change while the file keeps its length. A check of the size alone would miss it.
    other[3].data.assign (sectionData[3].size(), 0x5A); // same layout, other data in section 4
    const auto original = [&] {
        std::ifstream in (updateFile, std::ios::binary);
        return std::vector<std::uint8_t> (std::istreambuf_iterator<char> (in), {});
    }();
    auto longer = original;
    longer.push_back (0);

    const struct
    {
        const char* name;
        std::vector<std::uint8_t> file;
        bool fifo;
    } cases[] = {
        { "other data in section 4", buildUpdateImage ("123", other), false },
        { "another version", buildUpdateImage ("124", other), false },
        { "shorter", std::vector<std::uint8_t> (original.begin(), original.end() - 1), false },
        { "longer", longer, false },
        { "a FIFO, which is not waited on", {}, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The case before has overwritten the file, so each one begins by restoring the contents
        // that pass the check.
        write ("ZEQ470UP.upd", original);
        auto model = plugDevice();
        Setting setting;
        setting.inTerminal = true;
        setting.answers = { "y" };
        std::unique_ptr<zeq::testing::GuardedFifo> fifo;
        // Runs on the command's thread after the question is out and before the "y" is handed
        // over, so the change always falls between the check and the transfer.
        setting.beforeAnswer = [&] {
            if (c.fifo)
                fifo = std::make_unique<zeq::testing::GuardedFifo> (updateFile);
            else
                write ("ZEQ470UP.upd", c.file);
        };
        const auto run = zequpd ({ "flash", "--verify", "0", updateFile }, setting);
        fifo.reset();
        // The file had already passed its check, so this counts as a failed update with status 1
        // and not as an invalid file with status 3.
        EXPECT_EQ (run.status, 1);
        EXPECT_NE (
            run.err.find (
                "[y/N] zequpd: the update failed: before the start: the update file changed after it was checked\n"),
            std::string::npos)
            << run.err;
        EXPECT_TRUE (model->report().packets.empty()) << "something reached the device";
        host->unplug (host->deviceOf (model));
    }
}

// Stops an update partway, compares the packet count at the moment the stop returned with the
// count at the end and a little later, then plugs the same device in again and updates it from the
// start.
TEST_F (ZequpdDeviceTest, AStopDuringTheTransferSendsNothingMoreAndTheDeviceCanBeUpdatedAgain)
{
    host->setReplyDelay (std::chrono::milliseconds (3)); // the transfer lasts long enough to be stopped
    auto model = plugDevice();
    Setting setting;
    setting.meanwhile = [&] (StopRequest& stop) {
        // Packet 10 is the first block of section 3: 1 start, 3 section requests, the 5 blocks of
        // section 1 and none for the empty section 2 come to 9. A whole update takes 26, so the
        // stop falls well inside it.
        if (host->outputReportCount() < 10)
            return false;
        stop.request();
        return true;
    };
    const auto run = zequpd ({ "flash", "--verify", "0", "--yes", "--json", updateFile }, setting);
    EXPECT_EQ (run.status, 130) << run.err;
    const auto events = run.events();
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (run.result()["status"], "interrupted");
    EXPECT_EQ (run.result()["packets"], run.sentAtStop);
    // The fixture reads sentAtStop on this thread as soon as the callback returns. Equal counts
    // mean that request() returned only when no further packet could follow.
    EXPECT_EQ (host->outputReportCount(), run.sentAtStop) << "a packet went out after the stop";
    // The pause is many times the 3 ms reply delay, so a packet triggered by a late reply would
    // have shown up by then.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (host->outputReportCount(), run.sentAtStop);
    EXPECT_FALSE (model->report().sessions.back().finished);

    // Left as the window's quit leaves it: in the middle of a section, where it takes every packet
    // as data. Plugged in again it starts over, and the update runs from the start.
    ASSERT_TRUE (pumpUntil ([&] { return host->pendingEvents() == 0; }));
    host->unplug (host->deviceOf (model));
    pumpPending();
    host->setReplyDelay (std::chrono::milliseconds (0));
    // The same model returns, still holding the record of the broken session. expectUpdated looks
    // at the last session only, which is the one the second run opens.
    host->plugModel (model);
    const auto again = zequpd ({ "flash", "--verify", "0", "--yes", updateFile });
    EXPECT_EQ (again.status, 0) << again.err;
    expectUpdated (*model);
}

// A stop in the middle of a redrawn line must not leave the user's shell on a half-written line
// with the cursor hidden.
TEST_F (ZequpdDeviceTest, AStopDuringTheTransferOnATerminalEndsTheProgressLineAndShowsTheCursor)
{
    host->setReplyDelay (std::chrono::milliseconds (3));
    plugDevice();
    Setting setting;
    setting.outTerminal = true;
    setting.meanwhile = [&] (StopRequest& stop) {
        if (host->outputReportCount() < 10)
            return false;
        stop.request();
        return true;
    };
    const auto run = zequpd ({ "flash", "--verify", "0", "--yes", updateFile }, setting);
    EXPECT_EQ (run.status, 130);
    ASSERT_GE (run.out.size(), 10u);
    // The expected ending is 10 characters long: 3 to erase the rest of the line, 1 line break and
    // 6 to show the cursor. The assertion above keeps the subtraction from going below zero.
    EXPECT_EQ (run.out.substr (run.out.size() - 10), "\x1b[K\n\x1b[?25h") << run.out;
    EXPECT_EQ (run.err.rfind ("zequpd: interrupted: the transfer stopped after " + std::to_string (run.sentAtStop)
                                  + " packets and sent nothing more",
                              0),
               0u)
        << run.err;
}

TEST_F (ZequpdDeviceTest, AStopWhileWaitingForTheDeviceOrTheAnswerEndsWith130)
{
    Setting waiting;
    // Requests the stop on the first round of the loop, with no device attached. Ending in under
    // 10 s although --wait allows 30 shows that the wait was cut short.
    waiting.meanwhile = [] (StopRequest& stop) {
        stop.request();
        return true;
    };
    auto run = zequpd ({ "flash", "--verify", "0", "--yes", "--wait", "30", updateFile }, waiting);
    EXPECT_EQ (run.status, 130);
    EXPECT_LT (run.seconds, 10.0);

    auto model = plugDevice();
    Setting asking;
    asking.inTerminal = true;
    // Giving this flag changes what an empty list of answers means: the question then blocks until
    // the stop instead of reporting the end of the input, which would be a refusal with status 8.
    asking.asked = std::make_shared<std::atomic<bool>> (false);
    // Holds the stop back until the question has been asked, so that it interrupts the answer and
    // not the search for the device.
    asking.meanwhile = [&asking] (StopRequest& stop) {
        if (! *asking.asked)
            return false;
        stop.request();
        return true;
    };
    run = zequpd ({ "flash", "--verify", "0", updateFile }, asking);
    EXPECT_EQ (run.status, 130);
    EXPECT_TRUE (model->report().packets.empty());
}

// Another program holds the device (a second host standing for it has armed the same emulated
// device): devices lists it as in use, flash sends nothing and exits with 6; once that program lets
// go, flash updates it.
TEST_F (ZequpdDeviceTest, ADeviceAnotherProgramHoldsIsInUseAndNotUpdated)
{
    auto model = std::make_shared<DeviceModel> (0x0102);
    SimulatedHidHost::DeviceSetup setup;
    setup.releaseNumber = 0x0102;
    // Both hosts share this model, so its record would show packets from either side, and the hold
    // of the second host is seen by the first.
    setup.model = model;
    setup.path = "/dev/hidraw2";
    host->plug (setup);
    auto otherProgram = SimulatedHidHost::anotherProgramHolding (setup);
    ASSERT_NE (otherProgram, nullptr);

    const auto devices = zequpd ({ "devices" });
    EXPECT_EQ (devices.status, 0);
    EXPECT_NE (devices.out.find ("/dev/hidraw2  ZEQ-470  firmware 1.02  in use, it is being used by another program"),
               std::string::npos)
        << devices.out;
    EXPECT_EQ (devices.out.find ("70-zeq470.rules"), std::string::npos) << "the udev rule does not help here";
    // Here the access is "in use" with a blank, while the status in flash's result is "in-use"
    // with a hyphen. They are separate fields, and a script reading them has to match each as it
    // is.
    EXPECT_EQ (nlohmann::json::parse (zequpd ({ "devices", "--json" }).out)["devices"][0]["access"], "in use");

    const auto refused = zequpd ({ "flash", "--verify", "0", "--yes", "--json", updateFile });
    EXPECT_EQ (refused.status, 6);
    EXPECT_EQ (refused.result()["status"], "in-use");
    EXPECT_TRUE (model->report().packets.empty()) << "something reached the device";

    otherProgram.reset(); // the other program ends
    const auto run = zequpd ({ "flash", "--verify", "0", "--yes", updateFile });
    EXPECT_EQ (run.status, 0) << run.err;
    expectUpdated (*model);
}

// The device shown goes while the question waits, and another takes its path: nothing is sent to
// the other one, and zequpd says the device it showed went away.
TEST_F (ZequpdDeviceTest, AnotherDeviceUnderTheConfirmedPathIsNotUpdated)
{
    SimulatedHidHost::DeviceSetup a, b;
    // The two devices share a path and differ in release, so a command that looked the device up
    // again by its path would find the wrong one.
    a.path = b.path = "/dev/hidraw3";
    auto shownModel = std::make_shared<DeviceModel> (0x0102);
    auto otherModel = std::make_shared<DeviceModel> (0x0130);
    a.model = shownModel;
    a.releaseNumber = 0x0102;
    b.model = otherModel;
    b.releaseNumber = 0x0130;
    const auto shown = host->plug (a);

    Setting setting;
    setting.inTerminal = true;
    setting.answers = { "y" };
    setting.beforeAnswer = [&] {
        host->unplug (shown);
        host->plug (b);
        std::this_thread::sleep_for (std::chrono::milliseconds (100)); // the watcher's passes see both
    };
    const auto run = zequpd ({ "flash", "--verify", "0", updateFile }, setting);
    // The status is that of a missing device and not of a refusal: the user did say yes, but the
    // device that answer was for is gone.
    EXPECT_EQ (run.status, 4) << run.err;
    EXPECT_NE (run.err.find ("from 1.02 to 1.23? [y/N] "), std::string::npos) << run.err;
    EXPECT_NE (run.err.find ("the ZEQ-470 at /dev/hidraw3 that was found went away; nothing was sent"),
               std::string::npos)
        << run.err;
    EXPECT_TRUE (otherModel->report().packets.empty()) << "the other device received packets";
    EXPECT_TRUE (shownModel->report().packets.empty());
}

TEST_F (ZequpdDeviceTest, DevicesListsEveryZeq470WithItsVersionAndAccess)
{
    // None attached: nothing to do, status 4 as flash's, also with --json.
    auto run = zequpd ({ "devices" });
    EXPECT_EQ (run.status, 4);
    EXPECT_EQ (run.err, "zequpd: no ZEQ-470 is attached\n");
    run = zequpd ({ "devices", "--json" });
    EXPECT_EQ (run.status, 4);
    EXPECT_EQ (nlohmann::json::parse (run.out), (nlohmann::json { { "devices", nlohmann::json::array() },
                                                                  { "status", "no-device" },
                                                                  { "exit", 4 },
                                                                  { "reason", "no ZEQ-470 is attached" } }));

    plugDevice ({}, "/dev/hidraw0", platform::HidAccess::granted, "3-1.4", "ZEQ0042");
    host->plug ({ 0x1234, 0x5678, 0x0100, {} }); // another HID device: not listed
    SimulatedHidHost::DeviceSetup denied;
    // This release shows how a hexadecimal digit above 9 is counted: A stands in the tens place
    // and is worth 10 * 10 = 100, so the version is printed as 1.00 below.
    denied.releaseNumber = 0x00A0;
    denied.path = "/dev/hidraw2";
    denied.access = platform::HidAccess::denied;
    denied.accessError = EACCES;
    host->plug (denied);

    run = zequpd ({ "devices" });
    EXPECT_EQ (run.status, 0) << run.err;
    // The comparison ends where the advice on granting access begins. Both device lines are
    // matched in full, and the one without port and serial leaves those columns out altogether.
    EXPECT_EQ (run.out.substr (0, run.out.find ("  To let")),
               "/dev/hidraw0  ZEQ-470  firmware 1.02  port 3-1.4  serial ZEQ0042  read/write: yes\n"
               "/dev/hidraw2  ZEQ-470  firmware 1.00  read/write: no, this user may not open it for reading and "
               "writing (Permission denied)\n");
    EXPECT_NE (run.out.find ("sudo udevadm trigger --subsystem-match=hidraw"), std::string::npos);

    const auto doc = nlohmann::json::parse (zequpd ({ "devices", "--json" }).out);
    ASSERT_EQ (doc["devices"].size(), 2u);
    EXPECT_EQ (doc["devices"][0]["path"], "/dev/hidraw0");
    EXPECT_EQ (doc["devices"][0]["version"], "1.02");
    EXPECT_EQ (doc["devices"][0]["versionNumber"], 102);
    EXPECT_EQ (doc["devices"][0]["access"], "granted");
    EXPECT_EQ (doc["exit"], 0);
    EXPECT_TRUE (doc["devices"][0]["problem"].is_null());
    EXPECT_EQ (doc["devices"][1]["release"], "0x00A0");
    EXPECT_EQ (doc["devices"][0]["port"], "3-1.4");
    EXPECT_EQ (doc["devices"][0]["serial"], "ZEQ0042");
    EXPECT_TRUE (doc["devices"][1]["port"].is_null());
    EXPECT_TRUE (doc["devices"][1]["serial"].is_null());
    EXPECT_EQ (doc["devices"][1]["readWrite"], false);
    EXPECT_EQ (doc["devices"][1]["access"], "denied");
    // Listing the devices makes the host keep its list, which the command has to release before it
    // ends. This is checked after several runs, so one that forgot would show.
    EXPECT_FALSE (host->isListKept()) << "the command left the host's list kept";
}

} // namespace

// In a build that trusts a key, flash sends only a file signed by it: an unsigned file or one
// replaced after signing exits with 3 and the reason, and nothing reaches the device.
TEST_F (ZequpdDeviceTest, ASigningBuildSendsOnlyASignedFile)
{
    const tooltest::TestSigningKey key (dir.string(), "vendor");
    Setting signing;
    // Sets the trusted keys for these runs only. The other tests leave this unset and use the keys
    // of the build.
    signing.keys = std::vector<signature::PublicKey> { key.key };
    auto model = plugDevice();

    auto run = zequpd ({ "flash", "--verify", "0", "--yes", updateFile }, signing);
    EXPECT_EQ (run.status, 3);
    EXPECT_NE (
        run.err.find (
            "ZEQ470UP.upd: no signature from a trusted key (ZEQ470UP.upd.minisig: missing or unreadable); nothing was sent"),
        std::string::npos)
        << run.err;

    key.sign (updateFile);
    std::vector<std::uint8_t> replaced;
    {
        std::ifstream in (updateFile, std::ios::binary);
        replaced.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    }
    const auto original = replaced;
    // The version is stored as text, so the third character of "123" becomes '4'. No section data
    // is touched, which leaves the signature as the only check that can object.
    replaced[upd::versionOffset + 2] = '4'; // version 124: still valid in form
    write ("ZEQ470UP.upd", replaced);
    run = zequpd ({ "flash", "--verify", "0", "--yes", updateFile }, signing);
    EXPECT_EQ (run.status, 3);
    EXPECT_NE (run.err.find ("the signature does not match the file"), std::string::npos) << run.err;
    EXPECT_EQ (host->outputReportCount(), 0u);

    // The signature file made earlier is still in place. With the original bytes back it matches
    // again without a new signing, and the same command now goes through.
    write ("ZEQ470UP.upd", original);
    run = zequpd ({ "flash", "--verify", "0", "--yes", updateFile }, signing);
    EXPECT_EQ (run.status, 0) << run.err;
    expectUpdated (*model);
}
