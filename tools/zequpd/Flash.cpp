#include "Flash.h"

#include "AttachedDevices.h"
#include "DeviceIds.h"
#include "ChosenDeviceHost.h"
#include "FlashReport.h"
#include "OnMessageThread.h"
#include "TransferText.h"
#include "UpdateSession.h"
#include "Zequpd.h"

#include <algorithm>
#include <cctype>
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

/** The text report's progress: plain mode when asked for or when the terminal is dumb. */
ProgressText progressTextOf (const FlashOptions& o, const Environment& e)
{
    if (o.plain || e.dumbTerminal)
        return ProgressText::everyTenPercent;
    return e.outIsTerminal ? ProgressText::inPlace : ProgressText::everyChange;
}

bool isYes (std::string answer)
{
    answer.erase (std::remove_if (answer.begin(), answer.end(), [] (unsigned char c) { return std::isspace (c); }),
                  answer.end());
    std::transform (answer.begin(), answer.end(), answer.begin(), [] (unsigned char c) { return std::tolower (c); });
    return answer == "y" || answer == "yes";
}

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
        : table (t), report (r), fileVersion (version), totalLength (length)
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
        if (step.kind == TransferStep::Kind::sectionRequest && reply.answered)
        {
            const bool accepted = reply.code == REPLY_ACK;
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
        firstFailure = describeFailure (failure, session != nullptr ? session->eventOfLastExchange() : DeviceEvent::none);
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
        : options (o), env (e),
          report (o.json ? makeJsonReport (e.out, e.err) : makeTextReport (e.out, e.err, progressTextOf (o, e)))
    {
    }

    int run()
    {
        if (! readUpdateFile())
            return end();

        env.host->watchAccessOf (zeq::device::vendorID, zeq::device::productID);
        env.host->buildDeviceList();
        const int status = updateDevice();
        onMessageThread ([this] { env.host->releaseDeviceList(); });
        return status;
    }

private:
    /** Checks the file as the updater does (UpdateFileCheck.h): the one rule, signature included. */
    bool readUpdateFile()
    {
        auto check = checkUpdateFile (options.file, env.trustedKeys);
        if (! check.readable())
            return fail (exitFileNotAccessible, "unreadable-file", "cannot read " + updateFileRefusalText (options.file, check));
        if (! check.valid)
            return fail (exitInvalidFile, "invalid-file",
                         check.refusedForSignature()
                             ? refusalReason (options.file, check) + "; nothing was sent"
                             : options.file + " is not a valid update file: " + refusalReason (options.file, check)
                                   + "; nothing was sent");
        fileVersion = check.version;
        table = check.table;
        totalLength = check.totalLength;
        checkedFile = std::move (check);
        return true;
    }

    int updateDevice()
    {
        if (! findDevice() || ! checkAccess())
            return end();

        // The device controller sees only the device that was found: if it goes, no other takes
        // its place, not even one the system gives the same path.
        const auto chosen = std::make_shared<ChosenDeviceHost> (env.host, device.id);
        zeq::platform::installHidHost (chosen);
        {
            FlashObserver observer (table, *report, fileVersion, static_cast<std::uint32_t> (totalLength));
            zeq::UpdateSession session (std::move (checkedFile), options.file, observer);
            observer.watch (session);
            session.setTransferObserver (&observer);
            if (onMessageThread ([&] { return session.open(); }))
                updateThrough (session, observer);
            else
                fail (exitFailed, "failed", "the device layer could not start: another device watcher is active");
            onMessageThread ([&] { session.close(); });
        }
        zeq::platform::installHidHost (env.host);
        return end();
    }

    /** Waits (up to --wait) for the one ZEQ-470 to update. */
    bool findDevice()
    {
        const auto deadline = Clock::now() + std::chrono::seconds (options.waitSeconds);
        const std::string which = options.device.empty() ? "no ZEQ-470 is attached" : "no ZEQ-470 at " + options.device;
        bool announced = false;
        for (;;)
        {
            const auto devices = attachedDevices (*env.host, options.device);
            if (devices.size() == 1)
            {
                device = devices.front();
                return true;
            }
            if (devices.size() > 1)
            {
                result.devices = devices;
                return fail (exitUsage, "several-devices",
                             std::to_string (devices.size()) + " ZEQ-470s are attached: name the one to update with --device PATH");
            }
            if (Clock::now() >= deadline)
                return fail (exitNoDevice, "no-device",
                             which + (options.waitSeconds > 0 ? " (waited " + std::to_string (options.waitSeconds) + " s)" : ""));
            if (! announced)
                report->waiting (options.device, options.waitSeconds);
            announced = true;
            if (env.stop.waitFor (10))
                return interrupted ("interrupted while waiting for the device");
        }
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
                return fail (exitNoDevice, "no-device", deviceName (device.path) + " went away");
            device = now.front();
        }
        if (device.access == HidAccess::granted)
            return true;
        if (device.access == HidAccess::inUse)
            return inUse();
        result.fix = accessFix();
        return fail (exitNoAccess, "no-access", "cannot update " + deviceName (device.path) + ": " + accessProblem (device));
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
                     "the update failed: " + (observer.failure().empty() ? std::string ("the transfer failed") : observer.failure()));
    }

    bool wentAway()
    {
        return fail (exitNoDevice, "no-device",
                     deviceName (device.path) + " that was found went away; nothing was sent (a device plugged in "
                     "meanwhile is another one: start again to update it)");
    }

    bool inUse()
    {
        return fail (exitInUse, "in-use", "cannot update " + deviceName (device.path) + ": " + accessProblem (device));
    }

    bool confirmed (int deviceVersion)
    {
        // Only an answer typed after the question counts. What was typed before is dropped before
        // the question is shown rather than after, so that nothing typed once it shows is lost.
        if (env.discardTypedAhead)
            env.discardTypedAhead();
        // Asked on the terminal's standard error: standard output may be a file or a pipe, where a
        // question nobody sees would look like a hang.
        auto& prompt = env.err;
        prompt << "Update " << deviceName (device.path) << " from " << versionText (deviceVersion) << " to "
               << versionText (fileVersion) << "? [y/N] ";
        prompt.flush();
        const auto answer = env.readAnswer ? env.readAnswer() : std::nullopt;
        if (! answer.has_value())
            prompt << "\n"; // the input ended or a signal came: the prompt's line ends here
        if (env.stop.requested())
            return interrupted ("interrupted before the update started");
        if (answer.has_value() && isYes (*answer))
            return true;
        return fail (exitDeclined, "not-confirmed", "not updated: the update was not confirmed");
    }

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

int runFlash (const FlashOptions& options, Environment& env)
{
    return Flash (options, env).run();
}

} // namespace zeq::tool
