// The transfer against the emulated device: the device parses every packet on its own, so these
// tests check the protocol with an implementation independent of the one in the updater.
#include "DeviceModelLink.h"
#include "ScriptedLink.h" // UpdateFixture

#include <gtest/gtest.h>

#include <random>

using namespace zeq;
using namespace zeq::transfer;
using namespace zeq::transfer::testing;
using emulator::DeviceModel;
using emulator::FaultKind;
using emulator::FaultPlan;
using emulator::SectionState;
using emulator::Step;
using emulator::StepKind;
using std::chrono::milliseconds;

namespace
{
/** Checks what the device received of one accepted update: announced table and each section. */
void expectReceivedExactly (const emulator::ModelReport& report, const UpdateFixture& f, const std::set<int>& declined)
{
    // A fatal check, because the next line indexes sessions[0]. It returns from this helper only,
    // so the calling test carries on after a failure here.
    ASSERT_EQ (report.sessions.size(), 1u);
    const auto& session = report.sessions[0];
    EXPECT_EQ (session.updateVersion, f.version);
    EXPECT_EQ (session.totalLength, static_cast<std::uint32_t> (f.total));
    for (int k = 1; k <= 7; ++k)
    {
        SCOPED_TRACE ("section " + std::to_string (k));
        const auto& s = session.sections[static_cast<std::size_t> (k - 1)];
        const auto& source = f.sections[static_cast<std::size_t> (k - 1)];
        EXPECT_EQ (s.flag, source.flag);
        EXPECT_EQ (s.version, source.version);
        EXPECT_EQ (s.length, source.data.size());
        // The CRC the device took from the start packet has to be the table's own, for a declined
        // section as well, since the table announces all seven before any is requested.
        EXPECT_EQ (s.crc, f.table.sectionCrc[k - 1]);
        // One request per section holds whether it is taken, declined or empty: a decline is not
        // asked again.
        EXPECT_EQ (s.requestCount, 1);
        if (declined.count (k))
        {
            EXPECT_EQ (s.state, SectionState::declined);
            EXPECT_EQ (s.blocksReceived, 0);
        }
        else
        {
            EXPECT_TRUE (s.ok());
            // Compared inside EXPECT_TRUE, so that a mismatch prints the short message instead of
            // the contents of vectors that can hold about 70 KiB.
            EXPECT_TRUE (s.data == source.data) << "section data differs";
        }
    }
}
} // namespace

TEST (EmulatedDevice, RandomLayoutsArriveByteExact)
{
    // The seed alone fixes the lengths, the version, the declined sections and the busy count, so
    // the seed in the trace is enough to repeat a failing layout.
    for (unsigned seed = 1; seed <= 36; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        std::mt19937 rng (seed);
        std::array<std::size_t, 7> lengths {};
        for (auto& l : lengths)
        {
            // Mostly arbitrary, with block boundaries and empty sections well represented.
            switch (rng() % 5)
            {
                // Two of the five outcomes (3 and 4) reach the default. Case 1 gives 0 to 70 whole
                // blocks, case 2 gives one byte more than 0 to 69 whole blocks, and the default
                // gives any length from 0 to 71680.
                case 0: l = 0; break;
                case 1: l = 1024 * (rng() % 71); break;
                case 2: l = 1024 * (rng() % 70) + 1; break;
                default: l = rng() % (70 * 1024 + 1); break;
            }
        }
        // Setting the lowest bit makes an even length one longer and leaves an odd one alone: 0
        // becomes 1, 2048 becomes 2049.
        lengths[rng() % 7] |= 1; // never an empty update
        const std::string digits = std::to_string (100 + rng() % 900);
        const UpdateFixture f (lengths, seed, digits);

        // Each section is declined with a chance of one in four. Even a plan that declines all
        // seven must end in success, as a decline is not an error.
        FaultPlan plan;
        for (int k = 1; k <= 7; ++k)
            if (rng() % 4 == 0)
                plan.declinedSections.insert (k);
        // 0 to 3 busy replies come before the device reports that it has finished. Each one costs
        // another finish request, so a count of 2 must show up as 3 requests in the report.
        plan.finishBusyCount = static_cast<int> (rng() % 4);

        DeviceModel model (0x0100, plan);
        DeviceModelLink link (model, f.image);
        EXPECT_TRUE (runFirmwareTransfer (link, f.version, f.total, f.table, f.image));

        const auto report = model.report();
        EXPECT_TRUE (report.accepted());
        expectReceivedExactly (report, f, plan.declinedSections);
        EXPECT_EQ (report.sessions[0].finishRequests, plan.finishBusyCount + 1);
    }
}

TEST (EmulatedDevice, FaultsEndAsTheProtocolSays)
{
    // Section 2: two blocks; section 7: two blocks; the others one block each.
    const UpdateFixture f ({ 1, 1025, 1, 1, 1, 1, 2048 });
    // Section and block are passed as 0 for steps that have neither (start, finish). A block of -1
    // selects the last block of the section.
    const auto fault = [] (StepKind kind, int section, int block, FaultKind how, milliseconds delay = milliseconds (0),
                           std::uint8_t code = 0) {
        emulator::StepFault sf;
        sf.step.kind = kind;
        sf.step.section = section;
        sf.step.block = block;
        sf.kind = how;
        sf.delay = delay;
        sf.code = code;
        return sf;
    };
    // The link schedules a return only for a delay of 0 or more, so -1 leaves the device unplugged
    // for the rest of the transfer.
    const milliseconds never (-1);

    const struct
    {
        const char* name;
        emulator::StepFault fault;
        bool success;
        // Written as start + section requests + blocks + finishes; a full run has 1 + 2 + 1 + 1 +
        // 1 + 1 + 2 = 9 blocks. For an unplug at section 3's request, the cleared reply (0) counts
        // as a decline, section 4's request then times out, and the finish request is still sent:
        // 1 + 4 + 3 + 1.
        int exchanges;        ///< packets the updater sent (start, requests, blocks, finishes)
        // An upper bound, since the device's ordinary reply delays add a little to the clock. For
        // the same unplug, section 4's request and the finish each wait 10 s, hence 20200. With a
        // return after 500 ms, section 4's wait ends early with code 0, another decline, so no
        // time-out is spent and all seven sections are requested.
        milliseconds maxTime; ///< bound on the virtual time the transfer took
    } cases[] = {
        { "late block within its time-out", fault (StepKind::block, 2, 0, FaultKind::lateReply, milliseconds (1500)),
          true, 1 + 7 + 9 + 1, milliseconds (2000) },
        { "late block past its time-out", fault (StepKind::block, 2, 0, FaultKind::lateReply, milliseconds (2500)),
          false, 1 + 2 + 2 + 1, milliseconds (2200) },
        { "silent block", fault (StepKind::block, 2, 1, FaultKind::noReply), false, 1 + 2 + 3 + 1,
          milliseconds (2200) },
        { "last block of 7 answered 0xFB", fault (StepKind::block, 7, -1, FaultKind::wrongCode, {}, REPLY_SECTION_END),
          false, 1 + 7 + 9 + 1, milliseconds (200) },
        { "section request silent", fault (StepKind::section, 3, 0, FaultKind::noReply), false, 1 + 3 + 3 + 1,
          milliseconds (10200) },
        { "finish silent", fault (StepKind::finish, 0, 0, FaultKind::noReply), false, 1 + 7 + 9 + 1,
          milliseconds (10200) },
        // Unplugged for good: the wait in progress ends at once; what follows goes nowhere.
        { "unplug at start", fault (StepKind::start, 0, 0, FaultKind::unplug, never), false, 1, milliseconds (0) },
        { "unplug at a section request", fault (StepKind::section, 3, 0, FaultKind::unplug, never), false,
          1 + 4 + 3 + 1, milliseconds (20200) },
        { "unplug at a block", fault (StepKind::block, 2, 1, FaultKind::unplug, never), false, 1 + 2 + 3 + 1,
          milliseconds (10200) },
        { "unplug at finish", fault (StepKind::finish, 0, 0, FaultKind::unplug, never), false, 1 + 7 + 9 + 1,
          milliseconds (200) },
        // Back half a second later: the device starts over and refuses the rest.
        { "unplug at a section request, back soon",
          fault (StepKind::section, 3, 0, FaultKind::unplug, milliseconds (500)), false, 1 + 7 + 3 + 1,
          milliseconds (1000) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FaultPlan plan;
        plan.faults.push_back (c.fault);
        // A fresh model and link for each case, because an unplug or an advanced clock would carry
        // over into the next one.
        DeviceModel model (0x0100, plan);
        DeviceModelLink link (model, f.image);

        EXPECT_EQ (runFirmwareTransfer (link, f.version, f.total, f.table, f.image), c.success);
        EXPECT_EQ (link.exchanges, c.exchanges);
        EXPECT_LE (link.clock, c.maxTime);
    }
}
