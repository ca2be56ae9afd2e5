// The screen with its live session against the emulated device: what the screen itself adds to the
// session's rules (tests/session). Its presses reach the session (OK proceeds, Start starts, and a
// second Start while the transfer runs neither starts another worker nor quits), an update file it
// cannot use is explained once on standard error, and its quit button and its destruction (a quit
// the system asks for) end a worker that waits for the device.
#include "ScreenHarness.h"

#include "HidUtil.h"

#include <chrono>
#include <optional>

namespace zeq::apptest
{
namespace
{
const std::array<std::size_t, 7> smallLengths { 1, 0, 1024, 1025, 0, 0, 1 };
} // namespace

using WindowWithSession = ScreenTest;

// OK and Start on the screen drive the session to the end of the update, and the screen draws
// each view it shows. Start clicked twice before the first click is handled (a double click, or
// Return pressed twice) gives one worker and one transfer, and the second click does not end it.
TEST_F (WindowWithSession, OkAndStartReachTheSessionAndASecondStartIsIgnored)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    auto device = plugDevice();
    createComponent();
    ASSERT_TRUE (deviceKnown());

    click (*component->actionButton); // OK
    ASSERT_EQ (component->session().sequence.load(), zeq::seqReady);
    EXPECT_EQ (component->shownView(), component->session().view());
    EXPECT_TRUE (shownText().contains ("1.02")) << shownText();
    EXPECT_EQ (component->actionButton->getButtonText(), "Start");

    component->actionButton->triggerClick();
    component->actionButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return transferEnded(); }, 10000));

    EXPECT_EQ (component->session().sequence.load(), zeq::seqComplete);
    EXPECT_EQ (component->shownView(), component->session().view());
    EXPECT_TRUE (component->quitButton->isVisible());
    EXPECT_FALSE (component->actionButton->isVisible());
    const auto report = device->report();
    EXPECT_EQ (report.sessions.size(), 1u);
    EXPECT_TRUE (report.accepted());
}

// The update-file error screen has no room for why the file cannot be used: standard error says
// it, once, with the path the screen was given (every reason: the session's tests).
TEST_F (WindowWithSession, AnUnusableUpdateFileIsExplainedOnceOnStandardError)
{
    auto badCrc = zeq::buildUpdateImage ("123", sectionsOfLengths (smallLengths));
    badCrc.back() ^= 0x01; // section 7's CRC no longer matches

    const struct
    {
        const char* name;
        std::optional<std::vector<std::uint8_t>> file;
        const char* reason;
    } cases[] = {
        { "no file", std::nullopt, "not found" },
        { "section 7's CRC", badCrc, "section 7: CRC does not match the data" },
        { "a valid file", zeq::buildUpdateImage ("123", sectionsOfLengths (smallLengths)), nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.file)
            writeUpdateBytes (*c.file);
        else
            ASSERT_TRUE (updateFile().deleteFile());

        ::testing::internal::CaptureStderr();
        createComponent();
        click (*component->actionButton); // OK: the next screen tells nothing again
        const auto printed = ::testing::internal::GetCapturedStderr();
        if (c.reason == nullptr)
            EXPECT_EQ (printed, "");
        else
            EXPECT_EQ (printed, "ZEQUpdateProgram: " + updateFilePath() + ": " + c.reason + "\n");
        EXPECT_EQ (component->shownView().fileValid, c.reason == nullptr);
        destroyComponent();
        pumpPending();
    }
}

// The window's own quit while the worker waits 10 s for a section reply: the quit button (shown
// here because the device's removal request overtook the worker's, so the not-connected screen
// shows) and the screen's destruction (a quit the system asks for, which bypasses the quit
// button) both return at once with the worker ended, nothing more is sent, and after the
// destruction the device layer is gone. That every stage of the worker ends so is the session's
// test (SessionQuit).
TEST_F (WindowWithSession, TheQuitButtonAndTheDestructionEndAWaitingWorker)
{
    for (const bool destroy : { false, true })
    {
        SCOPED_TRACE (destroy ? "destroyed" : "quit button");
        writeUpdate (sectionsOfLengths (smallLengths));
        FaultPlan silent;
        silent.faults.push_back ({ Step { StepKind::section, 2 }, FaultKind::noReply });
        auto device = plugDevice (silent);
        createComponent();
        ASSERT_TRUE (deviceKnown());
        click (*component->actionButton); // OK
        click (*component->actionButton); // Start
        ASSERT_TRUE (pumpUntil ([&] {
            const auto r = device->report();
            return ! r.packets.empty() && r.packets.back().fault == "noReply";
        })) << "the device never received the packet it stays silent to";

        const auto packetsBefore = host->outputReportCount();
        const auto started = std::chrono::steady_clock::now();
        if (destroy)
        {
            destroyComponent();
            EXPECT_EQ (HidUtil::m_pinstance.load(), nullptr) << "the watcher outlived the screen";
        }
        else
        {
            component->session().updateSequence (zeq::seqNotConnected);
            ASSERT_TRUE (component->quitButton->isVisible());
            ASSERT_TRUE (component->session().workerRunning());
            click (*component->quitButton);
            EXPECT_FALSE (component->session().workerRunning());
        }
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_LT (took, std::chrono::seconds (5)) << "the quit ran the 10 s wait out";

        // Late events: the device's reply, the device leaving.
        host->sendInputReport (host->deviceOf (device), std::vector<std::uint8_t> (64, 0xF9).data(), 64);
        pumpPending();
        host->unplug (host->deviceOf (device));
        pumpPending();
        EXPECT_EQ (host->outputReportCount(), packetsBefore) << "something was sent after the quit";
        destroyComponent();
        pumpPending();
    }
}

} // namespace zeq::apptest
