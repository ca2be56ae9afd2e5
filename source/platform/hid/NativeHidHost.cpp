// The native HID host: the platform's node list (hidapi on Linux, SetupAPI on Windows), kept
// current by the platform's change monitor (on Linux the kernel's uevents, on Windows the system's
// device-interface notifications): a new node is added from the event itself, a departed one
// dropped; the whole system is enumerated only when the list is built (and at a slow pace where
// no monitor exists). The host keeps that list and dispatches: input reports of an armed device
// come from its reader (HidInputReader, a thread per armed device) through the input dispatcher
// to the message thread, Output reports go out through the node's writer (HidOutputWriter).
//
// Arming returns at once: the reader opens the device on its own thread. An Output report waits
// for that open to have been tried, so no reply can arrive before anyone listens. Disarming
// returns at once as well: the reader ends in the background and is joined later.
//
// Each listed node carries whether this process may open it, kept current by the access tracker
// (HidAccessTracker: pending within its grace, then denied; in use while another program holds
// it; only the watched devices are ever opened), which the host's timer and the monitor's
// change events ask to look again. Every change of access is a change of the list for the
// listener.
#include "hid/HidHost.h"
#include "hid/HidAccessTracker.h"
#include "hid/HidChangeMonitor.h"
#include "hid/HidInputDispatcher.h"
#include "hid/HidInputReader.h"
#include "hid/HidNodeList.h"
#include "hid/HidOutputWriter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zeq::platform
{
std::mutex& hidSystemLock()
{
    static std::mutex lock;
    return lock;
}

namespace
{
std::atomic<HidDeviceId> lastDeviceId { 0 };

HidDeviceId newDeviceId()
{
    return ++lastDeviceId;
}

using Clock = std::chrono::steady_clock;

constexpr auto fallbackRescanPeriod = std::chrono::milliseconds (500); // only without a change monitor

struct DeviceRecord
{
    HidDeviceInfo info;
    std::string path;
    HidTrackedAccess tracked; // when it was listed, and this program's hold on it
    std::shared_ptr<HidOutputWriter> writer;
    std::shared_ptr<HidInputReader> reader;
};

class NativeHidHost final : public HidHost
{
public:
    NativeHidHost() = default;

    ~NativeHidHost() override { releaseDeviceList(); }

    void buildDeviceList() override
    {
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            if (listKept)
                return;
            listKept = true;
        }

        // Receiving first, then the scan: a device that arrives in between is seen either way.
        monitor = createHidChangeMonitor ([this] (const HidChange& change) { onChange (change); });
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            monitored = monitor != nullptr;
            stopTimer = false;
        }
        rescan();
        timerThread = std::thread ([this] { runTimer(); });
    }

    void releaseDeviceList() override
    {
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            if (! listKept)
                return;
            listKept = false;
        }

        if (timerThread.joinable())
        {
            {
                const std::lock_guard<std::mutex> hold (stateLock);
                stopTimer = true;
            }
            timerWake.notify_all();
            timerThread.join();
        }
        monitor.reset();

        dispatcher.disarmAll();

        std::vector<DeviceRecord> gone;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            gone.swap (devices);
            for (auto& record : gone)
                retiredReaders.retire (std::move (record.reader));
            removedPaths.clear();
        }
        retiredReaders.joinAll();
    }

    void watchAccessOf (std::int32_t vendorID, std::int32_t productID) override
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        access.watch (vendorID, productID);
    }

    void watchAccessOnlyAtPort (const std::string& port) override
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        access.watchOnlyAtPort (port);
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

    bool armInput (HidDeviceId device, unsigned char* buffer, std::size_t bufferSize, HidInputCallback callback,
                   void* target, void* refcon, std::mutex* bufferGuard) override
    {
        bool refused = false;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            auto* record = find (device);
            if (record == nullptr)
                return false;
            refused = ! access.holdForThisProgram (record->info, record->tracked);
        }
        if (refused)
        {
            timerWake.notify_all();
            notifyListChanged();
            return false;
        }
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            auto* record = find (device);
            if (record == nullptr)
                return false;

            dispatcher.arm (device, buffer, bufferSize, callback, target, refcon, bufferGuard);
            if (record->reader != nullptr && ! record->reader->hasEnded())
                return true; // already reading: only the destination changed

            retiredReaders.retire (std::move (record->reader));
            if (record->writer == nullptr)
                record->writer = std::make_shared<HidOutputWriter> (record->path);

            // The reader opens the write handle once it has opened the node for reading.
            record->reader = HidInputReader::start (
                record->path, [writer = record->writer] { writer->open(); },
                [this, device] (const unsigned char* report, std::size_t length) {
                    dispatcher.post (device, report, length);
                });
        }
        retiredReaders.reapEnded();
        return true;
    }

    void disarmInput (HidDeviceId device) override
    {
        dispatcher.disarm (device);
        const std::lock_guard<std::mutex> hold (stateLock);
        if (auto* record = find (device))
        {
            retiredReaders.retire (std::move (record->reader));
            HidAccessTracker::letGo (record->tracked); // another program may take it now
        }
    }

    int sendOutputReport (HidDeviceId device, unsigned char reportID, const unsigned char* data,
                          std::size_t length) override
    {
        if (data == nullptr || length == 0)
            return 1;

        std::shared_ptr<HidOutputWriter> writer;
        std::shared_ptr<HidInputReader> reader;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            auto* record = find (device);
            if (record == nullptr)
                return 2;
            if (! access.maySendTo (record->info, record->tracked))
                return 6; // not held by this program: another may be updating it
            if (record->writer == nullptr)
                record->writer = std::make_shared<HidOutputWriter> (record->path);
            writer = record->writer;
            reader = record->reader;
        }

        // The reply must find the device opened for reading.
        if (reader != nullptr)
            reader->waitForOpen();

        switch (writer->send (reportID, data, length))
        {
            case HidOutputWriter::Result::sent: return 0;
            case HidOutputWriter::Result::notOpened: return 3;
            case HidOutputWriter::Result::notTaken: return 4;
        }
        return 4;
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

    void onChange (const HidChange& change)
    {
        if (change.kind == HidChange::Kind::changed)
        {
            if (recheckAccessOf (change.path))
                notifyListChanged();
            return;
        }

        if (change.kind == HidChange::Kind::added)
        {
            bool listed = false;
            {
                const std::lock_guard<std::mutex> hold (stateLock);
                removedPaths.erase (change.path);
                listed = hasPath (change.path);
            }
            if (listed)
            {
                // Already listed by a scan that came before the system had finished with the
                // node: it may have the access now.
                if (recheckAccessOf (change.path))
                    notifyListChanged();
                return;
            }

            if (! change.identified)
            {
                rescan();
                return;
            }

            HidDeviceInfo info;
            info.vendorID = change.vendorID;
            info.productID = change.productID;
            info.releaseNumber = change.releaseNumber;
            info.port = change.port;
            info.serial = change.serial;
            {
                const std::lock_guard<std::mutex> hold (stateLock);
                if (listKept && ! hasPath (change.path))
                    append (change.path, info);
            }
            notifyListChanged();
            return;
        }

        // The reports the device sent before it left (a device that restarts right after its
        // last reply) are handed on before its removal is told: its reader reads them and then
        // ends by itself, as the node tells it the device has gone, within a moment.
        std::vector<std::shared_ptr<HidInputReader>> leaving;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            for (const auto& record : devices)
                if (record.path == change.path && record.reader != nullptr)
                    leaving.push_back (record.reader);
        }
        for (const auto& reader : leaving)
            reader->waitToEnd (HidInputReader::leavingReadLimit);

        std::vector<DeviceRecord> gone;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            // Until the node is added again, a scan that still sees it (the kernel announces the
            // removal before its entries vanish) must not bring it back.
            removedPaths.insert (change.path);
            takeRecords (gone, [&] (const DeviceRecord& r) { return r.path == change.path; });
        }
        retiredReaders.reapEnded();
        notifyListChanged();
    }

    bool hasPath (const std::string& path) const
    {
        return std::any_of (devices.begin(), devices.end(), [&] (const DeviceRecord& r) { return r.path == path; });
    }

    /** Appends a new record with a new id and its access as of now. Caller holds stateLock. */
    void append (const std::string& path, HidDeviceInfo info)
    {
        DeviceRecord record;
        record.info = info;
        record.info.id = newDeviceId();
        record.info.path = path;
        record.path = path;
        // Only the device being updated is asked for its serial where that means opening it.
        if (record.info.serial.empty() && access.isProbed (record.info))
            record.info.serial = readHidNodeSerial (path);
        access.track (record.info, record.tracked, Clock::now());
        if (record.info.access != HidAccess::granted)
            timerWake.notify_all();
        devices.push_back (std::move (record));
    }

    /** Checks the access of the node at path again, if listed and not yet granted; true when it
        changed. */
    bool recheckAccessOf (const std::string& path)
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        for (auto& record : devices)
            if (record.path == path && record.info.access != HidAccess::granted)
                return access.check (record.info, record.tracked, Clock::now());
        return false;
    }

    /** Checks again every pending record, and the denied and in-use ones too when includeDenied;
        true when any changed. Caller holds stateLock. */
    bool recheckAccess (Clock::time_point now, bool includeDenied)
    {
        bool changed = false;
        for (auto& record : devices)
            if (HidAccessTracker::isCheckedAgain (record.info.access, includeDenied))
                changed = access.check (record.info, record.tracked, now) || changed;
        return changed;
    }

    bool anyWithAccess (HidAccess wanted) const
    {
        return std::any_of (devices.begin(), devices.end(),
                            [&] (const DeviceRecord& r) { return r.info.access == wanted; });
    }

    /** Moves the records that match out of the list and stops their readers. Caller holds stateLock. */
    template <typename Predicate>
    void takeRecords (std::vector<DeviceRecord>& out, Predicate matches)
    {
        for (auto it = devices.begin(); it != devices.end();)
        {
            if (matches (*it))
            {
                retiredReaders.retire (std::move (it->reader));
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
        std::vector<HidNode> found;
        {
            const std::lock_guard<std::mutex> hold (hidSystemLock());
            found = listHidNodes();
        }

        std::vector<DeviceRecord> gone;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            if (! listKept)
                return;

            takeRecords (gone, [&] (const DeviceRecord& r) {
                return std::none_of (found.begin(), found.end(), [&] (const HidNode& n) { return n.path == r.path; });
            });

            for (auto& n : found)
                if (removedPaths.count (n.path) == 0 && ! hasPath (n.path))
                {
                    HidDeviceInfo info { 0, n.vendorID, n.productID, n.releaseNumber };
                    info.port = n.port;
                    info.serial = n.serial;
                    append (n.path, info);
                }
        }
        retiredReaders.reapEnded();
        notifyListChanged();
    }

    /** The host's timer: the slow re-enumeration where no change monitor exists, and the access
        checks of nodes not yet granted. Sleeps without a time-out while it has nothing to do. */
    void runTimer()
    {
        std::unique_lock<std::mutex> hold (stateLock);
        auto nextRescan = Clock::now() + fallbackRescanPeriod;
        access.startSchedule (Clock::now());

        while (! stopTimer)
        {
            auto deadline = Clock::time_point::max();
            if (! monitored)
                deadline = nextRescan;
            const bool anyPending = anyWithAccess (HidAccess::pending);
            const bool anyDeniedOrInUse = anyWithAccess (HidAccess::denied) || anyWithAccess (HidAccess::inUse);
            deadline = std::min (deadline, access.nextCheck (anyPending, anyDeniedOrInUse, Clock::now()));

            if (deadline == Clock::time_point::max())
                timerWake.wait (hold);
            else
                timerWake.wait_until (hold, deadline);
            if (stopTimer)
                break;

            const auto now = Clock::now();
            const bool accessChanged = recheckAccess (now, access.takeDeniedCheck (now));

            if (! monitored && now >= nextRescan)
            {
                nextRescan = now + fallbackRescanPeriod;
                removedPaths.clear();
                hold.unlock();
                rescan(); // tells the listener itself
                hold.lock();
            }
            else if (accessChanged)
            {
                hold.unlock();
                notifyListChanged();
                hold.lock();
            }
        }
    }

    HidInputDispatcher dispatcher;
    std::mutex stateLock;
    bool listKept = false;
    std::vector<DeviceRecord> devices;
    HidRetiredReaders retiredReaders;
    std::set<std::string> removedPaths;
    std::unique_ptr<HidChangeMonitor> monitor;
    HidAccessTracker access; // guarded by stateLock

    bool monitored = false; // a change monitor keeps the list (else the timer rescans)
    std::thread timerThread;
    std::condition_variable timerWake;
    bool stopTimer = false;
};
} // namespace

std::shared_ptr<HidHost> createNativeHidHost()
{
    return std::make_shared<NativeHidHost>();
}

} // namespace zeq::platform
