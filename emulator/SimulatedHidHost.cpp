#include "SimulatedHidHost.h"

#include "hid/HidInputDispatcher.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace zeq::emulator
{
using zeq::platform::HidDeviceId;
using zeq::platform::HidDeviceInfo;

namespace
{
std::atomic<HidDeviceId> lastSimulatedId { 0 };
std::atomic<int> plugCount { 0 };

/** Ids of simulated devices stay clear of the native host's small numbers, to make mix-ups show. */
HidDeviceId newSimulatedId()
{
    // The counter is shared by every host in the process, so no two plugs get the same id, even
    // for the same model. The first id is 2^40 + 1 = 1099511627777, which leaves 0 free to mean
    // "no device".
    return (HidDeviceId { 1 } << 40) + ++lastSimulatedId;
}

using Clock = std::chrono::steady_clock;

/** One program at a time per emulated device, across every simulated host of the process (each
    stands for a program; a model plugged into two hosts is one device attached to two programs):
    which host holds each model, as the native host's node lock does for a real device. */
struct DeviceHolders
{
    std::mutex lock;
    // Keyed by address and not owning: an entry must go before its model is destroyed, or a new
    // model allocated at that address would look held.
    std::map<const DeviceModel*, const void*> holder; // model -> the holding host's Impl
    std::set<SimulatedHidHost*> hosts;                // every live host, to tell of a let-go

    static DeviceHolders& get()
    {
        // Never destroyed: a host may be released by another static's destructor at exit.
        static auto* holders = new DeviceHolders();
        return *holders;
    }

    /** Whether a host other than by holds model. */
    bool heldByAnother (const DeviceModel* model, const void* by)
    {
        const std::lock_guard<std::mutex> hold (lock);
        const auto found = holder.find (model);
        return found != holder.end() && found->second != by;
    }

    /** Takes model for by; false when another host holds it. */
    bool take (const DeviceModel* model, const void* by)
    {
        const std::lock_guard<std::mutex> hold (lock);
        const auto found = holder.find (model);
        // Taking a model this host already holds succeeds, so arming twice needs no disarm in
        // between.
        if (found != holder.end())
            return found->second == by;
        holder.emplace (model, by);
        return true;
    }

    /** Lets go of every model in models that by holds, and tells the other hosts (their lists
        show those devices as no longer in use; a host is told under this lock, so it cannot be
        destroyed meanwhile). Call with no lock of a host held. */
    void letGo (const std::vector<const DeviceModel*>& models, const void* by, const SimulatedHidHost* self)
    {
        const std::lock_guard<std::mutex> hold (lock);
        bool any = false;
        for (const auto* model : models)
            if (const auto found = holder.find (model); found != holder.end() && found->second == by)
            {
                holder.erase (found);
                any = true;
            }
        // Hosts hear of real changes only; a second disarm of the same device finds no entry and
        // notifies nobody. The calling host is left out and sends its own notification where its
        // list changed.
        if (any)
            for (auto* host : hosts)
                if (host != self)
                    host->deviceHoldersChanged();
    }
};
} // namespace

/** Hands a model's unplug and restart requests back to the host after handleOutputReport has
    returned. */
struct ModelRequests final : DeviceTransport
{
    struct Restart
    {
        std::chrono::milliseconds after { 0 }, away { 0 };
        std::uint16_t releaseNumber = 0;
    };

    void requestUnplug (std::chrono::milliseconds comeBackAfter) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        unplug = comeBackAfter;
    }

    void requestRestart (std::chrono::milliseconds after, std::chrono::milliseconds away,
                         std::uint16_t releaseNumber) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        restart = Restart { after, away, releaseNumber };
    }

    /** The unplug asked for (its come-back delay), once. */
    std::optional<std::chrono::milliseconds> takeUnplug()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return std::exchange (unplug, std::nullopt);
    }

    /** The restart asked for, once. */
    std::optional<Restart> takeRestart()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return std::exchange (restart, std::nullopt);
    }

private:
    std::mutex lock;
    std::optional<std::chrono::milliseconds> unplug;
    std::optional<Restart> restart;
};

struct SimulatedHidHost::Impl
{
    struct Device
    {
        HidDeviceId id = 0;
        DeviceSetup setup;
        std::shared_ptr<ModelRequests> transport;
    };

    struct Event
    {
        Clock::time_point when;
        std::uint64_t order = 0;
        std::function<void()> action;
    };

    zeq::platform::HidInputDispatcher dispatcher;

    mutable std::mutex lock;
    std::vector<Device> devices;
    // While false, enumeration yields an empty entry, and arming and sending fail. Plugging and
    // unplugging work regardless.
    bool listKept = false;
    std::chrono::milliseconds replyDelay { 0 };
    OutputObserver observer;
    std::size_t outputReports = 0;

    // Timer thread for delayed replies and re-plugs.
    std::condition_variable wake;
    // Ordered by due time, then by a running number, so events due at the same instant run in the
    // order they were scheduled: with numbers 4 and 5, 4 goes first.
    std::multimap<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> events;
    std::uint64_t eventOrder = 0;
    bool stopping = false;
    std::thread timer;

    /** Expires with the host: work posted to the message thread checks it before it acts. */
    const std::shared_ptr<void> alive = std::make_shared<int> (0);

    // Caller holds lock, and may use the returned pointer only while holding it: plug and unplug
    // change the vector it points into.
    const Device* find (HidDeviceId id) const
    {
        for (const auto& d : devices)
            if (d.id == id)
                return &d;
        return nullptr;
    }

    Device* find (HidDeviceId id) { return const_cast<Device*> (static_cast<const Impl*> (this)->find (id)); }

    /** The device as listed: in use while another host holds its model. */
    HidDeviceInfo infoOf (const Device& d) const
    {
        auto access = d.setup.access;
        if (access == zeq::platform::HidAccess::granted && d.setup.model != nullptr
            && DeviceHolders::get().heldByAnother (d.setup.model.get(), this))
            access = zeq::platform::HidAccess::inUse;
        HidDeviceInfo info { d.id, d.setup.vendorID, d.setup.productID, d.setup.releaseNumber, d.setup.path };
        info.port = d.setup.port;
        info.serial = d.setup.serial;
        info.access = access;
        info.accessError = d.setup.accessError;
        return info;
    }

    /** The model of the device, if it has one. Caller holds lock. */
    const DeviceModel* modelOf (HidDeviceId id) const
    {
        const auto* d = find (id);
        return d != nullptr ? d->setup.model.get() : nullptr;
    }

    /** Runs action on the timer thread after delay. Caller holds lock. */
    void schedule (std::chrono::milliseconds delay, std::function<void()> action)
    {
        events.emplace (std::make_pair (Clock::now() + delay, eventOrder++), std::move (action));
        // The thread starts with the first event, so a host that delays nothing has none. It
        // blocks on the lock until the caller releases it.
        if (! timer.joinable())
            timer = std::thread ([this] { runTimer(); });
        wake.notify_all();
    }

    // Sleeps until the earliest event is due and runs it. After each wake it goes back to the top
    // rather than trusting the wake-up, because an earlier event may have been added, the events
    // cleared, or stopping set.
    void runTimer()
    {
        std::unique_lock<std::mutex> hold (lock);
        while (! stopping)
        {
            if (events.empty())
            {
                wake.wait (hold);
                continue;
            }
            const auto first = events.begin();
            // A copy: the wait reads its deadline again after waking, and by then the event
            // (with the time stored in it) may have been removed by another thread.
            const Clock::time_point due = first->first.first;
            if (Clock::now() < due)
            {
                wake.wait_until (hold, due);
                continue;
            }
            // The event leaves the queue before it runs, and the lock is dropped around the call,
            // because the actions (plug, sendInputReport) take that same lock and would deadlock.
            auto action = std::move (first->second);
            events.erase (first);
            hold.unlock();
            action();
            hold.lock();
        }
    }
};

SimulatedHidHost::SimulatedHidHost()
    : impl (std::make_unique<Impl>())
{
    auto& holders = DeviceHolders::get();
    const std::lock_guard<std::mutex> hold (holders.lock);
    holders.hosts.insert (this);
}

SimulatedHidHost::~SimulatedHidHost()
{
    {
        auto& holders = DeviceHolders::get();
        const std::lock_guard<std::mutex> hold (holders.lock);
        // Leaving the registry comes first: letGo notifies hosts under this lock, so once the
        // erase is done no other host can call into this one while it is torn down.
        holders.hosts.erase (this);
    }
    letGoOfAll();

    {
        const std::lock_guard<std::mutex> hold (impl->lock);
        impl->stopping = true;
        // Waiting events are dropped, but an action already taken off the queue still runs to its
        // end before join returns. The join is outside the lock because the timer thread needs it
        // to finish.
        impl->events.clear();
    }
    impl->wake.notify_all();
    if (impl->timer.joinable())
        impl->timer.join();

    impl->dispatcher.disarmAll();
    // The models may outlive this host, while the transport objects they point to die with the
    // device entries, so the pointers are cleared first.
    for (const auto& d : impl->devices)
        if (d.setup.model != nullptr)
            d.setup.model->setTransport (nullptr);
}

HidDeviceId SimulatedHidHost::plug (DeviceSetup setup)
{
    Impl::Device device;
    device.id = newSimulatedId();
    device.setup = std::move (setup);
    if (device.setup.path.empty())
        device.setup.path = "sim/hidraw" + std::to_string (plugCount++);
    if (device.setup.model != nullptr)
    {
        device.transport = std::make_shared<ModelRequests>();
        device.setup.model->setTransport (device.transport.get());
        device.setup.model->onPlugged();
    }

    const auto id = device.id;
    {
        const std::lock_guard<std::mutex> hold (impl->lock);
        impl->devices.push_back (std::move (device));
    }
    notifyListChanged();
    return id;
}

HidDeviceId SimulatedHidHost::plugModel (std::shared_ptr<DeviceModel> model)
{
    DeviceSetup setup;
    // Read before the move on the next line empties the pointer. The model must not be null.
    setup.releaseNumber = model->releaseNumber();
    setup.model = std::move (model);
    return plug (std::move (setup));
}

bool SimulatedHidHost::unplug (HidDeviceId device)
{
    std::shared_ptr<DeviceModel> model;
    std::shared_ptr<ModelRequests> transport;
    {
        const std::lock_guard<std::mutex> hold (impl->lock);
        const auto found = std::find_if (impl->devices.begin(), impl->devices.end(),
                                         [device] (const Impl::Device& d) { return d.id == device; });
        if (found == impl->devices.end())
            return false;
        model = found->setup.model;
        transport = found->transport;
        impl->devices.erase (found);
    }
    impl->dispatcher.disarm (device);
    // This host's transport object ends here; a model plugged in again gets a new one.
    if (model != nullptr)
    {
        model->setTransport (nullptr);
        DeviceHolders::get().letGo ({ model.get() }, impl.get(), this);
    }
    notifyListChanged();
    return true;
}

// Returns 0 when the model is not plugged in here. A null model matches the first device that has
// none.
HidDeviceId SimulatedHidHost::deviceOf (const std::shared_ptr<DeviceModel>& model) const
{
    const std::lock_guard<std::mutex> hold (impl->lock);
    for (const auto& d : impl->devices)
        if (d.setup.model == model)
            return d.id;
    return 0;
}

bool SimulatedHidHost::setAccess (HidDeviceId device, zeq::platform::HidAccess access, int accessError)
{
    {
        const std::lock_guard<std::mutex> hold (impl->lock);
        auto* d = impl->find (device);
        if (d == nullptr)
            return false;
        d->setup.access = access;
        d->setup.accessError = accessError;
    }
    notifyListChanged();
    return true;
}

bool SimulatedHidHost::sendInputReport (HidDeviceId device, const std::uint8_t* data, std::size_t length)
{
    {
        const std::lock_guard<std::mutex> hold (impl->lock);
        if (impl->find (device) == nullptr)
            return false;
    }
    // Posted after the lock is released. A delayed reply also comes through here, so one whose
    // device has been unplugged meanwhile is dropped; a re-plugged device has a new id and does
    // not receive it.
    impl->dispatcher.post (device, data, length);
    return true;
}

void SimulatedHidHost::setReplyDelay (std::chrono::milliseconds delay)
{
    const std::lock_guard<std::mutex> hold (impl->lock);
    impl->replyDelay = delay;
}

void SimulatedHidHost::setOutputObserver (OutputObserver observer)
{
    const std::lock_guard<std::mutex> hold (impl->lock);
    // A send that has already copied the previous observer can still call it after this returns.
    impl->observer = std::move (observer);
}

std::size_t SimulatedHidHost::outputReportCount() const
{
    const std::lock_guard<std::mutex> hold (impl->lock);
    return impl->outputReports;
}

std::size_t SimulatedHidHost::pendingEvents() const
{
    const std::lock_guard<std::mutex> hold (impl->lock);
    // The action being run is not counted, as it has already left the queue.
    return impl->events.size();
}

bool SimulatedHidHost::isListKept() const
{
    const std::lock_guard<std::mutex> hold (impl->lock);
    return impl->listKept;
}

bool SimulatedHidHost::isArmed (HidDeviceId device) const
{
    return impl->dispatcher.isArmed (device);
}

//==============================================================================
void SimulatedHidHost::buildDeviceList()
{
    const std::lock_guard<std::mutex> hold (impl->lock);
    impl->listKept = true;
}

void SimulatedHidHost::releaseDeviceList()
{
    {
        const std::lock_guard<std::mutex> hold (impl->lock);
        impl->listKept = false;
    }
    // Input stops before the models are let go, so another host cannot claim one while this host
    // is still armed for it.
    impl->dispatcher.disarmAll();
    letGoOfAll();
}

HidDeviceInfo SimulatedHidHost::firstDevice()
{
    const std::lock_guard<std::mutex> hold (impl->lock);
    if (! impl->listKept || impl->devices.empty())
        return {};
    return impl->infoOf (impl->devices.front());
}

HidDeviceInfo SimulatedHidHost::nextDevice (HidDeviceId previous)
{
    const std::lock_guard<std::mutex> hold (impl->lock);
    if (! impl->listKept)
        return {};
    // Writing i + 1 < size avoids the wrap-around of size - 1 on an empty list. The last device
    // ends the enumeration, and so does a previous id that has since been unplugged.
    for (std::size_t i = 0; i + 1 < impl->devices.size(); ++i)
        if (impl->devices[i].id == previous)
            return impl->infoOf (impl->devices[i + 1]);
    return {};
}

bool SimulatedHidHost::isValidDevice (HidDeviceId device)
{
    const std::lock_guard<std::mutex> hold (impl->lock);
    return impl->listKept && impl->find (device) != nullptr;
}

bool SimulatedHidHost::armInput (HidDeviceId device, unsigned char* buffer, std::size_t bufferSize,
                                 zeq::platform::HidInputCallback callback, void* target, void* refcon,
                                 std::mutex* bufferGuard)
{
    {
        const std::lock_guard<std::mutex> hold (impl->lock);
        if (! impl->listKept || impl->find (device) == nullptr)
            return false;
        const auto* model = impl->modelOf (device);
        if (model == nullptr || DeviceHolders::get().take (model, impl.get()))
        {
            // Armed under the host lock, so unplug cannot slip in between the lookup and this
            // call: it erases the entry under the lock and disarms afterwards, which undoes an arm
            // that came just before.
            impl->dispatcher.arm (device, buffer, bufferSize, callback, target, refcon, bufferGuard);
            return true;
        }
    }
    notifyListChanged(); // it shows as in use now
    return false;
}

void SimulatedHidHost::disarmInput (HidDeviceId device)
{
    impl->dispatcher.disarm (device);
    // Serves only as a registry key after the lock is released and is not dereferenced, so a plain
    // pointer is enough.
    const DeviceModel* model = nullptr;
    {
        const std::lock_guard<std::mutex> hold (impl->lock);
        model = impl->modelOf (device);
    }
    if (model != nullptr)
        DeviceHolders::get().letGo ({ model }, impl.get(), this);
}

// Stands in for a second program: the model counts as held for as long as the returned host lives
// and stays armed. Returns null when a different host already holds it. The list must be built
// before arming, which fails without it.
std::unique_ptr<SimulatedHidHost> SimulatedHidHost::anotherProgramHolding (const DeviceSetup& setup)
{
    auto other = std::make_unique<SimulatedHidHost>();
    const auto device = other->plug (setup);
    other->buildDeviceList();
    static unsigned char ignored[64]; // its input reports go nowhere
    const auto ignore = [] (void*, int, void*, HidDeviceId, unsigned int) {};
    if (! other->armInput (device, ignored, sizeof ignored, ignore, nullptr, nullptr, nullptr))
        return nullptr;
    return other;
}

void SimulatedHidHost::watchAccessOf (std::int32_t, std::int32_t)
{
    // The list says what the test set (setAccess), and whether another host holds a model.
}

void SimulatedHidHost::deviceHoldersChanged()
{
    // Called with the registry lock held. Listing takes a host lock and then the registry's, so
    // taking a host lock here would reverse that order and could deadlock.
    notifyListChanged();
}

void SimulatedHidHost::letGoOfAll()
{
    std::vector<const DeviceModel*> models;
    {
        // The models are gathered under the host lock and released after it, as letGo requires.
        // Those held by another host are left alone there.
        const std::lock_guard<std::mutex> hold (impl->lock);
        for (const auto& d : impl->devices)
            if (d.setup.model != nullptr)
                models.push_back (d.setup.model.get());
    }
    DeviceHolders::get().letGo (models, impl.get(), this);
}

int SimulatedHidHost::sendOutputReport (HidDeviceId device, unsigned char reportID, const unsigned char* data,
                                        std::size_t length)
{
    if (data == nullptr || length == 0)
        return 1;
    if (reportID != 0)
        return 5;

    OutputObserver observer;
    {
        const std::lock_guard<std::mutex> hold (impl->lock);
        if (! impl->listKept || impl->find (device) == nullptr)
            return 2;
        if (const auto* model = impl->modelOf (device);
            model != nullptr && DeviceHolders::get().heldByAnother (model, impl.get()))
            return 6; // another program holds the device
        observer = impl->observer;
    }
    if (observer)
        observer (device, data, length);

    std::shared_ptr<DeviceModel> model;
    std::shared_ptr<ModelRequests> transport;
    DeviceSetup setup;
    std::chrono::milliseconds replyDelay { 0 };
    {
        const std::lock_guard<std::mutex> hold (impl->lock);
        const auto* d = impl->find (device);
        if (d == nullptr)
            return 2; // pulled out during the send
        if (d->setup.access != zeq::platform::HidAccess::granted)
            return d->setup.accessError != 0 ? d->setup.accessError : 13; // never opened
        ++impl->outputReports;
        model = d->setup.model;
        transport = d->transport;
        setup = d->setup;
        replyDelay = impl->replyDelay;
    }
    if (model == nullptr)
        return 0;

    const auto reply = model->handleOutputReport (data, length);

    if (const auto comeBackAfter = transport != nullptr ? transport->takeUnplug() : std::nullopt)
    {
        unplug (device);
        if (comeBackAfter->count() >= 0)
        {
            const std::lock_guard<std::mutex> hold (impl->lock);
            impl->schedule (*comeBackAfter, [this, setup] { plug (setup); });
        }
    }
    const auto restart = transport != nullptr ? transport->takeRestart() : std::nullopt;

    if (reply.has_value())
    {
        const auto delay = replyDelay + reply->delay;
        if (delay.count() <= 0)
        {
            impl->dispatcher.post (device, reply->bytes.data(), reply->length);
            if (restart)
                restartOnceDelivered (device, setup, restart->after, restart->away, restart->releaseNumber);
        }
        else
        {
            const std::lock_guard<std::mutex> hold (impl->lock);
            impl->schedule (delay, [this, device, report = *reply, setup, restart] {
                sendInputReport (device, report.bytes.data(), report.length);
                if (restart)
                    restartOnceDelivered (device, setup, restart->after, restart->away, restart->releaseNumber);
            });
        }
    }
    return 0;
}

void SimulatedHidHost::restartOnceDelivered (HidDeviceId device, DeviceSetup setup, std::chrono::milliseconds after,
                                             std::chrono::milliseconds away, std::uint16_t releaseNumber)
{
    // The reply waits for the message thread in the dispatcher; a message posted after it is
    // handled after it, so from there on the host has the reply (or the device was not armed).
    setup.releaseNumber = releaseNumber;
    std::weak_ptr<void> alive = impl->alive;
    juce::MessageManager::callAsync ([this, alive, device, setup, after, away] {
        if (alive.expired())
            return;
        const std::lock_guard<std::mutex> hold (impl->lock);
        impl->schedule (after, [this, device, setup, away] {
            if (! unplug (device))
                return; // unplugged by hand meanwhile: it comes back when plugged again
            const std::lock_guard<std::mutex> holdAgain (impl->lock);
            impl->schedule (away, [this, setup] { plug (setup); });
        });
    });
}

} // namespace zeq::emulator
