// The fault matrix on a virtual clock: every stage of the transfer against every fault of the
// device, run by the real transfer against the emulated device's own protocol engine. The
// controller's part is played by the single-threaded stand-in of the transfer's tests
// (DeviceModelLink: a packet reaches the device only while it is plugged in, unplugging or coming
// back ends the pending wait with a cleared reply, time passes only on the virtual clock), so the
// 10 s time-outs of the matrix cost nothing. The same cells through the real controller, in real
// time, are in ControllerFaultTest.cpp for a representative subset.
//
// Each cell is judged on four things:
//   - every exchange was the one the transfer's rules call for, with the rules' time-out, and the
//     transfer ended in the state the rules give for the replies it got (TransferRules.h);
//   - no wait lasted longer than its time-out, and the whole transfer stayed within the cell's
//     bound (an unplugged device ends it within about 20 s);
//   - every section the device accepted is byte-exact; nothing was left half-done in a session
//     that the updater reported as a success;
//   - nothing crashed (the sanitizer builds run the same table).
#include "DeviceModelLink.h"
#include "ScriptedLink.h" // UpdateFixture
#include "TransferRules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace zeq;
using namespace zeq::transfer;
using namespace zeq::transfer::testing;
using emulator::DeviceModel;
using emulator::FaultKind;
using emulator::FaultPlan;
using emulator::SectionState;
using emulator::Step;
using emulator::StepFault;
using emulator::StepKind;
using std::chrono::milliseconds;

namespace
{
/** Records every exchange the worker makes (and what it read back) around the stand-in. */
class RecordingLink : public DeviceModelLink
{
public:
    using DeviceModelLink::DeviceModelLink;

    std::vector<reliability::Exchange> log;
    milliseconds longestWait { 0 };
    bool waitBeyondTimeout = false;

    Reply exchange (const std::uint8_t* packet, int timeoutMs) override
    {
        const auto before = clock;
        const Reply reply = DeviceModelLink::exchange (packet, timeoutMs);
        const auto waited = clock - before;
        longestWait = std::max (longestWait, waited);
        waitBeyondTimeout = waitBeyondTimeout || waited > milliseconds (timeoutMs);
        log.push_back (
            { std::vector<std::uint8_t> (packet, packet + packetSize), timeoutMs, reply.answered, reply.code });
        return reply;
    }
};

// The update: every section non-empty but section 5; section 3 has three blocks (first, middle
// and last differ), section 7 two, section 4 two with a one-byte last block.
const std::array<std::size_t, 7> lengths { 1, 1024, 2500, 1025, 0, 70, 1500 };

/** The stages of the transfer that a fault can hit. */
struct Stage
{
    std::string name;
    Step step;
};

std::vector<Stage> stages()
{
    std::vector<Stage> list;
    list.push_back ({ "start packet", Step { StepKind::start } });
    for (int k = 1; k <= 7; ++k)
        list.push_back ({ "section " + std::to_string (k) + " request", Step { StepKind::section, k } });
    list.push_back ({ "first block of section 3", Step { StepKind::block, 3, 0 } });
    list.push_back ({ "middle block of section 3", Step { StepKind::block, 3, 1 } });
    list.push_back ({ "last block of section 3", Step { StepKind::block, 3, -1 } });
    list.push_back ({ "last block of section 7", Step { StepKind::block, 7, -1 } });
    list.push_back ({ "finish request", Step { StepKind::finish, 0, 0, 0 } });
    list.push_back ({ "busy poll", Step { StepKind::finish, 0, 0, 1 } }); // the device answered busy once
    return list;
}

enum class Fault
{
    noReply,
    wrongCode,
    unplug,
    unplugAndBack
};

const char* nameOf (Fault f)
{
    switch (f)
    {
        case Fault::noReply: return "no reply";
        case Fault::wrongCode: return "wrong code";
        case Fault::unplug: return "unplug";
        case Fault::unplugAndBack: return "unplug, back after 500 ms";
    }
    return "";
}

/** A reply code that is wrong at the stage, chosen to be right somewhere else where possible. */
std::uint8_t wrongCodeFor (const Step& step)
{
    switch (step.kind)
    {
        case StepKind::start: return REPLY_ACK;
        case StepKind::section: return REPLY_START_OK;
        case StepKind::block:
            return step.block == -1 ? (step.section == 7 ? REPLY_SECTION_END : REPLY_LAST_SECTION_END)
                                    : REPLY_SECTION_END;
        case StepKind::finish: return REPLY_ACK;
        default: return 0xFD;
    }
}

/** The longest a cell may take on the virtual clock, from the rules: a time-out is waited in
    full at most where nothing answers, an unplugged device costs at most two further time-outs
    (the next request and the finish request go nowhere), and the pauses between finish polls
    add 100 ms each. */
milliseconds boundFor (Fault fault, const Step& step)
{
    const milliseconds wait (step.kind == StepKind::block ? blockTimeoutMs : 10000);
    const milliseconds pauses (300);
    switch (fault)
    {
        case Fault::wrongCode: return pauses;
        case Fault::noReply: return wait + pauses;
        case Fault::unplugAndBack: return milliseconds (500) + pauses;
        case Fault::unplug: return milliseconds (20000) + pauses;
    }
    return {};
}
} // namespace

TEST (FaultMatrix, EveryStageAgainstEveryFaultEndsAsTheRulesSay)
{
    const UpdateFixture f (lengths);
    int cellsRun = 0, cellsPassed = 0;

    for (const auto& stage : stages())
    {
        for (const Fault fault : { Fault::noReply, Fault::wrongCode, Fault::unplug, Fault::unplugAndBack })
        {
            const std::string cell = stage.name + " / " + nameOf (fault);
            SCOPED_TRACE (cell);
            const int failuresBefore =
                ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();

            StepFault sf;
            sf.step = stage.step;
            switch (fault)
            {
                case Fault::noReply: sf.kind = FaultKind::noReply; break;
                case Fault::wrongCode:
                    sf.kind = FaultKind::wrongCode;
                    sf.code = wrongCodeFor (stage.step);
                    break;
                case Fault::unplug:
                    sf.kind = FaultKind::unplug;
                    sf.delay = milliseconds (-1);
                    break;
                case Fault::unplugAndBack:
                    sf.kind = FaultKind::unplug;
                    sf.delay = milliseconds (500);
                    break;
            }
            FaultPlan plan;
            plan.finishBusyCount = 1; // the first finish request is answered busy, the busy poll 0xFC
            plan.faults.push_back (sf);

            DeviceModel model (0x0100, plan);
            RecordingLink link (model, f.image);
            const bool success = runFirmwareTransfer (link, f.version, f.total, f.table, f.image);

            // The fault fired where it was meant to.
            const auto report = model.report();
            bool fired = false;
            for (const auto& p : report.packets)
                fired = fired || ! p.fault.empty();
            EXPECT_TRUE (fired) << "the fault never fired";

            // Every exchange as the rules call for it, and the end the rules give.
            const auto verdict = reliability::judgeTransfer (link.log, f.image);
            EXPECT_EQ (verdict.problem, "");
            EXPECT_EQ (success, verdict.success);

            // A fault that leaves the worker waiting, failing a block or losing the device can
            // never end in success; only a wrong answer to a section request may (it declines
            // the section, which the device may or may not hold against the update).
            if (! (fault == Fault::wrongCode && stage.step.kind == StepKind::section))
            {
                EXPECT_FALSE (success);
            }

            // Time: no wait beyond its time-out, the whole transfer within the cell's bound.
            EXPECT_FALSE (link.waitBeyondTimeout) << "longest wait " << link.longestWait.count() << " ms";
            EXPECT_LE (link.clock, boundFor (fault, stage.step)) << "took " << link.clock.count() << " ms";

            // Every section the device accepted holds exactly the file's bytes, in every session
            // (a device that came back starts a new one).
            for (const auto& session : report.sessions)
                for (std::size_t i = 0; i < 7; ++i)
                {
                    const auto& s = session.sections[i];
                    if (s.state == SectionState::complete && s.crcOk)
                    {
                        EXPECT_TRUE (s.ok()) << "section " << i + 1;
                        EXPECT_TRUE (s.data == f.sections[i].data) << "section " << i + 1 << " differs from the file";
                    }
                }
            // A success rests on the device's own 0xFC: its session ended finished. (A wrong code
            // to a section request declines the section; a device that took the request anyway
            // then reads the next request as data and refuses it, and the updater declines that
            // section too: which sections a device that contradicts itself ends up holding is its
            // own affair, but none it accepted may differ from the file, checked above.)
            if (success)
            {
                ASSERT_FALSE (report.sessions.empty());
                EXPECT_TRUE (report.sessions.back().finished);
            }

            ++cellsRun;
            if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == failuresBefore)
                ++cellsPassed;
        }
    }

    EXPECT_EQ (cellsRun, 14 * 4);
    RecordProperty ("cells_run", cellsRun);
    RecordProperty ("cells_passed", cellsPassed);
    std::printf ("fault matrix (virtual clock): %d of %d cells passed\n", cellsPassed, cellsRun);
}
