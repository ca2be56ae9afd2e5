#include "Flash.h"

#include "AttachedDevices.h"
#include "DeviceIds.h"
#include "ChosenDeviceHost.h"
#include "DeviceSelector.h"
#include "FlashReport.h"
#include "Question.h"
#include "OnMessageThread.h"
#include "SystemWording.h"
#include "TransferText.h"
#include "UpdateSession.h"
#include "Zequpd.h"

#include <chrono>
#include <cmath>
#include <ostream>

namespace zeq::tool
{

namespace
{
using Clock = std::chrono::steady_clock;
using zeq::platform::HidAccess;
using zeq::platform::HidDeviceInfo;

/** How long a device whose access is still being set up is waited for. */
constexpr int accessSettleMs = 5000;
/** How long the device controller may take to report the device that the list already shows. */
constexpr int connectMs = 2000;

//==============================================================================
/** zequpd as the owner of the update session: it asks the session for no screen (there is none)
    and hears the transfer's steps, which it puts into the report, naming the first failure in
    words. The steps come on the session's worker while the command's thread waits for the
    transfer's end, so the report is written by one thread at a time. */
class FlashObserver final : public zeq::UpdateSession::Listener, public zeq::transfer::TransferObserver
{
public:
    using Reply = zeq::transfer::Reply;
    using TransferStep = zeq::transfer::TransferStep;

    FlashObserver (const SectionTable& t, FlashReport& r, int version, std::uint32_t length)
        : table (t),
          report (r),
          fileVersion (version),
          totalLength (length)
    {
    }

    /** The session whose device events explain a failure; set before the transfer starts. */
    void watch (const zeq::UpdateSession& s) { session = &s; }

    // The command waits for the worker's end itself; the views are not drawn anywhere.
    void sessionNeedsTurn() override {}
    void sessionViewChanged (const zeq::SessionView&) override {}

    void stepBegins (const TransferStep& step) override
    {
        begins();
        current = step;
    }

    void progressSet (double value) override
    {
        begins();
        report.progress (static_cast<int> (std::lround (value * 100.0)), current);
    }

    void stepAnswered (const TransferStep& step, const Reply& reply) override
    {
        using zeq::transfer::REPLY_ACK;
        using zeq::transfer::REPLY_BUSY;
        using zeq::transfer::REPLY_FINISHED;
        // An unanswered request has no reply code to show, so it gives no section line.
        if (step.kind == TransferStep::Kind::sectionRequest && reply.answered)
        {
            const bool accepted = reply.code == REPLY_ACK;
            // Sections count from 1 and the table from 0: section 3 has its length in
            // sectionLength[2].
            const auto blocks = zeq::transfer::blockCount (table.sectionLength[step.section - 1]);
            report.section (step.section, accepted, accepted ? static_cast<int> (blocks) : 0, reply.code);
        }
        else if (step.kind == TransferStep::Kind::finishRequest && reply.answered
                 && (reply.code == REPLY_BUSY || reply.code == REPLY_FINISHED))
            report.finishing (reply.code == REPLY_BUSY, reply.progress);
    }

    void sectionReceived (int, std::uint32_t length) override { bytes += length; }

    void failed (const zeq::transfer::TransferFailure& failure) override
    {
        firstFailure = describeFailure (failure,
                                        session != nullptr ? session->eventOfLastExchange() : DeviceEvent::none);
    }

    /** The first failure in words; empty when none. Once the worker has ended. */
    const std::string& failure() const { return firstFailure; }

    /** Section data bytes the device took whole. Once the worker has ended. */
    std::uint64_t acceptedBytes() const { return bytes; }

private:
    /** The transfer's first word (its progress set to 0) is the report's start. */
    void begins()
    {
        if (! startTold)
            report.started (fileVersion, totalLength);
        startTold = true;
    }

    const SectionTable& table;
    FlashReport& report;
    const int fileVersion;
    const std::uint32_t totalLength;
    const zeq::UpdateSession* session = nullptr;
    TransferStep current;
    bool startTold = false;
    std::string firstFailure;
    std::uint64_t bytes = 0;
};

//==============================================================================
/** One run of the command: the steps from the file to the result. */
class Flash
{
public:
    Flash (const FlashOptions& o, Environment& e)
        : options (o),
          env (e),
          report (o.json ? makeJsonReport (e.out, e.err) : makeTextReport (e.out, e.err, progressTextOf (o, e)))
    {
    }

    int run()
    {
        if (! readUpdateFile())
            return end();
        result.fileVersion = fileVersion;

        env.host->watchAccessOf (zeq::device::vendorID, zeq::device::productID);
        if (options.devices.size() == 1)
            if (const auto named = DeviceSelector::parse (options.devices.front());
                named.kind == DeviceSelector::Kind::port)
                env.host->watchAccessOnlyAtPort (named.value); // no look at the others (one per child of a bench)
        env.host->buildDeviceList();
        updateDevice();
        onMessageThread ([this] { env.host->releaseDeviceList(); });
        return end();
    }

private:
    /** Checks the file as the updater does (UpdateFileCheck.h): the one rule, signature included. */
    bool readUpdateFile()
    {
        auto checked = checkFlashFile (options.file, env.trustedKeys, result);
        if (! checked)
            return false;
        auto& check = *checked;
        fileVersion = check.version;
        table = check.table;
        totalLength = check.totalLength;
        checkedFile = std::move (check);
        return true;
    }

    /** From the device found to the result: the version rule of --if-older, access, the
        transfer and the check after it. */
    void updateDevice()
    {
        if (! findDevice())
            return;
        report->identify (device);
        result.device = device;
        result.versionBefore = versionOfRelease (device.releaseNumber);
        if (options.ifOlder && ! isOlderThanFile (result.versionBefore))
            return;
        if (! checkAccess())
            return;

        // The device controller sees only the device that was found: if it goes, no other takes
        // its place, not even one the system gives the same path.
        bool complete = false;
        const auto chosen = std::make_shared<ChosenDeviceHost> (env.host, device.id);
        zeq::platform::installHidHost (chosen);
        {
            FlashObserver observer (table, *report, fileVersion, static_cast<std::uint32_t> (totalLength));
            zeq::UpdateSession session (std::move (checkedFile), options.file, observer);
            observer.watch (session);
            session.setTransferObserver (&observer);
            if (onMessageThread ([&] { return session.open(); }))
                complete = updateThrough (session, observer);
            else
                fail (exitFailed, "failed", "the device layer could not start: another device watcher is active");
            onMessageThread ([&] { session.close(); });
        }
        // The device is let go of (the session closed): it may restart and be seen again.
        zeq::platform::installHidHost (env.host);
        if (complete && options.verifySeconds > 0)
            checkRestart();
    }

    /** Waits (up to --wait) for the one ZEQ-470 to update: the only one attached, or the one
        --device names. */
    bool findDevice()
    {
        const auto deadline = Clock::now() + std::chrono::seconds (options.waitSeconds);
        const std::string named = options.devices.empty() ? std::string() : options.devices.front();
        bool announced = false;
        for (;;)
        {
            const auto attached = attachedDevices (*env.host);
            const auto selection = selectDevices (attached, options.devices);
            if (selection.problem.empty() && selection.devices.size() == 1)
            {
                device = selection.devices.front();
                return true;
            }
            if (selection.problem.empty() && selection.devices.size() > 1)
            {
                result.devices = selection.devices;
                return fail (exitUsage, "several-devices",
                             std::to_string (selection.devices.size())
                                 + " ZEQ-470s are attached: name the one to update with --device, or update them all "
                                   "with --all");
            }
            // A selector that names several devices is refused at once; one that names none may
            // yet name a device plugged in during the wait.
            if (! selection.problem.empty() && ! selection.noneMatched)
            {
                result.devices = attached;
                return fail (exitUsage, "usage", selection.problem + "; nothing was sent");
            }
            if (Clock::now() >= deadline)
            {
                const std::string waited = options.waitSeconds > 0
                                               ? " (waited " + std::to_string (options.waitSeconds) + " s)"
                                               : "";
                if (attached.empty())
                    return fail (exitNoDevice, "no-device", "no ZEQ-470 is attached" + waited);
                result.devices = attached;
                return fail (exitUsage, "usage", selection.problem + waited + "; nothing was sent");
            }
            if (! announced)
                report->waiting (named, options.waitSeconds);
            announced = true;
            if (env.stop.waitFor (10))
                return interrupted ("interrupted while waiting for the device");
        }
    }

    /** --if-older: true for a device older than the file; for another, its result (nothing sent). */
    bool isOlderThanFile (int deviceVersion)
    {
        const auto verdict = versionVerdict (deviceVersion, fileVersion);
        if (verdict.empty())
            return true;
        report->found ({ device.path, device.releaseNumber, deviceVersion, fileVersion, options.file });
        result.status = verdict;
        return false;
    }

    /** After a completed update, with the device let go of: waits up to --verify seconds for it
        to come back from its restart (a new appearance on the same port, or with the same serial)
        and compares the version it reports with the file's. */
    void checkRestart()
    {
        result.verifySeconds = options.verifySeconds;
        if (device.port.empty() && device.serial.empty())
        {
            result.check = RestartCheck::unknownDevice;
            return;
        }
        report->verifying (result, options.verifySeconds);
        const auto deadline = Clock::now() + std::chrono::seconds (options.verifySeconds);
        for (;;)
        {
            for (const auto& d : attachedDevices (*env.host))
                if (d.id != device.id && isSameDevice (d, device))
                    return cameBack (d);
            if (Clock::now() >= deadline)
            {
                result.check = RestartCheck::notBack;
                return;
            }
            if (env.stop.waitFor (10))
            {
                result.check = RestartCheck::stopped;
                return;
            }
        }
    }

    void cameBack (const HidDeviceInfo& again)
    {
        result.versionAfter = versionOfRelease (again.releaseNumber);
        if (result.versionAfter == fileVersion)
        {
            result.check = RestartCheck::verified;
            return;
        }
        result.check = RestartCheck::otherVersion;
        fail (exitOldVersionAfter, "failed",
              "the device reports " + versionText (result.versionAfter) + " after the update");
    }

    /** The device must be open to this user for reading and writing. */
    bool checkAccess()
    {
        if (device.access == HidAccess::pending)
        {
            settleAccess (*env.host, device.path, env.stop, accessSettleMs);
            if (env.stop.requested())
                return interrupted ("interrupted while waiting for access to the device");
            const auto now = attachedDevices (*env.host, device.path);
            if (now.empty())
                return fail (exitNoDevice, "gone", deviceName (device.path) + " went away; nothing was sent");
            device = now.front();
        }
        if (device.access == HidAccess::granted)
            return true;
        if (device.access == HidAccess::inUse)
            return inUse();
        result.fix = accessFix();
        return fail (exitNoAccess, "no-access",
                     "cannot update " + deviceName (device.path) + ": " + accessProblem (device));
    }

    /** From the open device session to the transfer's end; false when it stopped before. */
    bool updateThrough (zeq::UpdateSession& session, FlashObserver& observer)
    {
        const auto connected = [&session] { return session.hidCtrl->connection.load() != HidCtrl::connNone; };
        const auto limit = Clock::now() + std::chrono::milliseconds (connectMs);
        while (! connected() && Clock::now() < limit)
            if (env.stop.waitFor (10))
                return interrupted ("interrupted while opening the device");
        if (! connected())
        {
            // Another program may have taken the device since it was listed.
            const auto now = attachedDevices (*env.host, device.path);
            if (! now.empty() && now.front().id == device.id && now.front().access == HidAccess::inUse)
                return inUse();
            return wentAway();
        }

        // There is no language screen: the session goes on to the ready screen at once, which
        // shows the device that the question then names and Start updates.
        session.proceed();
        const auto shown = session.view();
        if (shown.sequence != zeq::seqReady)
            return wentAway();
        report->found ({ device.path, device.releaseNumber, shown.deviceVersion, fileVersion, options.file });
        if (! options.yes && ! confirmed (shown.deviceVersion))
            return false;

        if (env.stop.requested())
            return interrupted ("interrupted before the update started");
        const auto began = Clock::now();
        {
            const StopRequest::Scope stopping (env.stop, [&session] { session.stopTransfer(); });
            // Start refuses when the device shown went meanwhile (or was taken over by another).
            if (! session.start())
                return wentAway();
            while (! session.workerEnded())
                env.stop.waitFor (10);
            session.stopWorker();
        }
        session.applyPending();
        const bool complete = session.transferSucceeded();
        result.seconds = std::chrono::duration<double> (Clock::now() - began).count();
        result.packets = session.replyChannel.packetsSent();
        result.bytes = observer.acceptedBytes();

        if (complete)
            return true;
        if (session.replyChannel.isStopped())
            return interrupted ("interrupted: the transfer stopped after " + std::to_string (result.packets)
                                + " packets and sent nothing more; the device can be updated again");
        return fail (exitFailed, "failed",
                     updateFailedPrefix
                         + (observer.failure().empty() ? std::string ("the transfer failed") : observer.failure()));
    }

    bool wentAway()
    {
        return fail (exitNoDevice, "gone",
                     deviceName (device.path) + " that was found went away; nothing was sent (a device plugged in "
                     "meanwhile is another one: start again to update it)");
    }

    bool inUse()
    {
        return fail (exitInUse, "in-use", "cannot update " + deviceName (device.path) + ": " + accessProblem (device));
    }

    bool confirmed (int deviceVersion)
    {
        const auto answer = askOnTerminal (env, "Update " + deviceName (device.path) + " from "
                                                    + versionText (deviceVersion) + " to " + versionText (fileVersion)
                                                    + "? [y/N] ");
        if (answer == Answer::stopped)
            return interrupted ("interrupted before the update started");
        if (answer == Answer::yes)
            return true;
        return fail (exitDeclined, "not-confirmed", "not updated: the update was not confirmed");
    }

    // Records why the run ends and prints nothing. It always returns false, so a step can record
    // its failure and leave in one statement.
    bool fail (int status, const char* name, std::string reason)
    {
        result.exitStatus = status;
        result.status = name;
        result.reason = std::move (reason);
        return false;
    }

    bool interrupted (std::string reason) { return fail (exitInterrupted, "interrupted", std::move (reason)); }

    int end()
    {
        report->result (result);
        report->summary (summarize ({ resultJson (result) }, false, false));
        return result.exitStatus;
    }

    const FlashOptions& options;
    Environment& env;
    std::unique_ptr<FlashReport> report;
    SectionTable table;
    UpdateFileCheck checkedFile; ///< the file as it passed validation, its bytes all that is sent
    int fileVersion = -1;
    int totalLength = 0;
    HidDeviceInfo device;
    FlashResult result { exitSuccess, "complete" };
};
} // namespace

/** The text report's progress: plain mode when asked for or when the terminal is dumb. */
ProgressText progressTextOf (const FlashOptions& o, const Environment& e)
{
    // Tested before outIsTerminal, so a dumb terminal gets lines rather than a bar drawn with
    // escape sequences.
    if (o.plain || e.dumbTerminal)
        return ProgressText::everyTenPercent;
    return e.outIsTerminal ? ProgressText::inPlace : ProgressText::everyChange;
}

std::optional<UpdateFileCheck> checkFlashFile (const std::string& path,
                                               const std::vector<zeq::signature::PublicKey>& keys, FlashResult& refusal)
{
    auto check = checkUpdateFile (path, keys);
    if (! check.readable())
    {
        refusal = { exitFileNotAccessible, "unreadable-file", "cannot read " + updateFileRefusalText (path, check) };
        return std::nullopt;
    }
    if (! check.valid)
    {
        refusal = { exitInvalidFile, "invalid-file",
                    check.refusedForSignature()
                        ? refusalReason (path, check) + "; nothing was sent"
                        : path + " is not a valid update file: " + refusalReason (path, check) + "; nothing was sent" };
        return std::nullopt;
    }
    return check;
}

std::string versionVerdict (int deviceVersion, int fileVersion)
{
    if (deviceVersion == fileVersion)
        return "current";
    return deviceVersion > fileVersion ? "newer" : std::string();
}

int runFlash (const FlashOptions& options, Environment& env)
{
    return Flash (options, env).run();
}

} // namespace zeq::tool
