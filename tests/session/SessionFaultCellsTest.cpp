// Cells of the fault matrix in real time, through the update session: Start, the worker thread,
// HidCtrl, HidUtil, the simulated host and the emulated device, whose replies come back as input
// reports on the message thread. The full matrix runs on a virtual clock
// (FaultMatrixTest.cpp); these cells prove that the program's own waits, wake-ups and device
// callbacks give the same ends: a device that comes back half a second after unplugging ends the
// pending wait at once instead of letting it run into its time-out, a silent device is waited for
// exactly one time-out, and nothing reaches the device after the worker has ended.
//
// The cells are chosen among those the session's transfer tests do not already run; each takes at
// most about two seconds.
#include "SessionHarness.h"

#include <chrono>

namespace zeq::sessiontest
{
namespace
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Section 3 has three blocks, section 7 two, section 5 none (as in the virtual-clock matrix).
const std::array<std::size_t, 7> matrixLengths { 1, 1024, 2500, 1025, 0, 70, 1500 };

StepFault faultAt (Step step, FaultKind kind, std::uint8_t code = 0, milliseconds delay = milliseconds (0))
{
    StepFault f;
    f.step = step;
    f.kind = kind;
    f.code = code;
    f.delay = delay;
    return f;
}

/** Every section the device accepted (complete with a matching CRC) holds the file's bytes. */
void expectAcceptedSectionsExact (const zeq::emulator::ModelReport& report, const Sections& sections)
{
    for (const auto& session : report.sessions)
        for (std::size_t i = 0; i < sections.size(); ++i)
        {
            const auto& s = session.sections[i];
            if (s.state == zeq::emulator::SectionState::complete && s.crcOk)
            {
                EXPECT_TRUE (s.ok()) << "section " << i + 1;
                EXPECT_EQ (s.data, sections[i].data) << "section " << i + 1 << " differs from the file";
            }
        }
}
} // namespace

using SessionFaultCells = SessionTest;

TEST_F (SessionFaultCells, RealTimeCellsEndAsTheRulesSay)
{
    const milliseconds back (500);
    struct Cell
    {
        const char* name;
        StepFault fault;
        int outcome;
        const char* tracePrefix; ///< the device's view up to and including the faulty step
        milliseconds atMost;     ///< well below the time-out the fault would otherwise run into
    };

    const std::string upToSection3 = "start:F8 sec1:F9 blk1.0:FB sec2:F9 blk2.0:FB sec3:F9";
    const std::string allData = upToSection3 + " blk3.0:F9 blk3.1:F9 blk3.2:FB sec4:F9 blk4.0:F9 blk4.1:FB sec5:F9 "
                                               "sec6:F9 blk6.0:FB sec7:F9 blk7.0:F9 blk7.1:FE";

    const std::vector<Cell> cells = {
        // Unplugged and back after 500 ms: the removal ends the pending wait with code 0, and the
        // return ends the next one, which went nowhere; the device starts over and refuses what
        // follows. Without the wake-ups each cell would wait 10 s or more.
        { "section 3 request / unplug, back after 500 ms",
          faultAt (Step { StepKind::section, 3 }, FaultKind::unplug, 0, back), zeq::seqError,
          "start:F8 sec1:F9 blk1.0:FB sec2:F9 blk2.0:FB sec3:--", milliseconds (3000) },
        { "middle block of section 3 / unplug, back after 500 ms",
          faultAt (Step { StepKind::block, 3, 1 }, FaultKind::unplug, 0, back), zeq::seqError,
          "start:F8 sec1:F9 blk1.0:FB sec2:F9 blk2.0:FB sec3:F9 blk3.0:F9 blk3.1:--", milliseconds (3000) },
        { "last block of section 7 / unplug, back after 500 ms",
          faultAt (Step { StepKind::block, 7, -1 }, FaultKind::unplug, 0, back), zeq::seqError,
          "start:F8 sec1:F9 blk1.0:FB sec2:F9 blk2.0:FB sec3:F9 blk3.0:F9 blk3.1:F9 blk3.2:FB sec4:F9 blk4.0:F9 "
          "blk4.1:FB sec5:F9 sec6:F9 blk6.0:FB sec7:F9 blk7.0:F9 blk7.1:--",
          milliseconds (3000) },
        { "finish request / unplug, back after 500 ms",
          faultAt (Step { StepKind::finish, 0, 0, 0 }, FaultKind::unplug, 0, back), zeq::seqError,
          "start:F8 sec1:F9 blk1.0:FB sec2:F9 blk2.0:FB sec3:F9 blk3.0:F9 blk3.1:F9 blk3.2:FB sec4:F9 blk4.0:F9 "
          "blk4.1:FB sec5:F9 sec6:F9 blk6.0:FB sec7:F9 blk7.0:F9 blk7.1:FE fin:--",
          milliseconds (3000) },
        { "busy poll / unplug, back after 500 ms",
          faultAt (Step { StepKind::finish, 0, 0, 1 }, FaultKind::unplug, 0, back), zeq::seqError,
          "start:F8 sec1:F9 blk1.0:FB sec2:F9 blk2.0:FB sec3:F9 blk3.0:F9 blk3.1:F9 blk3.2:FB sec4:F9 blk4.0:F9 "
          "blk4.1:FB sec5:F9 sec6:F9 blk6.0:FB sec7:F9 blk7.0:F9 blk7.1:FE fin:F7 fin:--",
          milliseconds (3000) },
        { "busy poll / unplug", faultAt (Step { StepKind::finish, 0, 0, 1 }, FaultKind::unplug, 0, milliseconds (-1)),
          zeq::seqError,
          "start:F8 sec1:F9 blk1.0:FB sec2:F9 blk2.0:FB sec3:F9 blk3.0:F9 blk3.1:F9 blk3.2:FB sec4:F9 blk4.0:F9 "
          "blk4.1:FB sec5:F9 sec6:F9 blk6.0:FB sec7:F9 blk7.0:F9 blk7.1:FE fin:F7 fin:--",
          milliseconds (3000) },
        // Silent at a block: one 2 s time-out, then the finish request still goes out; the device
        // answers it, and the update ends in seqError all the same.
        { "middle block of section 3 / no reply", faultAt (Step { StepKind::block, 3, 1 }, FaultKind::noReply),
          zeq::seqError, "start:F8 sec1:F9 blk1.0:FB sec2:F9 blk2.0:FB sec3:F9 blk3.0:F9 blk3.1:-- fin:F7 fin:FC",
          milliseconds (4500) },
        { "last block of section 7 / no reply", faultAt (Step { StepKind::block, 7, -1 }, FaultKind::noReply),
          zeq::seqError,
          "start:F8 sec1:F9 blk1.0:FB sec2:F9 blk2.0:FB sec3:F9 blk3.0:F9 blk3.1:F9 blk3.2:FB sec4:F9 blk4.0:F9 "
          "blk4.1:FB sec5:F9 sec6:F9 blk6.0:FB sec7:F9 blk7.0:F9 blk7.1:-- fin:F7 fin:FC",
          milliseconds (4500) },
        // A wrong code to the busy poll fails the update at once.
        { "busy poll / wrong code",
          faultAt (Step { StepKind::finish, 0, 0, 1 }, FaultKind::wrongCode, zeq::transfer::REPLY_ACK), zeq::seqError,
          "start:F8 sec1:F9 blk1.0:FB sec2:F9 blk2.0:FB sec3:F9 blk3.0:F9 blk3.1:F9 blk3.2:FB sec4:F9 blk4.0:F9 "
          "blk4.1:FB sec5:F9 sec6:F9 blk6.0:FB sec7:F9 blk7.0:F9 blk7.1:FE fin:F7 fin:F9",
          milliseconds (3000) },
        // A wrong code to the request for the empty section 5 only declines it: nothing of it was
        // to be sent anyway, and the device, which took it, finishes the update.
        { "section 5 request / wrong code",
          faultAt (Step { StepKind::section, 5 }, FaultKind::wrongCode, zeq::transfer::REPLY_START_OK),
          zeq::seqComplete,
          "start:F8 sec1:F9 blk1.0:FB sec2:F9 blk2.0:FB sec3:F9 blk3.0:F9 blk3.1:F9 blk3.2:FB sec4:F9 blk4.0:F9 "
          "blk4.1:FB sec5:F8 sec6:F9 blk6.0:FB sec7:F9 blk7.0:F9 blk7.1:FE fin:F7 fin:FC",
          milliseconds (3000) },
    };

    int run = 0, passed = 0;
    for (const auto& c : cells)
    {
        SCOPED_TRACE (c.name);
        const int partsBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();

        writeUpdate (sectionsOfLengths (matrixLengths));
        FaultPlan plan;
        plan.finishBusyCount = 1;
        plan.faults.push_back (c.fault);
        auto device = createSessionThenPlug (plan);
        const auto started = Clock::now();
        proceedThenStart();
        const bool ended = pumpUntil ([this] { return transferEnded(); }, 15000);
        const auto took = std::chrono::duration_cast<milliseconds> (Clock::now() - started);
        ASSERT_TRUE (ended) << "the transfer did not end";

        EXPECT_EQ (shown().sequence, c.outcome);
        EXPECT_LT (took, c.atMost) << "took " << took.count() << " ms";

        // Let a device that comes back do so, then check that nothing more reached it.
        pumpUntil ([&] { return host->pendingEvents() == 0; }, 2000);
        pumpPending();
        const auto report = device->report();
        const auto trace = traceOf (report);
        EXPECT_EQ (trace.substr (0, std::string (c.tracePrefix).size()), c.tracePrefix) << trace;
        if (c.outcome == zeq::seqComplete)
        {
            EXPECT_EQ (trace, c.tracePrefix);
        }
        const auto sentAtEnd = sentPackets().size();
        pumpUntil ([] { return false; }, 100);
        EXPECT_EQ (sentPackets().size(), sentAtEnd) << "a packet went out after the transfer ended";
        expectAcceptedSectionsExact (report, sections);

        destroySession();
        host->unplug (host->deviceOf (device));
        pumpPending();
        clearSentPackets();

        ++run;
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == partsBefore)
            ++passed;
    }

    RecordProperty ("cells_run", run);
    RecordProperty ("cells_passed", passed);
    std::printf ("fault matrix (update session, real time): %d of %d cells passed\n", passed, run);
}

} // namespace zeq::sessiontest
