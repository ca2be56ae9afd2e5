// The native HID host: the platform's node list (hidapi on Linux, SetupAPI on Windows), Output
// reports through a report sink. Input reports come through a HidReportSource per armed device,
// read on a thread of its own. The list is kept current by the platform's change monitor (on Linux
// the kernel's uevents, on Windows the system's device-interface notifications): a new node is
// added from the event itself, a departed one dropped; the whole system is enumerated only when
// the list is built (and at a slow pace where no monitor exists).
//
// Arming returns at once: the device is opened for reading on the reading thread, because the
// first open of a USB HID device can take tens of milliseconds in the kernel. An Output report
// waits for that open to have been tried, so no reply can arrive before anyone listens.
//
// Each listed node carries whether this process may open it. A node the process may not open yet
// is pending and looked at again every few tens of milliseconds (a desktop grants access just
// after the node appears) until it is granted or its grace has passed; a denied node is looked at
// again every second and whenever the system reports a change of the node (new rules applied).
// Every change of access is a change of the list for the listener. Only the watched devices (the
// ones being updated, watchAccessOf) are looked at: no keyboard or mouse is ever opened. A watched
// device is held for this program while it is armed (HidNodeLock); one that another program holds
// is in use, looked at again as a denied one is.
#include "hid/HidHost.h"
#include "hid/HidInputDispatcher.h"
#include "hid/HidChangeMonitor.h"
#include "hid/HidNodeAccess.h"
#include "hid/HidNodeList.h"
#include "hid/HidNodeLock.h"
#include "hid/HidReportSink.h"
#include "hid/HidReportSource.h"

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
constexpr auto pendingCheckPeriod = std::chrono::milliseconds (50);
constexpr auto deniedCheckPeriod = std::chrono::seconds (1);
constexpr std::size_t readBufferSize = 4096;
constexpr auto openWaitLimit = std::chrono::seconds (5);

/** A node opened for Output reports, closed when the last user lets go of it. */
struct Writer
{
    std::mutex lock;
    std::unique_ptr<HidReportSink> sink;
    bool openTried = false;
    std::vector<unsigned char> packet;

    /** Opens the node once. Caller holds lock. */
    void ensureOpen (const std::string& path)
    {
        if (sink != nullptr || openTried)
            return;
        openTried = true;
        const std::lock_guard<std::mutex> hold (hidSystemLock());
        sink = HidReportSink::open (path);
    }

    ~Writer()
    {
        if (sink != nullptr)
        {
            const std::lock_guard<std::mutex> hold (hidSystemLock());
            sink.reset();
        }
    }
};

/** The reading side of an armed device: its thread, and the source once opened. */
struct Reader
{
    std::thread thread;
    std::mutex lock;
    std::condition_variable openDone;
    bool opened = false;  // the open has been tried (guarded by lock)
    bool stop = false;    // guarded by lock
    std::unique_ptr<HidReportSource> source; // guarded by lock while it is set or woken
    std::atomic<bool> ended { false };

    void requestStop()
    {
        const std::lock_guard<std::mutex> hold (lock);
        stop = true;
        if (source != nullptr)
            source->wake();
        openDone.notify_all();
    }

    /** Waits until the open has been tried (or the reader stops), at most limit. */
    void waitForOpen()
    {
        std::unique_lock<std::mutex> hold (lock);
        openDone.wait_for (hold, openWaitLimit, [this] { return opened || stop; });
    }
};

struct DeviceRecord
{
    HidDeviceInfo info;
    std::string path;
    Clock::time_point listedAt;
    std::shared_ptr<Writer> writer;
    std::shared_ptr<Reader> reader;
    std::unique_ptr<HidNodeLock> held; // this program holds the node (armed, watched)
};

class NativeHidHost final : public HidHost
{
public:
    NativeHidHost() = default;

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
        std::vector<std::shared_ptr<Reader>> readers;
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

    void watchAccessOf (std::int32_t vendorID, std::int32_t productID) override
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        watching = true;
        watchedVendor = vendorID;
        watchedProduct = productID;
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
        bool refused = false;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            auto* record = find (device);
            if (record == nullptr)
                return false;
            refused = ! holdForThisProgram (*record);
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
            if (record->reader != nullptr && ! record->reader->ended)
                return true; // already reading: only the destination changed

            retire (std::move (record->reader));
            if (record->writer == nullptr)
                record->writer = std::make_shared<Writer>();

            record->reader = std::make_shared<Reader>();
            auto* reader = record->reader.get();
            reader->thread = std::thread ([this, reader, device, path = record->path, writer = record->writer] {
                read (*reader, device, path, writer);
            });
        }
        reapEndedReaders();
        return true;
    }

    void disarmInput (HidDeviceId device) override
    {
        dispatcher.disarm (device);
        const std::lock_guard<std::mutex> hold (stateLock);
        if (auto* record = find (device))
        {
            retire (std::move (record->reader));
            record->held.reset(); // another program may take it now
        }
    }

    int sendOutputReport (HidDeviceId device, unsigned char reportID, const unsigned char* data,
                          std::size_t length) override
    {
        if (data == nullptr || length == 0)
            return 1;

        std::shared_ptr<Writer> writer;
        std::shared_ptr<Reader> reader;
        std::string path;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            auto* record = find (device);
            if (record == nullptr)
                return 2;
            if (isProbed (*record) && record->held == nullptr)
                return 6; // not held by this program: another may be updating it
            if (record->writer == nullptr)
                record->writer = std::make_shared<Writer>();
            writer = record->writer;
            reader = record->reader;
            path = record->path;
        }

        // The reply must find the device opened for reading.
        if (reader != nullptr)
            reader->waitForOpen();

        const std::lock_guard<std::mutex> hold (writer->lock);
        writer->ensureOpen (path);
        if (writer->sink == nullptr)
            return 3;

        // The report ID goes first; with ID 0 the kernel sends only the data.
        writer->packet.resize (length + 1);
        writer->packet[0] = reportID;
        std::copy (data, data + length, writer->packet.begin() + 1);
        return writer->sink->write (writer->packet.data(), writer->packet.size()) ? 0 : 4;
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
    void retire (std::shared_ptr<Reader> reader)
    {
        if (reader == nullptr)
            return;
        reader->requestStop();
        retired.push_back (std::move (reader));
    }

    void reapEndedReaders()
    {
        std::vector<std::shared_ptr<Reader>> done;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            auto split = std::stable_partition (retired.begin(), retired.end(),
                                                [] (const auto& r) { return ! r->ended; });
            std::move (split, retired.end(), std::back_inserter (done));
            retired.erase (split, retired.end());
        }
        joinAll (done);
    }

    static void joinAll (std::vector<std::shared_ptr<Reader>>& readers)
    {
        for (auto& reader : readers)
            if (reader->thread.joinable())
                reader->thread.join();
        readers.clear();
    }

    /** The reading thread: opens the device, then the write handle (so the first send does not
        pay for it), then hands every report to the dispatcher until stopped or failed. */
    void read (Reader& reader, HidDeviceId device, const std::string& path, const std::shared_ptr<Writer>& writer)
    {
        auto source = HidReportSource::open (path);
        HidReportSource* reading = nullptr;
        {
            const std::lock_guard<std::mutex> hold (reader.lock);
            if (! reader.stop && source != nullptr)
            {
                reader.source = std::move (source);
                reading = reader.source.get();
            }
        }
        if (reading != nullptr)
        {
            const std::lock_guard<std::mutex> hold (writer->lock);
            writer->ensureOpen (path);
        }
        {
            const std::lock_guard<std::mutex> hold (reader.lock);
            reader.opened = true;
            reader.openDone.notify_all();
        }

        if (reading != nullptr)
        {
            std::vector<unsigned char> report (readBufferSize);
            for (;;)
            {
                const int n = reading->read (report.data(), report.size());
                if (n <= 0)
                    break; // woken to stop, or the device has gone (the monitor drops it)
                dispatcher.post (device, report.data(), static_cast<std::size_t> (n));
            }
            const std::lock_guard<std::mutex> hold (reader.lock);
            reader.source.reset();
        }
        source.reset();
        reader.ended = true;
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
            {
                const std::lock_guard<std::mutex> hold (stateLock);
                if (listKept && ! hasPath (change.path))
                    append (change.path, info);
            }
            notifyListChanged();
            return;
        }

        std::vector<DeviceRecord> gone;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            // Until the node is added again, a scan that still sees it (the kernel announces the
            // removal before its entries vanish) must not bring it back.
            removedPaths.insert (change.path);
            takeRecords (gone, [&] (const DeviceRecord& r) { return r.path == change.path; });
        }
        reapEndedReaders();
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
        record.listedAt = Clock::now();
        updateAccess (record, record.listedAt);
        if (record.info.access != HidAccess::granted)
            timerWake.notify_all();
        devices.push_back (std::move (record));
    }

    /** Whether the record's access is checked and kept current: every device until watchAccessOf
        names the watched ones. Caller holds stateLock. */
    bool isWatched (const DeviceRecord& record) const
    {
        return ! watching || isProbed (record);
    }

    /** Whether the record is a watched device, held for one program at a time. Caller holds
        stateLock. */
    bool isProbed (const DeviceRecord& record) const
    {
        return watching && record.info.vendorID == watchedVendor && record.info.productID == watchedProduct;
    }

    /** Checks the record's access again; true when it changed. A node the process may open is
        in use while another program holds it (taken and let go again at once to find out).
        Caller holds stateLock. */
    bool updateAccess (DeviceRecord& record, Clock::time_point now)
    {
        int error = 0;
        auto access = HidAccess::granted;
        if (record.held == nullptr && isWatched (record))
        {
            error = hidNodeAccessError (record.path);
            access = hidAccessAfterCheck (error, now - record.listedAt);
            if (access == HidAccess::granted && isProbed (record))
            {
                auto outcome = HidNodeLock::Outcome::taken;
                int lockError = 0;
                HidNodeLock::take (record.path, outcome, lockError); // let go again at once
                if (outcome == HidNodeLock::Outcome::inUse)
                    access = HidAccess::inUse;
            }
        }
        return setAccess (record, access, error);
    }

    /** True when access differs from the record's. Caller holds stateLock. */
    static bool setAccess (DeviceRecord& record, HidAccess access, int error)
    {
        const bool changed = access != record.info.access;
        record.info.access = access;
        record.info.accessError = error;
        return changed;
    }

    /** Takes a watched record's node for this program, unless held already; false (with its
        access now saying why) when another program holds it or it cannot be opened. Caller holds
        stateLock. */
    bool holdForThisProgram (DeviceRecord& record)
    {
        if (! isProbed (record) || record.held != nullptr)
            return true;
        auto outcome = HidNodeLock::Outcome::taken;
        int error = 0;
        record.held = HidNodeLock::take (record.path, outcome, error);
        if (record.held != nullptr)
            return true;
        if (outcome == HidNodeLock::Outcome::inUse)
            setAccess (record, HidAccess::inUse, 0);
        else
            setAccess (record, hidAccessAfterCheck (error, Clock::now() - record.listedAt), error);
        return false;
    }

    /** Checks the access of the node at path again, if listed and not yet granted; true when it
        changed. */
    bool recheckAccessOf (const std::string& path)
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        for (auto& record : devices)
            if (record.path == path && record.info.access != HidAccess::granted)
                return updateAccess (record, Clock::now());
        return false;
    }

    /** Checks again every pending record, and the denied and in-use ones too when includeDenied;
        true when any changed. Caller holds stateLock. */
    bool recheckAccess (Clock::time_point now, bool includeDenied)
    {
        bool changed = false;
        for (auto& record : devices)
            if (record.info.access == HidAccess::pending
                || (includeDenied && (record.info.access == HidAccess::denied || record.info.access == HidAccess::inUse)))
                changed = updateAccess (record, now) || changed;
        return changed;
    }

    bool anyWithAccess (HidAccess access) const
    {
        return std::any_of (devices.begin(), devices.end(), [&] (const DeviceRecord& r) { return r.info.access == access; });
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
                    append (n.path, { 0, n.vendorID, n.productID, n.releaseNumber });
        }
        reapEndedReaders();
        notifyListChanged();
    }

    /** The host's timer: the slow re-enumeration where no change monitor exists, and the access
        checks of nodes not yet granted. Sleeps without a time-out while it has nothing to do. */
    void runTimer()
    {
        std::unique_lock<std::mutex> hold (stateLock);
        auto nextRescan = Clock::now() + fallbackRescanPeriod;
        auto nextDeniedCheck = Clock::now() + deniedCheckPeriod;

        while (! stopTimer)
        {
            auto deadline = Clock::time_point::max();
            if (! monitored)
                deadline = nextRescan;
            if (anyWithAccess (HidAccess::pending))
                deadline = std::min (deadline, Clock::now() + pendingCheckPeriod);
            else if (anyWithAccess (HidAccess::denied) || anyWithAccess (HidAccess::inUse))
                deadline = std::min (deadline, nextDeniedCheck);

            if (deadline == Clock::time_point::max())
                timerWake.wait (hold);
            else
                timerWake.wait_until (hold, deadline);
            if (stopTimer)
                break;

            const auto now = Clock::now();
            const bool checkDenied = now >= nextDeniedCheck;
            if (checkDenied)
                nextDeniedCheck = now + deniedCheckPeriod;
            const bool accessChanged = recheckAccess (now, checkDenied);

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
    std::vector<std::shared_ptr<Reader>> retired;
    std::set<std::string> removedPaths;
    std::unique_ptr<HidChangeMonitor> monitor;

    bool monitored = false;        // a change monitor keeps the list (else the timer rescans)
    bool watching = false;         // watchAccessOf was called: only those devices are looked at
    std::int32_t watchedVendor = 0, watchedProduct = 0;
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
