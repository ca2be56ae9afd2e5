#include "UpdateSession.h"

#include "signature/TrustedKeys.h"
#include "transfer/FirmwareTransfer.h"

#include <system_error>
#include <utility>

namespace zeq
{

//==============================================================================
/** The transfer's view of the session, on the worker thread: each packet through the reply
    channel and the device controller, the progress handed to the owner, the file compared where
    the session was given it. */
class UpdateSession::WorkerLink final : public transfer::TransferLink
{
public:
    explicit WorkerLink (UpdateSession& s)
        : session (s)
    {
    }

    transfer::Reply exchange (const std::uint8_t* packet, int timeoutMs) override
    {
        session.exchangeEvent = DeviceEvent::none; // an event before this exchange does not explain its reply
        const auto reply = session.replyChannel.exchange (*session.hidCtrl, packet, timeoutMs);
        session.lastExchangeEvent = session.exchangeEvent.exchange (DeviceEvent::none);
        return reply;
    }

    void setProgress (double value) override
    {
        session.workerProgress = value;
        session.listener.sessionNeedsTurn(); // the owner's turn hands it to the view
    }

    void pause (int ms) override { session.replyChannel.pause (ms); }

    transfer::FileRead readUpdateFile (std::uint64_t offset, std::uint32_t length, std::uint8_t* dst) override
    {
        // A stop ends the comparison too: the worker is not kept on a long file for nothing.
        if (session.replyChannel.isStopped())
            return { transfer::FileRead::Outcome::stopped };
        return transfer::readUpdateFileRange (session.filePath, offset, length, dst);
    }

private:
    UpdateSession& session;
};

//==============================================================================
UpdateFileCheck UpdateSession::checkUPD (const std::string& path)
{
    return checkUpdateFile (path, signature::trustedKeys());
}

UpdateSession::UpdateSession (UpdateFileCheck check, std::string path, Listener& l)
    : updFileValid (check.valid ? 1 : 0),
      updVersion (check.valid ? check.version : -1),
      updTotalLength (check.valid ? check.totalLength : 0),
      sectionTable (check.table),
      updFileBytes (check.valid ? std::move (check.bytes) : std::vector<std::uint8_t> {}),
      filePath (std::move (path)),
      listener (l)
{
    shown = currentView();
}

UpdateSession::~UpdateSession()
{
    close();
}

bool UpdateSession::open()
{
    if (hidCtrl != nullptr)
        return true;
    // From here on the watcher thread may call matchingCallBack.
    hidCtrl = new HidCtrl();
    return hidCtrl->initialize (this, updFileValid == 1);
}

void UpdateSession::close()
{
    // The worker uses the device controller, the reply channel and the file's bytes: it ends first.
    stopWorker();
    if (hidCtrl == nullptr)
        return;
    hidCtrl->finalize();
    delete hidCtrl;
    hidCtrl = nullptr;
}

//==============================================================================
void UpdateSession::proceed()
{
    if (sequence != seqLanguage || hidCtrl == nullptr)
        return;
    if (hidCtrl->connection != HidCtrl::connNone)
    {
        currentVersion = hidCtrl->version.load();
        sequence = seqReady;
    }
    else
    {
        currentVersion = -1;
        sequence = seqNotConnected;
    }
    publish();
}

bool UpdateSession::start()
{
    if (startedWorker || sequence != seqReady || updFileValid != 1 || hidCtrl == nullptr)
        return false;

    // Under the lock that the device callbacks take to post their requests, so none can come
    // between the check and the start.
    const std::lock_guard<std::recursive_mutex> lock (sequenceLock);

    // The press was made on the screen as it showed. A device found or gone whose request is
    // still pending changes that screen: it is applied now, never dropped, and if it changes the
    // device shown (or leaves the ready screen) the press was not meant for what shows now.
    const auto pressedOn = shown;
    applyPendingSequence();
    if (sequence != seqReady || shown.device != pressedOn.device || shown.deviceVersion != pressedOn.deviceVersion)
        return false;

    // The device controller may already hold another device whose callback is still on its way
    // (the one shown was unplugged and a second one taken in its place): only the device whose
    // versions show is updated, and from here on no other takes its place.
    if (! hidCtrl->bindDevice (shown.device.id))
    {
        publish(); // shows the device as it is now
        return false;
    }

    // seqUpdating comes before the worker sends anything: the device's reply to the start packet
    // is only handed to the worker while the sequence is seqUpdating.
    startedWorker = true;
    goneSinceFound = false;
    updateSequence (seqUpdating);
    if (! startWorker())
    {
        // The updating screen has no button and no close control: without a worker to end it,
        // it would stay for ever.
        ended = true;
        updateSequence (seqError);
    }
    return true;
}

bool UpdateSession::startWorker()
{
    try
    {
        worker = std::thread ([this] { run(); });
        return true;
    }
    catch (const std::system_error&)
    {
        return false;
    }
}

void UpdateSession::applyPending()
{
    const std::lock_guard<std::recursive_mutex> lock (sequenceLock);
    if (sequence > seqLanguage)
        applyPendingSequence();
    publish(); // the worker's latest progress, and a device whose state changed
}

void UpdateSession::applyPendingSequence()
{
    if (pendingRequestApplies (sequence, pendingSequence))
        updateSequence (pendingSequence);
    pendingSequence = -1;
}

void UpdateSession::updateSequence (int newSequence)
{
    if (! sequenceMayChange (sequence, updFileValid))
        return;
    sequence = newSequence;
    publish();
}

std::string UpdateSession::takeDeniedDevice()
{
    if (hidCtrl == nullptr)
        return {};
    const auto node = hidCtrl->deviceDenied();
    const auto told = node.empty() ? node : node + (hidCtrl->deviceInUse ? " in use" : " denied");
    const bool tell = ! node.empty() && told != toldDeniedDevice;
    toldDeniedDevice = told;
    return tell ? node : std::string();
}

//==============================================================================
SessionView UpdateSession::currentView() const
{
    SessionView v;
    v.sequence = sequence;
    v.fileValid = updFileValid == 1;
    v.updateVersion = updVersion;
    if (hidCtrl != nullptr)
    {
        v.absence = hidCtrl->deviceInUse    ? DeviceAbsence::inUse
                    : hidCtrl->accessDenied ? DeviceAbsence::accessDenied
                                            : DeviceAbsence::notAttached;
        // The ready screen shows a device: its id and version read together, so that Start
        // updates exactly the device whose version shows.
        if (v.sequence == seqReady)
            v.device = hidCtrl->deviceState();
    }
    v.deviceVersion = v.device.id != 0 ? v.device.version : currentVersion.load();
    v.progress = startedWorker.load() ? workerProgress.load() : 0.0;
    return v;
}

void UpdateSession::publish()
{
    auto now = currentView();
    if (now.device.id != 0)
        currentVersion = now.device.version;
    if (now == shown)
        return;
    shown = now;
    listener.sessionViewChanged (shown);
}

//==============================================================================
void UpdateSession::matchingCallBack()
{
    currentVersion = hidCtrl->version.load();
    reportDeviceEvent (seqReady, DeviceEvent::found);
}

void UpdateSession::removalCallBack()
{
    currentVersion = -1;
    reportDeviceEvent (seqNotConnected, DeviceEvent::removed);
}

void UpdateSession::reportDeviceEvent (int wantedSequence, DeviceEvent event)
{
    // The sequence is read and the request posted under the lock that Start takes to enter
    // seqUpdating, so a request decided before Start cannot land after it (it would take the
    // screen back, or overwrite the worker's final request and leave a dead Start).
    deviceEventTakesLock();
    const std::lock_guard<std::recursive_mutex> lock (sequenceLock);
    if (sequence == seqUpdating)
    {
        // A device gone ends the wait; so does a device found after one went. A found with no
        // removal before it is the watcher's late report of the device the controller already
        // holds: nothing changed for the exchange, and waking it would throw the reply away.
        if (event == DeviceEvent::removed)
            goneSinceFound = true;
        else if (! goneSinceFound.exchange (false))
            return;
        exchangeEvent = event;
        replyChannel.clearAndWake();
        return;
    }
    pendingSequence = wantedSequence;
    listener.sessionNeedsTurn();
}

void UpdateSession::inputCallBack()
{
    // Outside a transfer the report is kept but answers nothing.
    replyChannel.takeReport (*hidCtrl, sequence == seqUpdating);
}

void UpdateSession::requestSequence (int newSequence)
{
    const std::lock_guard<std::recursive_mutex> lock (sequenceLock);
    pendingSequence = newSequence;
    listener.sessionNeedsTurn();
}

//==============================================================================
void UpdateSession::run()
{
    WorkerLink link (*this);
    const bool success = transfer::runFirmwareTransfer (link, updVersion, updTotalLength, sectionTable, updFileBytes,
                                                        observer);
    succeeded = success;
    ended = true;
    requestSequence (success ? seqComplete : seqError);
}

void UpdateSession::stopWorker()
{
    // Once the channel has stopped, no packet goes out and every further exchange is unanswered
    // at once, so the transfer runs to its end without waiting for the device. A worker that has
    // ended by itself is left its own outcome (a failure is not made a stop).
    if (! ended)
        replyChannel.stop();
    if (worker.joinable())
        worker.join();
}

void UpdateSession::stopTransfer()
{
    replyChannel.stop();
}

} // namespace zeq
