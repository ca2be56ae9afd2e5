/*
 * Carries input reports from the threads that read them to the message thread. post copies a
 * report into a fixed ring and triggers an async update; handleAsyncUpdate then empties the ring
 * in arrival order, writing each owner's buffer and calling its callback. Arming stamps the
 * registration with a generation number and each queued report carries a copy, so reports queued
 * under an earlier arming no longer match and are discarded. One lock covers the ring and the
 * registrations, and it is not held while a callback runs.
 */
#include "hid/HidInputDispatcher.h"

#include <algorithm>
#include <cstring>

namespace zeq::platform
{

HidInputDispatcher::~HidInputDispatcher()
{
    cancelPendingUpdate();
}

void HidInputDispatcher::arm (HidDeviceId device, unsigned char* buffer, std::size_t bufferSize,
                              HidInputCallback callback, void* target, void* refcon, std::mutex* bufferGuard)
{
    const std::lock_guard<std::mutex> hold (lock);
    // Re-arming takes a new generation too, so reports queued for the earlier buffer and callback
    // never reach the new ones.
    armed[device] = Registration { buffer, bufferSize, callback, target, refcon, bufferGuard, nextGeneration++ };
}

void HidInputDispatcher::disarm (HidDeviceId device)
{
    // Waiting reports are dropped by their generation no longer matching.
    const std::lock_guard<std::mutex> hold (lock);
    armed.erase (device);
}

void HidInputDispatcher::disarmAll()
{
    const std::lock_guard<std::mutex> hold (lock);
    armed.clear();
    count = 0;
}

bool HidInputDispatcher::isArmed (HidDeviceId device) const
{
    const std::lock_guard<std::mutex> hold (lock);
    return armed.count (device) != 0;
}

std::size_t HidInputDispatcher::droppedReports() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return dropped;
}

void HidInputDispatcher::post (HidDeviceId device, const unsigned char* data, std::size_t length)
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        const auto found = armed.find (device);
        if (found == armed.end())
            return;

        if (count == queueCapacity)
        {
            ++dropped;
            return;
        }

        // The slot after the newest waiting report: with head 254 and count 3 it is 257 % 256 = 1.
        auto& entry = ring[(head + count) % queueCapacity];
        entry.device = device;
        entry.generation = found->second.generation;
        // The full length is kept even when the bytes are cut: a 100-byte report stores 64 bytes,
        // and the callback is still told 100.
        entry.length = length;
        std::memcpy (entry.bytes.data(), data, std::min (length, maxStoredReport));
        ++count;
    }
    triggerAsyncUpdate();
}

void HidInputDispatcher::handleAsyncUpdate()
{
    // Several posts may be merged into one update, so the ring is drained until it is empty.
    for (;;)
    {
        Entry entry;
        Registration target;
        {
            const std::lock_guard<std::mutex> hold (lock);
            if (count == 0)
                return;
            entry = ring[head];
            head = (head + 1) % queueCapacity;
            --count;

            const auto found = armed.find (entry.device);
            if (found == armed.end() || found->second.generation != entry.generation)
                continue;
            target = found->second;
        }

        // The owner's guard first, then our lock (the order arm/disarm callers use too); check again
        // that the registration still stands before writing the owner's buffer.
        std::unique_lock<std::mutex> guard;
        if (target.guard != nullptr)
            guard = std::unique_lock<std::mutex> (*target.guard);
        {
            const std::lock_guard<std::mutex> hold (lock);
            const auto found = armed.find (entry.device);
            if (found == armed.end() || found->second.generation != entry.generation)
                continue;
            std::memcpy (target.buffer, entry.bytes.data(),
                         std::min ({ entry.length, target.bufferSize, maxStoredReport }));
        }
        if (guard.owns_lock())
            guard.unlock();

        target.callback (target.target, 0, target.refcon, entry.device, static_cast<unsigned int> (entry.length));
    }
}

} // namespace zeq::platform
