// The emulated ZEQ-470: the firmware-update protocol seen from the device's side.
//
// One protocol engine for every transport. A transport (the in-process simulated HID host, or a
// USB gadget program reading /dev/hidg0) hands each Output report it receives to
// handleOutputReport and sends the input report it returns. The model parses every packet itself,
// answers it, records it, reassembles each accepted section and checks it against the length and
// CRC-16/XMODEM that the start packet announced. A fault plan (FaultPlan.h) makes it decline
// sections, answer with a wrong code, stay silent, answer late, stay busy, or unplug itself and
// come back. A restart plan makes it restart after a finished update, as real firmware does: it
// goes away and comes back with the update's version as its release number. What it received and
// checked is kept in its records (ModelReport.h), which it also hands out as JSON
// (ModelReportJson.h).
//
// No toolkit here: the model depends only on the standard library (and nlohmann_json inside).
#pragma once

#include "DeviceProtocol.h"
#include "FaultPlan.h"
#include "ModelReport.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zeq::emulator
{

/** One reply of the device: code in byte 0, progress percentage in byte 1, the rest zero. */
struct InputReport
{
    std::array<std::uint8_t, protocol::inputReportSize> bytes {};
    std::size_t length = protocol::inputReportSize;
    /** The transport sends the reply this much later (0: at once). Set by a late-reply fault. */
    std::chrono::milliseconds delay { 0 };
};

/** How the device restarts after a finished update, as real firmware does once it has taken
    an update: some time after its "finished" reply to a session it took whole
    (SessionReport::accepted) it goes away (leaves the bus), stays away a while, and comes back on
    the same port with the same serial number, its release number now the update's version. After
    a failed update it stays. The default plan never restarts. */
struct RestartPlan
{
    bool enabled = false;
    /** From the moment the "finished" reply reached the host to the device going away. 0 and
        anything below the updater's pause between finish requests are fine: the reply has been
        delivered by then. */
    std::chrono::milliseconds after { 0 };
    /** How long the device stays away before it comes back. */
    std::chrono::milliseconds away { 500 };
    /** Comes back with its old release number (firmware that did not take the update). */
    bool keepsOldRelease = false;
};

/** The release number (bcdDevice) of firmware version d2 d1 d0 (each 0..9) as the update's start
    packet gives it: one BCD digit each, so version 123 (1.23) is release 0x0123. */
std::uint16_t releaseNumberOfVersion (const std::array<std::uint8_t, 3>& versionDigits);

/** Implemented by a transport that can unplug the device (the simulated host, the gadget). */
class DeviceTransport
{
public:
    virtual ~DeviceTransport() = default;

    /** Called from inside handleOutputReport, without the model's lock held. The transport unplugs
        the device once handleOutputReport has returned and, unless comeBackAfter is negative,
        plugs it in again that much later and then calls DeviceModel::onPlugged. Must not wait for
        the thread that called handleOutputReport. */
    virtual void requestUnplug (std::chrono::milliseconds comeBackAfter) = 0;

    /** Called from inside handleOutputReport, without the model's lock held, when the model has
        made its "finished" reply and its restart plan says to restart. The transport sends that
        reply as usual and, once the host has it, waits `after`, takes the device away, waits
        `away` and brings it back as a new appearance on the same port with the same serial
        number, reporting releaseNumber, and then calls DeviceModel::onPlugged. Must not wait for
        the thread that called handleOutputReport. A transport that cannot take the device away
        leaves this as it is: nothing happens, and the model keeps waiting for its come-back. */
    virtual void requestRestart (std::chrono::milliseconds /*after*/, std::chrono::milliseconds /*away*/,
                                 std::uint16_t /*releaseNumber*/)
    {
    }
};

/** The emulated device. All members are thread-safe; a transport calls handleOutputReport from
    one thread at a time (the order of packets is the order of calls). */
class DeviceModel
{
public:
    explicit DeviceModel (std::uint16_t releaseNumber = 0x0100, FaultPlan plan = {}, RestartPlan restart = {});
    ~DeviceModel();

    /** The release number (bcdDevice) the transport reports, e.g. 0x0123: the one it was made
        with, or the one it came back with from its last restart. */
    std::uint16_t releaseNumber() const;

    /** Replaces the fault plan (faults that already fired are forgotten). */
    void setFaultPlan (FaultPlan plan);

    /** Replaces the restart plan; it applies from the next "finished" reply on (a restart already
        asked of the transport goes on). */
    void setRestartPlan (RestartPlan plan);

    /** The transport that unplugs on request, or nullptr. Not owned; must outlive its use. */
    void setTransport (DeviceTransport* transport);

    /** Takes one Output report (the packet without any report-ID byte; a correct updater sends
        1024 bytes) and returns the device's reply, or nothing when the device stays silent. */
    std::optional<InputReport> handleOutputReport (const std::uint8_t* data, std::size_t length);

    /** Tells the model it has been (re)attached: a device that was unplugged starts over and waits
        for a start packet. Records are kept. A restart asked of the transport completes here: the
        model takes the release number it came back with and records the restart. */
    void onPlugged();

    /** A copy of everything received and checked so far. */
    ModelReport report() const;

    /** The report as JSON text (section data is summarised, not included): modelReportJson of
        report(). */
    std::string reportJson() const;

    /** Writes reportJson and a newline to path. False when the file cannot be written. */
    bool writeReportJson (const std::string& path) const;

    /** Forgets every packet and session (the fault plan and its fired faults stay). */
    void clearRecords();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    DeviceModel (const DeviceModel&) = delete;
    DeviceModel& operator= (const DeviceModel&) = delete;
};

} // namespace zeq::emulator
