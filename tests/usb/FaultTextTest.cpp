// The text form of the device model's faults, as zeq_gadget_device takes them on its command line.
#include "FaultText.h"

#include <gtest/gtest.h>

using namespace zeq::emulator;
using namespace zeq::emulator::gadget;

namespace
{

// Checks every field of the parsed fault, including those the text does not mention: they must
// come out as 0, so a number stored in the wrong field is noticed.
TEST (FaultText, ParsesEveryStepAndAction)
{
    struct Case
    {
        const char* text;
        StepKind kind;
        // Block -1 stands for "last", since the text alone does not tell how many blocks a section
        // has.
        int section, block, poll;
        FaultKind fault;
        int code;
        // -1 stands for "never", a device that does not come back.
        long delayMs;
        // True unless the text ends in ",always".
        bool once;
    };
    const Case cases[] = {
        { "start=silent", StepKind::start, 0, 0, 0, FaultKind::noReply, 0, 0, true },
        { "section:7=wrong:0xFD", StepKind::section, 7, 0, 0, FaultKind::wrongCode, 0xFD, 0, true },
        { "section:1=wrong:249", StepKind::section, 1, 0, 0, FaultKind::wrongCode, 249, 0, true },
        { "block:3:0=late:2500", StepKind::block, 3, 0, 0, FaultKind::lateReply, 0, 2500, true },
        { "block:6:last=wrong:0xFE", StepKind::block, 6, -1, 0, FaultKind::wrongCode, 0xFE, 0, true },
        { "block:2:5=unplug:3000", StepKind::block, 2, 5, 0, FaultKind::unplug, 0, 3000, true },
        { "block:2:5=unplug:never", StepKind::block, 2, 5, 0, FaultKind::unplug, 0, -1, true },
        { "finish:2=silent,always", StepKind::finish, 0, 0, 2, FaultKind::noReply, 0, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        std::string error;
        const auto fault = parseStepFault (c.text, error);
        // Must be an ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE (fault.has_value()) << error;
        EXPECT_EQ (fault->step.kind, c.kind);
        EXPECT_EQ (fault->step.section, c.section);
        EXPECT_EQ (fault->step.block, c.block);
        EXPECT_EQ (fault->step.poll, c.poll);
        EXPECT_EQ (fault->kind, c.fault);
        EXPECT_EQ (fault->code, c.code);
        EXPECT_EQ (fault->delay.count(), c.delayMs);
        EXPECT_EQ (fault->once, c.once);
    }
}

// Covers the edges of each range: sections 0 and 8 lie just outside 1 to 7, and 256 is one more
// than a reply byte holds. A block of -2 is refused as text although -1 is used internally for
// "last". Each refusal must also fill in the error.
TEST (FaultText, RefusesMalformedText)
{
    for (const char* text : { "", "start", "=silent", "start=", "section:0=silent", "section:8=silent",
                              "section=silent", "block:3=silent", "block:3:x=silent", "block:3:-2=silent",
                              "finish=silent", "start=wrong", "start=wrong:256", "start=wrong:0xZZ", "start=late:-5",
                              "start=unplug:soon", "start=silent,twice", "start=bogus", "start:1=silent" })
    {
        SCOPED_TRACE (text);
        std::string error;
        EXPECT_FALSE (parseStepFault (text, error).has_value());
        EXPECT_FALSE (error.empty());
    }
}

} // namespace
