// Runs the transfer against the emulated device, with the updater's controller played by a
// single-threaded stand-in on a virtual clock.
//
// The stand-in does what the controller does around an exchange: a packet goes to the device
// only while it is plugged in; a device that unplugs or comes back during a wait ends that wait
// at once with a cleared reply (code 0); a reply later than the time-out is a time-out (the
// stale reply is dropped here; with the real controller it can only meet the finish request,
// which then fails as well, so the outcome is the same). Time passes only on the virtual clock:
// waits, replies that come late and pauses add to it, so tests with 10 s time-outs run at once.
#pragma once

#include "DeviceModel.h"
#include "transfer/FirmwareTransfer.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

namespace zeq::transfer::testing
{

class DeviceModelLink : public TransferLink, public emulator::DeviceTransport
{
public:
    using ms = std::chrono::milliseconds;

    /** model and image must outlive the link; the link becomes the model's transport. */
    DeviceModelLink (emulator::DeviceModel& m, const std::vector<std::uint8_t>& updateImage)
        : model (m),
          image (updateImage)
    {
        model.setTransport (this);
    }
    ~DeviceModelLink() override { model.setTransport (nullptr); }

    ms clock { 0 }; ///< virtual time since the transfer began
    int exchanges = 0;
    std::vector<double> progress;

    // --- TransferLink ---
    void setProgress (double value) override { progress.push_back (value); }
    void pause (int ms_) override { clock += ms (ms_); }

    FileRead readUpdateFile (std::uint64_t offset, std::uint32_t length, std::uint8_t* dst) override
    {
        return readBytesRange (image, offset, length, dst);
    }

    Reply exchange (const std::uint8_t* packet, int timeoutMs) override
    {
        ++exchanges;
        const ms timeout (timeoutMs);

        if (! plugged)
        {
            // The packet goes nowhere. The wait ends when the device is found again, or times out.
            if (returnAt && *returnAt <= clock + timeout)
            {
                clock = std::max (clock, *returnAt);
                plugBackIn();
                return { true, 0, 0 };
            }
            clock += timeout;
            return {};
        }

        const auto reply = model.handleOutputReport (packet, packetSize);
        if (unplugRequested)
        {
            // Removal clears the reply buffer and wakes the wait.
            unplugRequested = false;
            plugged = false;
            returnAt.reset();
            if (comeBackAfter.count() >= 0)
                returnAt = clock + comeBackAfter;
            return { true, 0, 0 };
        }
        if (! reply || reply->delay >= timeout)
        {
            clock += timeout;
            return {};
        }
        clock += reply->delay;
        return { true, reply->bytes[0], reply->bytes[1] };
    }

    // --- emulator::DeviceTransport ---
    void requestUnplug (ms after) override
    {
        unplugRequested = true;
        comeBackAfter = after;
    }

private:
    emulator::DeviceModel& model;
    const std::vector<std::uint8_t>& image;
    bool plugged = true, unplugRequested = false;
    ms comeBackAfter { -1 };
    std::optional<ms> returnAt;

    void plugBackIn()
    {
        plugged = true;
        returnAt.reset();
        model.onPlugged();
    }
};

} // namespace zeq::transfer::testing
