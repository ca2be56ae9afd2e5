// Drives the real update session against the emulated ZEQ-470 on the in-process simulated HID host,
// without a window: the session, its device controller and watcher, the host, the device model and
// the transfer worker all run as in the program; only the USB wire is simulated. The test thread is
// the message thread and the session's owner, so every wait here pumps the message loop (input
// reports and the owner's turns arrive through it) until a condition holds, with a generous limit
// that only a failing test reaches.
//
// Each test has a fresh simulated host and a folder of its own for the update file, whose path is
// handed to the session: no two tests share a file, so the suites run in parallel.
#pragma once

#include "DeviceModel.h"
#include "HidCtrl.h"
#include "MessageLoop.h"
#include "SimulatedHidHost.h"
#include "UpdateFileCheck.h"
#include "UpdateFileWriter.h"
#include "UpdateSession.h"
#include "transfer/TransferProtocol.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zeq::sessiontest
{
using zeq::emulator::DeviceModel;
using zeq::emulator::FaultKind;
using zeq::emulator::FaultPlan;
using zeq::emulator::SimulatedHidHost;
using zeq::emulator::Step;
using zeq::emulator::StepFault;
using zeq::emulator::StepKind;

using zeq::harness::pumpPending;
using zeq::harness::pumpUntil;

/** Deterministic bytes that differ from section to section and from offset to offset, so that a
    block read from the wrong place or sent out of order fails the device's CRC check. */
inline std::vector<std::uint8_t> patternBytes (std::size_t length, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes (length);
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : bytes)
    {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t> (x >> 24);
    }
    return bytes;
}

using Sections = std::array<zeq::SectionSource, zeq::upd::sectionCount>;

/** Seven sections of the given lengths, each with its own bytes and version 0x0100 + k. */
inline Sections sectionsOfLengths (const std::array<std::size_t, zeq::upd::sectionCount>& lengths)
{
    Sections sections;
    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        sections[i].data = patternBytes (lengths[i], static_cast<std::uint32_t> (i + 1));
        sections[i].version = static_cast<std::uint16_t> (0x0100 + i + 1);
        sections[i].flag = (i % 2) == 0;
    }
    return sections;
}

/** The sections of the sample update file: seven small ones (1 to 7 bytes). */
inline Sections sampleSections()
{
    return sectionsOfLengths ({ 1, 2, 3, 4, 5, 6, 7 });
}

/** Hexadecimal, upper case, two digits. */
inline std::string hex2 (unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    return { digits[(value >> 4) & 15], digits[value & 15] };
}

/** The device's view of the exchange, one word per packet: "start", "sec3", "blk4.1" (section 4,
    block 1) or "fin", then ":" and the reply code the device made, or ":--" when it stayed silent
    (a fault). Built from the device model's own records, so it shows what reached the device. */
inline std::string traceOf (const zeq::emulator::ModelReport& report)
{
    std::string trace;
    for (const auto& p : report.packets)
    {
        if (! trace.empty())
            trace += ' ';
        switch (p.step.kind)
        {
            case StepKind::start: trace += "start"; break;
            case StepKind::section: trace += "sec" + std::to_string (p.step.section); break;
            case StepKind::block:
                trace += "blk" + std::to_string (p.step.section) + "." + std::to_string (p.step.block);
                break;
            case StepKind::finish: trace += "fin"; break;
            case StepKind::unexpected: trace += "unexpected"; break;
        }
        trace += ":" + (p.reply ? hex2 (*p.reply) : std::string ("--"));
    }
    return trace;
}

/** One packet as the updater sent it, seen on the worker thread at the moment of sending, with
    the progress the worker had set then (what the next view shows). */
struct SentPacket
{
    std::vector<std::uint8_t> bytes;
    double progressAtSend = 0.0;
};

/** A folder of its own in the system's temporary folder, removed with its contents at the end. */
class TestFolder
{
public:
    TestFolder()
        : folder (juce::File::createTempFile ("-zeq-test")),
          made (folder.createDirectory().wasOk())
    {
    }
    ~TestFolder() { folder.deleteRecursively(); }

    const juce::File& file() const { return folder; }
    bool created() const { return made; }

private:
    juce::File folder;
    bool made;

    TestFolder (const TestFolder&) = delete;
    TestFolder& operator= (const TestFolder&) = delete;
};

/** A valid update file (version 1.23, seven small sections) in a folder of its own, removed at the
    end: for a screen that is fed its views, whose session opens on a file as the program's does. */
class SampleUpdateFile
{
public:
    SampleUpdateFile()
    {
        const auto image = zeq::buildUpdateImage ("123", sampleSections());
        made = folder.created() && file().replaceWithData (image.data(), image.size());
    }

    juce::File file() const { return folder.file().getChildFile (zeq::upd::fileName); }
    std::string path() const { return file().getFullPathName().toStdString(); }
    bool written() const { return made; }

private:
    TestFolder folder;
    bool made = false;
};

/** The fixture's world: a fresh simulated host installed for each test, the emulated device on
    demand, an update file in the test's own folder, and every packet sent on the host. The session
    whose progress is recorded with each packet is set by the fixture that makes it (observe). */
class SimulatedDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.created()) << folder.file().getFullPathName();
        host = std::make_shared<SimulatedHidHost>();
        zeq::platform::installHidHost (host);

        host->setOutputObserver ([this] (zeq::platform::HidDeviceId, const std::uint8_t* data, std::size_t length) {
            const auto* session = observed.load();
            const std::lock_guard<std::mutex> hold (sentLock);
            sent.push_back ({ std::vector<std::uint8_t> (data, data + length),
                              session != nullptr ? session->workerProgressNow() : -1.0 });
        });
    }

    void TearDown() override
    {
        pumpPending();
        host->setOutputObserver (nullptr);
        zeq::platform::installHidHost (nullptr);
    }

    /** ZEQ470UP.upd in the test's own folder (it need not exist). */
    juce::File updateFile() const { return folder.file().getChildFile (zeq::upd::fileName); }
    std::string updateFilePath() const { return updateFile().getFullPathName().toStdString(); }

    /** Writes the update file with these sections and keeps them for comparison. */
    void writeUpdate (const Sections& newSections, const std::string& versionDigits = "123")
    {
        sections = newSections;
        writeUpdateBytes (zeq::buildUpdateImage (versionDigits, sections));
    }

    /** Writes the update file as these bytes. */
    void writeUpdateBytes (const std::vector<std::uint8_t>& bytes)
    {
        ASSERT_TRUE (updateFile().replaceWithData (bytes.data(), bytes.size()));
    }

    /** Plugs in the emulated device with a fault plan and a release number. */
    std::shared_ptr<DeviceModel> plugDevice (FaultPlan plan = {}, std::uint16_t release = 0x0102)
    {
        auto model = std::make_shared<DeviceModel> (release, std::move (plan));
        host->plugModel (model);
        return model;
    }

    /** The session whose worker progress goes with each packet sent (null: none). Set it before
        the session's worker starts and clear it once the worker has ended. */
    void observe (const UpdateSession* session) { observed = session; }

    std::vector<SentPacket> sentPackets()
    {
        const std::lock_guard<std::mutex> hold (sentLock);
        return sent;
    }

    void clearSentPackets()
    {
        const std::lock_guard<std::mutex> hold (sentLock);
        sent.clear();
    }

    TestFolder folder;
    std::shared_ptr<SimulatedHidHost> host;
    Sections sections;

private:
    std::atomic<const UpdateSession*> observed { nullptr }; // read on the worker thread
    std::mutex sentLock;
    std::vector<SentPacket> sent;
};

/** The session's owner in the tests, as the window is one: it answers sessionNeedsTurn with a turn
    on the message thread (an asynchronous update, which calls applyPending there) and records each
    view it is given. A call that reaches it while no session is attached, and a view handed to it
    on another thread than the message thread, count as faults of the session. */
class TestOwner final : public UpdateSession::Listener, private juce::AsyncUpdater
{
public:
    ~TestOwner() override { cancelPendingUpdate(); }

    /** From now on the owner's turns go to session (null: to none). Clears the recorded views and
        drops a turn still pending for the session before. Message thread. */
    void attach (UpdateSession* session)
    {
        cancelPendingUpdate();
        attached = session;
        views.clear();
    }

    /** Every view the attached session has handed over, in order. Message thread. */
    std::vector<SessionView> views;

    /** Calls that came while no session was attached (after the session was destroyed). Any
        thread. */
    int lateCalls() const { return late.load(); }

    /** Views handed over on another thread than the message thread. Any thread. */
    int viewsOffTheOwnersThread() const { return offThread.load(); }

    void sessionNeedsTurn() override
    {
        if (attached.load() == nullptr)
            ++late;
        triggerAsyncUpdate();
    }

    void sessionViewChanged (const SessionView& view) override
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            ++offThread;
            return;
        }
        if (attached.load() == nullptr)
            ++late;
        views.push_back (view);
    }

private:
    void handleAsyncUpdate() override
    {
        if (auto* session = attached.load())
            session->applyPending();
    }

    std::atomic<UpdateSession*> attached { nullptr };
    std::atomic<int> late { 0 }, offThread { 0 };
};

/** The fixture of the session's tests: the world above and the session under test, owned by a
    TestOwner on the test thread. "OK" is proceed, "Start" is start, and quitting is stopWorker
    (or, for a quit the system asks for, destroying the session, as the window's destruction does). */
class SessionTest : public SimulatedDeviceTest
{
protected:
    void TearDown() override
    {
        destroySession();
        SimulatedDeviceTest::TearDown();
        EXPECT_EQ (owner.lateCalls(), 0) << "the session called its owner after it was destroyed";
        EXPECT_EQ (owner.viewsOffTheOwnersThread(), 0) << "a view was handed over on another thread";
    }

    /** Checks the update file (as the window does at start-up), makes a session of type Session
        for it and opens it: from here on the device may be reported. */
    template <typename Session = UpdateSession>
    Session& createSession()
    {
        destroySession();
        auto check = UpdateSession::checkUPD (updateFilePath());
        refusal = check.valid ? std::string() : updateFileRefusalText (updateFilePath(), check);
        auto made = std::make_unique<Session> (std::move (check), updateFilePath(), owner);
        auto& created = *made;
        session = std::move (made);
        owner.attach (session.get());
        observe (session.get());
        session->open();
        matchedWhenCreated = session->hidCtrl->connection.load() != HidCtrl::connNone;
        return created;
    }

    /** Destroys the session (its worker ended, its device controller finalised), as the window's
        destruction does; harmless without one. */
    void destroySession()
    {
        session.reset();
        observe (nullptr);
        owner.attach (nullptr);
    }

    /** What the session shows now. */
    const SessionView& shown() const { return session->view(); }

    /** OK on the language screen. */
    void proceed()
    {
        ASSERT_EQ (shown().sequence, zeq::seqLanguage);
        session->proceed();
    }

    /** Waits until the device controller holds the device (the watcher polls every 10 ms) and the
        session has been told. The watcher marks the controller connected just before it calls
        the session's matchingCallBack; a Start in between would see that callback arrive during
        the transfer, which ends the wait for a reply. A device the watcher found sets the
        session's currentVersion; one the controller matched itself while the session was being
        opened comes with no callback, so there only a short settling time is given to a callback
        that may still be on its way. */
    bool deviceKnown()
    {
        if (! pumpUntil ([this] { return session->hidCtrl->connection.load() != HidCtrl::connNone; }))
            return false;
        const auto told = [this] { return session->currentVersion.load() == session->hidCtrl->version.load(); };
        if (! matchedWhenCreated)
            return pumpUntil (told);
        pumpUntil (told, 100);
        return true;
    }

    /** Makes the session, plugs the emulated device in with plan and waits until the session has
        recorded it and posted its request for the ready screen (the last thing its callback does;
        the request waits while the language screen shows). The watcher reports a device on its own
        thread, and the device controller marks it connected before it calls the session, so OK
        and Start given as soon as the controller shows the device can come while the session's
        callback is still under way; the callback then finds the transfer running and, as it must
        for a device arriving mid-transfer, wakes the worker with an empty reply, which fails the
        update. A user cannot press two buttons within that window; a test on a loaded machine can. */
    std::shared_ptr<DeviceModel> createSessionThenPlug (FaultPlan plan = {})
    {
        createSession();
        auto device = plugDevice (std::move (plan));
        const bool settled = pumpUntil ([this] {
            const std::lock_guard<std::recursive_mutex> hold (session->sequenceLock);
            return session->pendingSequence == zeq::seqReady && session->currentVersion.load() == 102;
        });
        EXPECT_TRUE (settled) << "the device's arrival never reached the session";
        return device;
    }

    /** OK, then Start on the ready screen. */
    void proceedThenStart()
    {
        proceed();
        ASSERT_EQ (shown().sequence, zeq::seqReady);
        ASSERT_TRUE (session->start());
    }

    /** Whether the transfer has ended: a final screen shows and the worker is gone. */
    bool transferEnded() const
    {
        const int s = shown().sequence;
        return (s == zeq::seqComplete || s == zeq::seqError) && ! session->workerRunning();
    }

    /** OK, then Start once the device is known, then waits for the end of the transfer. Returns
        the final sequence. */
    int runUpdate (int limitMs = 10000)
    {
        EXPECT_TRUE (deviceKnown());
        proceed();
        EXPECT_EQ (shown().sequence, zeq::seqReady);
        EXPECT_TRUE (session->start());
        EXPECT_TRUE (pumpUntil ([this] { return transferEnded(); }, limitMs)) << "the transfer did not end";
        return shown().sequence;
    }

    TestOwner owner; // outlives the session, which holds it
    std::unique_ptr<UpdateSession> session;
    /** Why the update file was refused when the session was made, as the window says it
        (updateFileRefusalText); empty for a valid file. */
    std::string refusal;
    bool matchedWhenCreated = false; // the controller held the device when the session was opened
};

} // namespace zeq::sessiontest
