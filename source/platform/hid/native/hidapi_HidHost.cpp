// The native HID host over hidapi: enumeration, opening, Output reports with hid_write and input
// reports with a reading thread per armed device. The list is kept current by the platform's
// change monitor (on Linux the kernel's uevents); it is only re-enumerated when a node appears.
#include "hid/HidHost.h"
#include "hid/HidInputDispatcher.h"
#include "hid/native/HidChangeMonitor.h"

#include <hidapi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zeq::platform
{
namespace
{
/** hidapi's enumeration, opening and closing share process-wide state: one caller at a time.
    Reads and writes go through separate handles, each used by one thread, and need no lock. */
std::mutex& hidapiLock()
{
    static std::mutex lock;
    return lock;
}

std::atomic<HidDeviceId> lastDeviceId { 0 };

HidDeviceId newDeviceId()
{
    return ++lastDeviceId;
}

constexpr int readTimeoutMs = 100;      // how long a stopped reader may linger
constexpr int fallbackRescanMs = 500;   // only without a change monitor
constexpr std::size_t readBufferSize = 4096;

/** A handle opened for Output reports, closed when the last user lets go of it. */
struct Writer
{
    std::mutex lock;
    hid_device* handle = nullptr;
    std::vector<unsigned char> packet;

    ~Writer()
    {
        if (handle != nullptr)
        {
            const std::lock_guard<std::mutex> hold (hidapiLock());
            hid_close (handle);
        }
    }
};

/** The reading thread of an armed device; it owns its own handle. */
struct Reader
{
    std::thread thread;
    std::atomic<bool> stop { false };
    std::atomic<bool> ended { false };
};

struct DeviceRecord
{
    HidDeviceInfo info;
    std::string path;
    std::shared_ptr<Writer> writer;
    std::unique_ptr<Reader> reader;
};

class NativeHidHost final : public HidHost
{
public:
    NativeHidHost()
    {
        const std::lock_guard<std::mutex> hold (hidapiLock());
        hid_init();
    }

    ~NativeHidHost() override
    {
        releaseDeviceList();
    }

    void buildDeviceList() override
    {
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            if (listKept)
                return;
            listKept = true;
        }

        // Receiving first, then the scan: a device that arrives in between is seen either way.
        monitor = createHidChangeMonitor ([this] (bool added, const std::string& path) { onChange (added, path); });
        rescan();

        if (monitor == nullptr)
        {
            stopFallback = false;
            fallbackThread = std::thread ([this] { runFallback(); });
        }
    }

    void releaseDeviceList() override
    {
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            if (! listKept)
                return;
            listKept = false;
        }

        monitor.reset();
        if (fallbackThread.joinable())
        {
            {
                const std::lock_guard<std::mutex> hold (stateLock);
                stopFallback = true;
            }
            fallbackWake.notify_all();
            fallbackThread.join();
        }

        dispatcher.disarmAll();

        std::vector<DeviceRecord> gone;
        std::vector<std::unique_ptr<Reader>> readers;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            gone.swap (devices);
            for (auto& record : gone)
                retire (std::move (record.reader));
            readers.swap (retired);
            removedPaths.clear();
        }
        joinAll (readers);
    }

    HidDeviceInfo firstDevice() override
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        return devices.empty() ? HidDeviceInfo {} : devices.front().info;
    }

    HidDeviceInfo nextDevice (HidDeviceId previous) override
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (devices[i].info.id == previous)
                return i + 1 < devices.size() ? devices[i + 1].info : HidDeviceInfo {};
        return {};
    }

    bool isValidDevice (HidDeviceId device) override
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        return find (device) != nullptr;
    }

    bool armInput (HidDeviceId device, unsigned char* buffer, std::size_t bufferSize,
                   HidInputCallback callback, void* target, void* refcon,
                   std::mutex* bufferGuard) override
    {
        std::string path;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            auto* record = find (device);
            if (record == nullptr)
                return false;

            if (record->reader != nullptr && ! record->reader->ended)
            {
                dispatcher.arm (device, buffer, bufferSize, callback, target, refcon, bufferGuard);
                return true;
            }
            retire (std::move (record->reader));
            path = record->path;
        }
        reapEndedReaders();

        hid_device* handle = nullptr;
        {
            const std::lock_guard<std::mutex> hold (hidapiLock());
            handle = hid_open_path (path.c_str());
        }
        if (handle == nullptr)
            return false;

        const std::lock_guard<std::mutex> hold (stateLock);
        auto* record = find (device);
        if (record == nullptr || record->reader != nullptr)
        {
            // Gone meanwhile, or armed by a concurrent call: keep what is there.
            const std::lock_guard<std::mutex> holdHidapi (hidapiLock());
            hid_close (handle);
            if (record == nullptr)
                return false;
            dispatcher.arm (device, buffer, bufferSize, callback, target, refcon, bufferGuard);
            return true;
        }

        dispatcher.arm (device, buffer, bufferSize, callback, target, refcon, bufferGuard);
        record->reader = std::make_unique<Reader>();
        auto* reader = record->reader.get();
        reader->thread = std::thread ([this, reader, handle, device] { read (*reader, handle, device); });
        return true;
    }

    void disarmInput (HidDeviceId device) override
    {
        dispatcher.disarm (device);
        const std::lock_guard<std::mutex> hold (stateLock);
        if (auto* record = find (device))
            retire (std::move (record->reader));
    }

    int sendOutputReport (HidDeviceId device, unsigned char reportID, const unsigned char* data,
                          std::size_t length) override
    {
        if (data == nullptr || length == 0)
            return 1;

        std::shared_ptr<Writer> writer;
        std::string path;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            auto* record = find (device);
            if (record == nullptr)
                return 2;
            if (record->writer == nullptr)
                record->writer = std::make_shared<Writer>();
            writer = record->writer;
            path = record->path;
        }

        const std::lock_guard<std::mutex> hold (writer->lock);
        if (writer->handle == nullptr)
        {
            const std::lock_guard<std::mutex> holdHidapi (hidapiLock());
            writer->handle = hid_open_path (path.c_str());
        }
        if (writer->handle == nullptr)
            return 3;

        // hidapi takes the report ID as the first byte; with ID 0 the kernel sends only the data.
        writer->packet.resize (length + 1);
        writer->packet[0] = reportID;
        std::copy (data, data + length, writer->packet.begin() + 1);
        const int written = hid_write (writer->handle, writer->packet.data(), writer->packet.size());
        return written == static_cast<int> (writer->packet.size()) ? 0 : 4;
    }

private:
    DeviceRecord* find (HidDeviceId device)
    {
        if (device == 0)
            return nullptr;
        for (auto& record : devices)
            if (record.info.id == device)
                return &record;
        return nullptr;
    }

    /** Asks a reader to stop and keeps it until it can be joined. Caller holds stateLock. */
    void retire (std::unique_ptr<Reader> reader)
    {
        if (reader == nullptr)
            return;
        reader->stop = true;
        retired.push_back (std::move (reader));
    }

    void reapEndedReaders()
    {
        std::vector<std::unique_ptr<Reader>> done;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            auto split = std::stable_partition (retired.begin(), retired.end(),
                                                [] (const auto& r) { return ! r->ended; });
            std::move (split, retired.end(), std::back_inserter (done));
            retired.erase (split, retired.end());
        }
        joinAll (done);
    }

    static void joinAll (std::vector<std::unique_ptr<Reader>>& readers)
    {
        for (auto& reader : readers)
            if (reader->thread.joinable())
                reader->thread.join();
        readers.clear();
    }

    void read (Reader& reader, hid_device* handle, HidDeviceId device)
    {
        std::vector<unsigned char> report (readBufferSize);
        while (! reader.stop)
        {
            const int n = hid_read_timeout (handle, report.data(), report.size(), readTimeoutMs);
            if (n < 0)
                break; // the device has gone; the change monitor drops it from the list
            if (n > 0 && ! reader.stop)
                dispatcher.post (device, report.data(), static_cast<std::size_t> (n));
        }
        {
            const std::lock_guard<std::mutex> hold (hidapiLock());
            hid_close (handle);
        }
        reader.ended = true;
    }

    void onChange (bool added, const std::string& path)
    {
        if (added)
        {
            {
                const std::lock_guard<std::mutex> hold (stateLock);
                removedPaths.erase (path);
            }
            rescan();
            return;
        }

        std::vector<DeviceRecord> gone;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            // Until the node is added again, a scan that still sees it (the kernel announces the
            // removal before its entries vanish) must not bring it back.
            removedPaths.insert (path);
            takeRecords (gone, [&] (const DeviceRecord& r) { return r.path == path; });
        }
        reapEndedReaders();
    }

    /** Moves the records that match out of the list and stops their readers. Caller holds stateLock. */
    template <typename Predicate>
    void takeRecords (std::vector<DeviceRecord>& out, Predicate matches)
    {
        for (auto it = devices.begin(); it != devices.end();)
        {
            if (matches (*it))
            {
                retire (std::move (it->reader));
                out.push_back (std::move (*it));
                it = devices.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    /** Enumerates the system's HID devices: appends new nodes, drops vanished ones. */
    void rescan()
    {
        struct Found
        {
            std::string path;
            HidDeviceInfo info;
        };
        std::vector<Found> found;
        {
            const std::lock_guard<std::mutex> hold (hidapiLock());
            hid_device_info* all = hid_enumerate (0, 0);
            for (auto* entry = all; entry != nullptr; entry = entry->next)
            {
                if (entry->path == nullptr)
                    continue;
                const std::string path (entry->path);
                // One node may be listed once per top-level collection: keep its first entry.
                if (std::any_of (found.begin(), found.end(), [&] (const Found& f) { return f.path == path; }))
                    continue;
                HidDeviceInfo info;
                info.vendorID = entry->vendor_id;
                info.productID = entry->product_id;
                info.releaseNumber = entry->release_number;
                found.push_back ({ path, info });
            }
            hid_free_enumeration (all);
        }

        std::vector<DeviceRecord> gone;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            if (! listKept)
                return;

            takeRecords (gone, [&] (const DeviceRecord& r) {
                return std::none_of (found.begin(), found.end(), [&] (const Found& f) { return f.path == r.path; });
            });

            for (auto& f : found)
            {
                if (removedPaths.count (f.path) != 0)
                    continue;
                if (std::any_of (devices.begin(), devices.end(), [&] (const DeviceRecord& r) { return r.path == f.path; }))
                    continue;
                DeviceRecord record;
                record.info = f.info;
                record.info.id = newDeviceId();
                record.path = f.path;
                devices.push_back (std::move (record));
            }
        }
        reapEndedReaders();
    }

    void runFallback()
    {
        std::unique_lock<std::mutex> hold (stateLock);
        while (! stopFallback)
        {
            fallbackWake.wait_for (hold, std::chrono::milliseconds (fallbackRescanMs));
            if (stopFallback)
                break;
            hold.unlock();
            {
                const std::lock_guard<std::mutex> holdRemoved (stateLock);
                removedPaths.clear();
            }
            rescan();
            hold.lock();
        }
    }

    HidInputDispatcher dispatcher;
    std::mutex stateLock;
    bool listKept = false;
    std::vector<DeviceRecord> devices;
    std::vector<std::unique_ptr<Reader>> retired;
    std::set<std::string> removedPaths;
    std::unique_ptr<HidChangeMonitor> monitor;

    std::thread fallbackThread;
    std::condition_variable fallbackWake;
    bool stopFallback = false;
};
} // namespace

std::shared_ptr<HidHost> createNativeHidHost()
{
    return std::make_shared<NativeHidHost>();
}

} // namespace zeq::platform
