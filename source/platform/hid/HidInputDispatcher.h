// Delivery of input reports to the message thread, shared by the HID hosts.
#pragma once

#include "hid/HidHost.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace zeq::platform
{

/** Keeps the armed devices of a host and hands their input reports to the message thread.

    A host's reading threads call post(); the reports wait in a fixed ring (no allocation per
    report) and are delivered in arrival order on the message thread: for each one the armed
    buffer is written (under the owner's guard, when given) and then the callback runs, without any
    lock held. arm/disarm/post are thread-safe. Once disarm has returned, no delivery for the device
    starts. Destroy on the message thread or after the message loop has stopped. */
class HidInputDispatcher : private juce::AsyncUpdater
{
public:
    /** Reports held at most while they wait for the message thread; more are dropped (a device
        that answers each request once never comes near it). */
    static constexpr std::size_t queueCapacity = 256;
    /** Bytes of a report that are kept; its full length is still passed to the callback. */
    static constexpr std::size_t maxStoredReport = 64;

    HidInputDispatcher() = default;
    ~HidInputDispatcher() override;

    /** Arms or re-arms device (see HidHost::armInput). */
    void arm (HidDeviceId device, unsigned char* buffer, std::size_t bufferSize, HidInputCallback callback,
              void* target, void* refcon, std::mutex* bufferGuard);

    /** Disarms device and drops its waiting reports. */
    void disarm (HidDeviceId device);

    /** Disarms every device. */
    void disarmAll();

    bool isArmed (HidDeviceId device) const;

    /** Queues one report of device for the message thread; ignored when the device is not armed. */
    void post (HidDeviceId device, const unsigned char* data, std::size_t length);

    /** Reports dropped because the ring was full (for diagnostics). */
    std::size_t droppedReports() const;

private:
    struct Registration
    {
        unsigned char* buffer = nullptr;
        std::size_t bufferSize = 0;
        HidInputCallback callback = nullptr;
        void* target = nullptr;
        void* refcon = nullptr;
        std::mutex* guard = nullptr;
        std::uint64_t generation = 0;
    };

    struct Entry
    {
        HidDeviceId device = 0;
        std::uint64_t generation = 0;
        std::size_t length = 0;
        std::array<unsigned char, maxStoredReport> bytes {};
    };

    void handleAsyncUpdate() override;

    mutable std::mutex lock;
    std::unordered_map<HidDeviceId, Registration> armed;
    std::array<Entry, queueCapacity> ring {};
    std::size_t head = 0, count = 0, dropped = 0;
    std::uint64_t nextGeneration = 1;
};

} // namespace zeq::platform
