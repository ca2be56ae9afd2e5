// The reply channel: a reply answers only the exchange it belongs to, and a stop ends the
// exchanges with nothing sent after it. The controller here has no device: setData sends nothing
// (and says so, so nothing counts as sent), which leaves the channel's own ordering to be seen.
#include "HidCtrl.h"
#include "ReplyChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
using zeq::link::ReplyChannel;

const zeq::transfer::Packet packet {};

long msSince (Clock::time_point t)
{
    return static_cast<long> (std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - t).count());
}

/** A controller whose last input report is the given bytes. */
void setReport (HidCtrl& ctrl, std::initializer_list<unsigned char> bytes)
{
    std::copy (bytes.begin(), bytes.end(), ctrl.inputData);
    ctrl.inputLength = static_cast<std::int32_t> (bytes.size());
}

TEST (ReplyChannelTest, AWakeUpFromBeforeTheSendDoesNotAnswerTheExchange)
{
    HidCtrl ctrl;
    ReplyChannel channel;
    setReport (ctrl, { 0xF9, 40 });
    channel.takeReport (ctrl, true); // a reply that came late for an earlier exchange
    channel.clearAndWake();          // and a device event between exchanges

    const auto began = Clock::now();
    const auto reply = channel.exchange (ctrl, packet.data(), 100);
    EXPECT_FALSE (reply.answered);
    EXPECT_GE (msSince (began), 90);
    EXPECT_EQ (channel.packetsTried(), 1u);
    EXPECT_EQ (channel.packetsSent(), 0u) << "a packet the controller refused counts as sent";
}

TEST (ReplyChannelTest, AReportAnswersTheWaitingExchangeOnlyWhenItMayWake)
{
    HidCtrl ctrl;
    ReplyChannel channel;

    auto waiting = std::async (std::launch::async, [&] { return channel.exchange (ctrl, packet.data(), 5000); });
    while (channel.packetsTried() == 0)
        std::this_thread::yield();

    setReport (ctrl, { 0x11, 1 });
    channel.takeReport (ctrl, false); // copied, but the owner is not in the transfer: no answer
    EXPECT_EQ (waiting.wait_for (std::chrono::milliseconds (50)), std::future_status::timeout);
    EXPECT_EQ (channel.byte (0), 0x11);

    setReport (ctrl, { 0xFB, 73 });
    channel.takeReport (ctrl, true);
    const auto reply = waiting.get();
    EXPECT_TRUE (reply.answered);
    EXPECT_EQ (reply.code, 0xFB);
    EXPECT_EQ (reply.progress, 73);

    ctrl.inputLength = 0; // no report: nothing changes
    channel.takeReport (ctrl, true);
    EXPECT_EQ (channel.byte (0), 0xFB);
}

TEST (ReplyChannelTest, ADeviceEventEndsTheWaitWithCodeZero)
{
    HidCtrl ctrl;
    ReplyChannel channel;
    setReport (ctrl, { 0xF9, 10 });
    channel.takeReport (ctrl, false);

    auto waiting = std::async (std::launch::async, [&] { return channel.exchange (ctrl, packet.data(), 5000); });
    while (channel.packetsTried() == 0)
        std::this_thread::yield();
    channel.clearAndWake();
    const auto reply = waiting.get();
    EXPECT_TRUE (reply.answered);
    EXPECT_EQ (reply.code, 0);
    EXPECT_EQ (reply.progress, 0);
}

// The device answered, then went before the worker took the answer (a device that restarts right
// after its finished reply): the answer stands, and is not read as the code 0 of a device gone.
TEST (ReplyChannelTest, ADeviceEventAfterTheReplyCameLeavesIt)
{
    HidCtrl ctrl;
    ReplyChannel channel;
    ASSERT_TRUE (channel.send (ctrl, packet.data()));
    setReport (ctrl, { 0xFC, 100 });
    channel.takeReport (ctrl, true);
    channel.clearAndWake();

    const auto reply = channel.awaitReply (10000);
    EXPECT_TRUE (reply.answered);
    EXPECT_EQ (reply.code, 0xFC);
    EXPECT_EQ (reply.progress, 100);
}

TEST (ReplyChannelTest, StopEndsTheWaitingExchangeAndSendsNothingAfter)
{
    HidCtrl ctrl;
    ReplyChannel channel;

    auto waiting = std::async (std::launch::async, [&] { return channel.exchange (ctrl, packet.data(), 10000); });
    while (channel.packetsTried() == 0)
        std::this_thread::yield();

    const auto began = Clock::now();
    channel.stop();
    EXPECT_FALSE (waiting.get().answered);
    EXPECT_LT (msSince (began), 1000);

    EXPECT_TRUE (channel.isStopped());
    EXPECT_FALSE (channel.exchange (ctrl, packet.data(), 10000).answered);
    channel.pause (10000);
    EXPECT_LT (msSince (began), 1000);
    EXPECT_EQ (channel.packetsTried(), 1u);
}

// The device answered before the stop came (the last finish request's 0xFC, say): the answer
// stands, so an update that completed is not reported as stopped.
TEST (ReplyChannelTest, AReplyThatCameBeforeAStopStillAnswers)
{
    HidCtrl ctrl;
    ReplyChannel channel;
    ASSERT_TRUE (channel.send (ctrl, packet.data()));
    setReport (ctrl, { 0xFC, 100 });
    channel.takeReport (ctrl, true);
    channel.stop();

    const auto began = Clock::now();
    const auto reply = channel.awaitReply (10000);
    EXPECT_TRUE (reply.answered);
    EXPECT_EQ (reply.code, 0xFC);
    EXPECT_EQ (reply.progress, 100);
    EXPECT_LT (msSince (began), 1000);
    EXPECT_FALSE (channel.send (ctrl, packet.data())) << "a send after the stop";
    EXPECT_FALSE (channel.awaitReply (10000).answered) << "the reply answered twice";
    EXPECT_LT (msSince (began), 1000);
}

} // namespace
