// Serves a USB HID gadget's function device (/dev/hidgN): every Output report the host sends is
// handed to a handler (normally the shared DeviceModel), and the handler's reply goes back to the
// host as an Input report. Plugging and unplugging go through the server, so the function device is
// always closed before the gadget is unbound and reopened after it is bound again. The server also
// restarts the device when the handler asks (DeviceTransport::requestRestart): once the host has
// collected the reply it unbinds, writes the new release number and binds to the same controller,
// so the host sees the device leave and come back on the same port.
#pragma once

#include "DeviceModel.h"
#include "UsbGadget.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zeq::emulator::gadget
{

/** Runs one gadget on a thread of its own.

    Lifetime: construct with a created UsbGadget (which must outlive the server), start(), then
    plug()/unplug() as wanted, and stop() (or destroy) before the gadget is removed. The handler
    and the listeners run on the server's thread, one call at a time; they must not call plug(),
    unplug() or stop() (the handler may call requestUnplug and requestRestart). */
class GadgetServer : public DeviceTransport
{
public:
    /** Takes one Output report (the bytes as they arrived, normally 1024) and returns the reply to
        send, or nothing to stay silent. A reply's delay is waited before it is sent. */
    using Handler = std::function<std::optional<InputReport> (const std::uint8_t* data, std::size_t length)>;

    enum class Event
    {
        plugged,      ///< the gadget was bound to the controller (the host will enumerate it)
        unplugged,    ///< the gadget was unbound
        replyDropped, ///< the host did not collect an earlier reply in time; this one was lost
        restarted,    ///< back from a restart; detail is the new release number, e.g. "0x0123"
        error         ///< an I/O or configfs error; detail says which
    };
    using EventListener = std::function<void (Event event, const std::string& detail)>;

    struct Stats
    {
        std::size_t packets = 0; ///< Output reports received
        std::size_t replies = 0; ///< Input reports sent
        std::size_t droppedReplies = 0;
        std::size_t errors = 0;
    };

    /** onPlugged runs on the server's thread after every re-plug that the handler asked for with
        requestUnplug, onRestarted after the re-plug of every restart it asked for with
        requestRestart, before Event::restarted (a DeviceModel wants onPlugged then). */
    GadgetServer (UsbGadget& gadget, Handler handler, std::function<void()> onPlugged = {},
                  std::function<void()> onRestarted = {});

    /** Stops the server (see stop). */
    ~GadgetServer() override;

    /** Starts the thread; the gadget stays unplugged until plug(). Call once. */
    void start();

    /** Unplugs the gadget and ends the thread; waits for it. Harmless when not started or twice. */
    void stop();

    /** Binds the gadget (the host sees a device arrive) and returns once that is done (the host's
        enumeration follows in the background). Any thread except the server's. */
    bool plug (std::string* error = nullptr);

    /** Unbinds the gadget (the host sees it leave) and returns once that is done. A pending
        come-back from requestUnplug, and a pending restart, are cancelled (so are they by plug).
        Any thread except the server's. */
    bool unplug (std::string* error = nullptr);

    /** DeviceTransport: called from the handler on the server's thread. Once the handler has
        returned (its reply is discarded), the gadget is unplugged and, unless comeBackAfter is
        negative, plugged in again that much later, followed by onPlugged. */
    void requestUnplug (std::chrono::milliseconds comeBackAfter) override;

    /** DeviceTransport: called from the handler on the server's thread. The handler's reply is
        sent; once the host has collected it (or after the time a reply may wait for the host),
        the gadget is unbound `after` later, its bcdDevice set to releaseNumber, and it is bound
        again to the same controller `away` after that, followed by onRestarted and
        Event::restarted. */
    void requestRestart (std::chrono::milliseconds after, std::chrono::milliseconds away,
                         std::uint16_t releaseNumber) override;

    /** Replaces the event listener. Call before start(). */
    void setEventListener (EventListener listener);

    /** Counters so far. Any thread. */
    Stats stats() const;

    /** True while the gadget is bound. Any thread. */
    bool isPlugged() const { return pluggedFlag.load(); }

private:
    enum class CommandKind
    {
        plug,
        unplug,
        stop
    };
    struct Command
    {
        CommandKind kind;
        bool done = false;
        bool ok = false;
        std::string error;
    };

    bool submit (CommandKind kind, std::string* error);
    void run();
    bool runCommands();
    bool doPlug (std::string& error);
    bool doUnplug (std::string& error);
    void cancelComeBacks();
    void runDueTimers();
    int msUntilNextTimer() const;
    void servePacket();
    void sendReply (const InputReport& reply);
    void awaitReplyCollected();
    bool waitWake (int timeoutMs);
    void wake();
    void notify (Event event, const std::string& detail);
    void closeDevice();

    UsbGadget& gadget;
    Handler handler;
    std::function<void()> onPlugged, onRestarted;
    EventListener listener;

    std::thread thread;
    int wakeFd = -1;
    int deviceFd = -1;
    std::atomic<bool> pluggedFlag { false };

    std::mutex commandLock;
    std::condition_variable commandDone;
    std::deque<Command*> commands;

    // Server thread only.
    struct Restart
    {
        std::chrono::milliseconds after { 0 }, away { 0 };
        std::uint16_t releaseNumber = 0;
    };
    std::optional<std::chrono::milliseconds> unplugRequest;
    std::optional<Restart> restartRequest; // asked by the handler, its reply not yet sent
    std::optional<Restart> restart;        // under way: going away at goAwayAt, back at comeBackAt
    std::optional<std::chrono::steady_clock::time_point> goAwayAt, comeBackAt;

    mutable std::mutex statsLock;
    Stats counters;

    GadgetServer (const GadgetServer&) = delete;
    GadgetServer& operator= (const GadgetServer&) = delete;
};

} // namespace zeq::emulator::gadget
