// One update of one device, below every front end: the sequence and its rules, the device
// controller and its callbacks, the transfer worker and its reply channel, and the checked update
// file. The updater's window and `zequpd flash` each drive one and draw what it shows.
#pragma once

#include "DeviceEvent.h"
#include "HidCtrl.h"
#include "HidHandler.h"
#include "ReplyChannel.h"
#include "SessionView.h"
#include "UpdateFileCheck.h"
#include "transfer/TransferObserver.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zeq
{

/** One update session: it owns what the updater's controller owns apart from the controls.

    The sequence (seqLanguage ... seqError) says which screen shows; the session changes it by the
    design's rules: OK on the language screen (proceed), Start (start), a device found or gone, and
    the worker's end. Other threads never change it: the watcher's callbacks and the worker post the
    wanted sequence into pendingSequence under sequenceLock and ask the owner for a turn
    (Listener::sessionNeedsTurn), in which applyPending applies it. Each change of what shows is
    handed to the owner as a new view (Listener::sessionViewChanged).

    During the update (seqUpdating) an input report answers the exchange that waits; a device gone
    ends that wait with an empty reply, and so does a device found after one went (the watcher's
    late report of the device already held changes nothing for the exchange).

    Threads and lifetime:
    - The owner's thread: one thread throughout, which calls proceed, start, applyPending, view,
      takeDeniedDevice and stopWorker (the window's message thread; zequpd's command thread).
    - The message thread: open and close (they create and finalise the device controller), and the
      controller's input reports (inputCallBack). It may be the owner's thread.
    - The watcher thread: matchingCallBack and removalCallBack, through the device controller.
    - The worker: the firmware transfer, started by start, ended by stopWorker or the destructor.
    - stopTransfer: any thread (a signal's stop).
    The listener and the observer must outlive the session. Destroy it on the message thread, after
    the owner has stopped calling it. */
class UpdateSession : public HidHandler
{
public:
    /** The owner of a session: the front end that shows it. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A device event or the worker has posted a request or new progress: call applyPending
            on the owner's thread soon. Called on the watcher thread or the worker, with
            sequenceLock held: only wake the owner (the window triggers its asynchronous update). */
        virtual void sessionNeedsTurn() = 0;

        /** What shows has changed (another sequence, device, version, absence or progress): draw
            view. Called on the owner's thread from inside proceed, start or applyPending, possibly
            with sequenceLock held (draw only; do not call back into the session). */
        virtual void sessionViewChanged (const SessionView& view) = 0;
    };

    /** The start-up check of the update file at path (the design's checkUPD): its form, its
        sections' CRCs and, in a build that trusts keys, its signature, all in one rule; the bytes
        that passed are kept in the result. Any thread. */
    static UpdateFileCheck checkUPD (const std::string& path);

    /** A session for the update file at filePath, which checkUPD has checked (check); listener
        hears what changes. Nothing starts yet: open starts the device controller. */
    UpdateSession (UpdateFileCheck check, std::string filePath, Listener& listener);

    /** close. Message thread. */
    virtual ~UpdateSession();

    /** Creates the device controller and starts its watcher, looking for the device only when
        the update file is valid. A device already plugged in is known when it returns; false when
        the watcher cannot start (another one is active in this process): the device is then never
        reported. Message thread. */
    bool open();

    /** Ends the worker, then finalises the device controller: no callback after it returns.
        Harmless when not open or called again. Message thread. */
    void close();

    /** OK on the language screen: seqReady when the device controller reports a device now,
        otherwise seqNotConnected; the device's presence is read at this moment. Owner's thread. */
    void proceed();

    /** Start, pressed on the screen the last view showed: the pending screen change is applied
        first; then, if the ready screen still shows the device it showed at the press, that device
        is bound to the device controller (no other takes its place), the sequence becomes
        seqUpdating and the worker starts. Returns false, and starts nothing, in any other case:
        not on the ready screen, an invalid file, a worker already started, or a press aimed at
        another device's versions (the new view then shows the device as it is). A worker that
        cannot start ends on seqError. Owner's thread. */
    bool start();

    /** The owner's turn after sessionNeedsTurn: takes the worker's latest progress and applies
        the pending request by the rule of updateSequence (not while the language screen shows;
        then it stays pending). Owner's thread. */
    void applyPending();

    /** What shows now. Owner's thread. */
    const SessionView& view() const { return shown; }

    /** A matching device this user may not open, or that another program holds, while no device
        is connected: its node, once per device and reason (empty when there is none, or it was
        told already). The front end tells the user of it. Owner's thread. */
    std::string takeDeniedDevice();

    /** Ends the worker: unless it has ended by itself, stops the reply channel (no packet goes
        out after it), which wakes the worker's wait; then waits for the worker without a limit.
        Harmless when none runs. Owner's thread, or the message thread once the owner has
        stopped. */
    void stopWorker();

    /** Stops the transfer's exchanges, as stopWorker does, without waiting for the worker: the
        worker ends by itself within two exchanges. Any thread (a signal's stop). */
    void stopTransfer();

    /** Whether start has started the worker (at most once per session). Any thread. */
    bool workerStarted() const { return startedWorker.load(); }

    /** Whether the worker has started and not yet ended. Any thread. */
    bool workerRunning() const { return startedWorker.load() && ! ended.load(); }

    /** The progress the worker last set (0.0 to 1.0), before the owner's turn takes it into the
        view. Any thread. */
    double workerProgressNow() const { return workerProgress.load(); }

    /** Whether the worker has run and ended (the final sequence is then pending or applied). Any
        thread. */
    bool workerEnded() const { return ended.load(); }

    /** Whether the transfer ended in success (seqComplete); meaningful once workerEnded. */
    bool transferSucceeded() const { return succeeded.load(); }

    /** Hears every step of the transfer on the worker thread, with the device event of the
        failing exchange (eventOfLastExchange). Set before start; null for none. */
    void setTransferObserver (transfer::TransferObserver* o) { observer = o; }

    /** What happened to the device during the last exchange's wait. Worker thread (from the
        observer), or the owner's thread once the worker has ended. */
    DeviceEvent eventOfLastExchange() const { return lastExchangeEvent.load(); }

    //==============================================================================
    // The controller's state under the names the updater's design gives it.

    /** The guarded sequence setter: nothing in seqComplete or seqError, nor after the language
        screen while the update file is invalid; otherwise sets the sequence and shows the new view.
        Owner's thread. */
    void updateSequence (int newSequence);

    std::atomic<int> sequence { seqLanguage }; ///< written on the owner's thread, read by callbacks
    /** A sequence requested by another thread and not yet applied; -1 for none. Under sequenceLock. */
    int pendingSequence = -1;
    /** Guards pendingSequence and its trigger; held while a request is posted or applied. Device
        callbacks take it to decide on their request, start takes it to enter seqUpdating, so a
        request decided before Start cannot land after it. */
    std::recursive_mutex sequenceLock;

    // The update file's validation results, set when the session is made (the checked file's).
    int updFileValid;          ///< 1 when the update file passed validation
    int updVersion;            ///< the file's version (123 is 1.23); -1 when invalid
    int updTotalLength;        ///< total section data length; 0 when invalid
    SectionTable sectionTable; ///< sectionVersion, sectionLength, sectionCrc, sectionFlag
    /** The bytes of the update file that passed validation: all that is sent comes from here,
        never from the file read again. Empty when invalid. Read by the worker. */
    std::vector<std::uint8_t> updFileBytes;

    /** The device's version as the ready screen shows it (102 is 1.02); -1 when none is known. */
    std::atomic<int> currentVersion { -1 };

    /** The device controller; null before open and after close. */
    HidCtrl* hidCtrl = nullptr;

    /** The transfer's exchanges with the device: replyBuffer, replyEvent and the stop. */
    link::ReplyChannel replyChannel;

    /** The device controller's callbacks (HidHandler): a device gone or found on the watcher
        thread, an input report on the message thread. */
    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;

protected:
    /** Starts the worker on run(); false when the system refuses a thread. Owner's thread. A test
        overrides it to stand in for a worker (or for a system that refuses one). */
    virtual bool startWorker();

    /** Called on the watcher thread by a device callback right before it takes sequenceLock to
        decide on its request. Does nothing; a test overrides it to know that the callback now
        waits for the lock it holds. */
    virtual void deviceEventTakesLock() {}

    /** The worker's body: the transfer, then its final request. Worker thread. */
    void run();

private:
    class WorkerLink;

    /** What a device callback asks for: outside seqUpdating the sequence (ready or not
        connected), in seqUpdating an empty reply that ends the worker's wait. Watcher thread. */
    void reportDeviceEvent (int wantedSequence, DeviceEvent event);

    /** Posts a sequence request from a non-owner thread (one slot, latest wins). */
    void requestSequence (int newSequence);

    /** Applies pendingSequence by the rule of updateSequence and clears it. Under sequenceLock. */
    void applyPendingSequence();

    /** The view of the state as it is now. */
    SessionView currentView() const;

    /** Rebuilds the view and hands it to the listener when it differs from the one shown. */
    void publish();

    const std::string filePath;
    Listener& listener;
    transfer::TransferObserver* observer = nullptr;

    SessionView shown;                          ///< the view the listener was last given
    std::atomic<double> workerProgress { 0.0 }; ///< the worker's latest progress, taken by applyPending
    std::string toldDeniedDevice;               ///< the denied device already told of

    std::thread worker;
    std::atomic<bool> startedWorker { false }; ///< at most one worker per session
    std::atomic<bool> ended { false };
    std::atomic<bool> succeeded { false };

    std::atomic<bool> goneSinceFound { false }; ///< a device went during the transfer, none found since
    std::atomic<DeviceEvent> exchangeEvent { DeviceEvent::none };     ///< during the current exchange
    std::atomic<DeviceEvent> lastExchangeEvent { DeviceEvent::none }; ///< of the exchange that ended last

    UpdateSession (const UpdateSession&) = delete;
    UpdateSession& operator= (const UpdateSession&) = delete;
};

} // namespace zeq
