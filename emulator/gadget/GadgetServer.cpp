/*
 * Runs one poll loop on a thread of its own that passes packets from the function device to the
 * handler, writes the replies back and does the binding and unbinding. Other threads queue
 * commands under commandLock, wake the loop through an eventfd and sleep until their command is
 * marked done. What the handler asks for is only recorded while it runs; servePacket acts on it
 * afterwards and turns delays into time points that set the poll timeout. Each turn runs commands
 * first, then due timers, then waits, so a command cancels a pending departure or return before it
 * can fire.
 */
#include "GadgetServer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

namespace zeq::emulator::gadget
{

namespace
{
/** How long a reply may wait for the host to collect the previous one. usbhid polls the
    interrupt IN endpoint only while the host holds the device open. */
constexpr int replyWriteTimeoutMs = 2000;

/** Larger than any report, so one read returns one whole Output report. */
constexpr std::size_t readBufferSize = 4096;

// The cast drops fractions, so 2.9 ms gives 2 and 0.4 ms gives 0, which callers treat as due. A
// past time also gives 0, because poll takes a negative timeout as no limit.
int msUntil (std::chrono::steady_clock::time_point when)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (when - std::chrono::steady_clock::now())
                          .count();
    return left <= 0 ? 0 : static_cast<int> (left);
}
} // namespace

GadgetServer::GadgetServer (UsbGadget& g, Handler h, std::function<void()> plugged, std::function<void()> restarted)
    : gadget (g),
      handler (std::move (h)),
      onPlugged (std::move (plugged)),
      onRestarted (std::move (restarted))
{
    // Non-blocking, so the loops that drain it end with a failed read once the counter is zero.
    wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
}

GadgetServer::~GadgetServer()
{
    stop();
    // Closed only after stop() has joined the thread, which polls this descriptor until it ends.
    if (wakeFd >= 0)
        ::close (wakeFd);
}

void GadgetServer::setEventListener (EventListener l)
{
    listener = std::move (l);
}

void GadgetServer::start()
{
    if (! thread.joinable())
        thread = std::thread ([this] { run(); });
}

void GadgetServer::stop()
{
    if (! thread.joinable())
        return;
    // The queue holds a pointer to this local; the join below keeps it alive until the thread is
    // finished with it. The join is also the answer, so nothing waits on done here.
    Command command { CommandKind::stop };
    {
        std::unique_lock<std::mutex> l (commandLock);
        commands.push_back (&command);
    }
    wake();
    thread.join();
}

bool GadgetServer::plug (std::string* error)
{
    return submit (CommandKind::plug, error);
}

bool GadgetServer::unplug (std::string* error)
{
    return submit (CommandKind::unplug, error);
}

bool GadgetServer::submit (CommandKind kind, std::string* error)
{
    Command command { kind };
    {
        // Held from the joinable check until the wait releases it. The loop fills in the result
        // under the same lock, so the local command is not read half written.
        std::unique_lock<std::mutex> l (commandLock);
        if (! thread.joinable())
        {
            if (error != nullptr)
                *error = "the server is not running";
            return false;
        }
        commands.push_back (&command);
        wake();
        // notify_all wakes every waiting caller, so each one checks the flag of its own command.
        commandDone.wait (l, [&] { return command.done; });
    }
    if (! command.ok && error != nullptr)
        *error = command.error;
    return command.ok;
}

void GadgetServer::requestUnplug (std::chrono::milliseconds comeBackAfter)
{
    // Replaces an earlier request made during the same handler call.
    unplugRequest = comeBackAfter;
}

void GadgetServer::requestRestart (std::chrono::milliseconds after, std::chrono::milliseconds away,
                                   std::uint16_t releaseNumber)
{
    restartRequest = Restart { after, away, releaseNumber };
}

GadgetServer::Stats GadgetServer::stats() const
{
    std::lock_guard<std::mutex> l (statsLock);
    return counters;
}

void GadgetServer::wake()
{
    // An eventfd takes an 8-byte integer and adds it to its counter. Several wakes may merge into
    // one read, which is enough because runCommands empties the whole queue.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write (wakeFd, &one, sizeof one);
}

void GadgetServer::notify (Event event, const std::string& detail)
{
    // Errors are counted even without a listener. The lock is released before the listener runs,
    // so the listener may call stats().
    if (event == Event::error)
    {
        std::lock_guard<std::mutex> l (statsLock);
        ++counters.errors;
    }
    if (listener)
        listener (event, detail);
}

void GadgetServer::closeDevice()
{
    if (deviceFd >= 0)
    {
        ::close (deviceFd);
        // -1 means no device: run() then polls the wake descriptor alone, and the reply functions
        // give up at once.
        deviceFd = -1;
    }
}

bool GadgetServer::doPlug (std::string& error)
{
    if (gadget.isPlugged())
        return true;
    if (! gadget.plug (error))
        return false;
    const std::string node = gadget.deviceNode();
    // Non-blocking, so a read without a packet or a write to a busy endpoint returns EAGAIN and
    // the thread can still answer commands.
    deviceFd = node.empty() ? -1 : ::open (node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (deviceFd < 0)
    {
        error = "cannot open the HID function device " + (node.empty() ? std::string ("(not found)") : node) + ": "
                + std::strerror (errno);
        // The bind succeeded but nothing could serve the device, so it is taken back. The caller
        // gets the open error, not one from this cleanup.
        std::string ignored;
        gadget.unplug (ignored);
        return false;
    }
    pluggedFlag = true;
    notify (Event::plugged, node);
    return true;
}

bool GadgetServer::doUnplug (std::string& error)
{
    // The function device goes away when the gadget is unbound: close it first.
    closeDevice();
    if (! gadget.isPlugged())
        return true;
    const bool ok = gadget.unplug (error);
    // Copied from the gadget instead of set to false: after a failed unbind the gadget is still
    // bound.
    pluggedFlag = gadget.isPlugged();
    if (ok)
        notify (Event::unplugged, {});
    return ok;
}

// Returns false only after a stop, which ends run(). The lock is dropped while a command does its
// work, so other threads can queue more; the same while loop picks those up.
bool GadgetServer::runCommands()
{
    std::unique_lock<std::mutex> l (commandLock);
    while (! commands.empty())
    {
        Command* command = commands.front();
        commands.pop_front();
        // Done for every kind of command, even a plug that finds the gadget already bound.
        cancelComeBacks();
        if (command->kind == CommandKind::stop)
        {
            l.unlock();
            std::string ignored;
            doUnplug (ignored);
            l.lock();
            // Commands still queued are answered as failed, so no caller waits for ever.
            for (Command* left : commands)
            {
                left->error = "the server has stopped";
                left->done = true;
            }
            commands.clear();
            commandDone.notify_all();
            return false;
        }
        l.unlock();
        std::string error;
        const bool ok = command->kind == CommandKind::plug ? doPlug (error) : doUnplug (error);
        l.lock();
        // The result goes in before done, all under the lock. Once the lock is released the caller
        // may return and its command is gone, so the pointer must not be used after that.
        command->ok = ok;
        command->error = error;
        command->done = true;
        commandDone.notify_all();
    }
    return true;
}

bool GadgetServer::waitWake (int timeoutMs)
{
    pollfd fd { wakeFd, POLLIN, 0 };
    const int n = ::poll (&fd, 1, timeoutMs);
    return n > 0;
}

// The three are cleared together because runDueTimers reads restart whenever goAwayAt is set.
void GadgetServer::cancelComeBacks()
{
    restart.reset();
    goAwayAt.reset();
    comeBackAt.reset();
}

// At most one of the two times is set: the return time is fixed only when the gadget has gone.
// With neither set, -1 lets poll wait without limit.
int GadgetServer::msUntilNextTimer() const
{
    if (goAwayAt)
        return msUntil (*goAwayAt);
    return comeBackAt ? msUntil (*comeBackAt) : -1;
}

void GadgetServer::runDueTimers()
{
    std::string error;
    if (goAwayAt && msUntil (*goAwayAt) == 0)
    {
        goAwayAt.reset();
        // The time away counts from the end of the unbind. With after 100 ms and away 500 ms, the
        // gadget leaves about 100 ms after the countdown starts and returns about 500 ms after it
        // has left.
        if (doUnplug (error))
            comeBackAt = std::chrono::steady_clock::now() + restart->away;
        else
        {
            notify (Event::error, error);
            restart.reset();
        }
    }

    // Tested after the departure in the same call, so a restart with a time away of zero returns
    // at once.
    if (comeBackAt && msUntil (*comeBackAt) == 0)
    {
        comeBackAt.reset();
        // Empties restart and keeps a copy, which tells a restart from a plain return after
        // requestUnplug. If the new number cannot be written, the error is reported and the device
        // still comes back, with its old number.
        const auto restarted = std::exchange (restart, std::nullopt);
        // The host reads bcdDevice when it enumerates the device: set it while unbound.
        if (restarted && ! gadget.setReleaseNumber (restarted->releaseNumber, error))
            notify (Event::error, error);
        if (! doPlug (error))
        {
            notify (Event::error, error);
            return;
        }
        if (! restarted)
        {
            if (onPlugged)
                onPlugged();
            return;
        }
        if (onRestarted)
            onRestarted();
        char release[8];
        std::snprintf (release, sizeof release, "0x%04x", restarted->releaseNumber);
        notify (Event::restarted, release);
    }
}

void GadgetServer::run()
{
    std::uint8_t discard[8];
    for (;;)
    {
        if (! runCommands())
            return;
        runDueTimers();

        pollfd fds[2] = { { wakeFd, POLLIN, 0 }, { deviceFd, POLLIN, 0 } };
        const int count = deviceFd >= 0 ? 2 : 1;
        // Worked out after the timers have run, so a return time they have just set is included.
        const int timeout = msUntilNextTimer();
        if (::poll (fds, static_cast<nfds_t> (count), timeout) < 0 && errno != EINTR)
        {
            notify (Event::error, std::string ("poll: ") + std::strerror (errno));
            return;
        }
        // Poll keeps reporting the descriptor until its counter is read. Callers queue before they
        // wake, so a command whose wake is drained here is found at the top of the next turn.
        if (fds[0].revents & POLLIN)
            while (::read (wakeFd, discard, sizeof discard) > 0)
            {
            }
        // Errors and hang-ups go the same way: the read fails, and servePacket reports it and
        // closes the device.
        if (count == 2 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
            servePacket();
    }
}

void GadgetServer::servePacket()
{
    std::uint8_t buffer[readBufferSize];
    const ssize_t n = ::read (deviceFd, buffer, sizeof buffer);
    if (n < 0)
    {
        if (errno != EAGAIN && errno != EINTR)
        {
            notify (Event::error, std::string ("reading the HID function device: ") + std::strerror (errno));
            // Do not spin on a device in error: wait for a command instead.
            closeDevice();
        }
        return;
    }
    if (n == 0)
        return;
    {
        std::lock_guard<std::mutex> l (statsLock);
        ++counters.packets;
    }

    // Cleared first, so that only requests made for this packet count.
    unplugRequest.reset();
    restartRequest.reset();
    const std::optional<InputReport> reply = handler (buffer, static_cast<std::size_t> (n));

    // An unplug wins over the reply and over a restart asked for in the same call. A negative
    // comeBackAfter leaves the gadget away until something plugs it in; zero brings it back on the
    // next turn.
    if (unplugRequest)
    {
        const auto comeBackAfter = *unplugRequest;
        unplugRequest.reset();
        cancelComeBacks(); // a restart still waiting to go: the unplug comes first
        std::string error;
        if (! doUnplug (error))
            notify (Event::error, error);
        else if (comeBackAfter.count() >= 0)
            comeBackAt = std::chrono::steady_clock::now() + comeBackAfter;
        return;
    }
    if (reply)
        sendReply (*reply);

    if (restartRequest)
    {
        // The countdown starts only after this wait, since an unbind before the host has collected
        // the reply would lose it. If a command ended the wait, the loop runs it next and it
        // cancels the restart set here.
        awaitReplyCollected();
        cancelComeBacks();
        restart = std::exchange (restartRequest, std::nullopt);
        goAwayAt = std::chrono::steady_clock::now() + restart->after;
    }
}

void GadgetServer::awaitReplyCollected()
{
    // The function device is writable again once the host has collected the report written last
    // (its IN transfer completed), or the gadget is gone. A command cuts the wait short: the loop
    // runs it next.
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds (replyWriteTimeoutMs);
    while (deviceFd >= 0)
    {
        pollfd fds[2] = { { deviceFd, POLLOUT, 0 }, { wakeFd, POLLIN, 0 } };
        const int left = msUntil (due);
        if (::poll (fds, 2, left) < 0 && errno != EINTR)
            return;
        if ((fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0 || (fds[1].revents & POLLIN) != 0 || left == 0)
            return;
    }
}

void GadgetServer::sendReply (const InputReport& reply)
{
    // No further packet is read during the delay, so replies keep the order of their packets.
    if (reply.delay.count() > 0)
    {
        // A late reply: wait, but let a command (an unplug, a stop) cut the wait short.
        const auto due = std::chrono::steady_clock::now() + reply.delay;
        while (msUntil (due) > 0)
        {
            if (waitWake (msUntil (due)))
            {
                {
                    // A wake may be left over from a command that has already run. Only a queued
                    // command ends the delay; otherwise the descriptor is drained and the wait
                    // goes on.
                    std::lock_guard<std::mutex> l (commandLock);
                    if (! commands.empty())
                        return; // the reply is abandoned; the loop runs the command
                }
                std::uint8_t discard[8];
                while (::read (wakeFd, discard, sizeof discard) > 0)
                {
                }
            }
        }
    }
    if (deviceFd < 0)
        return;

    const std::size_t length = std::min (reply.length, reply.bytes.size());
    // Starts after the delay, so a late reply still has the full 2000 ms to find the endpoint
    // free.
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds (replyWriteTimeoutMs);
    for (;;)
    {
        const ssize_t written = ::write (deviceFd, reply.bytes.data(), length);
        if (written == static_cast<ssize_t> (length))
        {
            std::lock_guard<std::mutex> l (statsLock);
            ++counters.replies;
            return;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
        {
            notify (Event::error, std::string ("writing the HID function device: ") + std::strerror (errno));
            return;
        }
        // The previous reply is still waiting for the host: wait until the endpoint is free.
        const int left = msUntil (due);
        // Running out of time counts as a dropped reply, not as an error.
        if (left == 0)
            break;
        pollfd fd { deviceFd, POLLOUT, 0 };
        ::poll (&fd, 1, left);
    }
    {
        std::lock_guard<std::mutex> l (statsLock);
        ++counters.droppedReplies;
    }
    notify (Event::replyDropped, {});
}

} // namespace zeq::emulator::gadget
