// Drives the real MainComponent against the emulated ZEQ-470 on the in-process simulated HID host:
// the component, its device controller and watcher, the host, the device model and the transfer
// worker all run as in the program; only the USB wire is simulated. The test thread is the message
// thread, so every wait here pumps the message loop (input reports and sequence requests arrive
// through it) until a condition holds, with a generous limit that only a failing test reaches.
#pragma once

#include "AlineButton.h"
#include "DeviceModel.h"
#include "FileLocations.h"
#include "HidCtrl.h"
#include "MainComponent.h"
#include "MessageLoop.h"
#include "SimulatedHidHost.h"
#include "screens/SystemWording.h"
#include "UpdateFileWriter.h"
#include "transfer/TransferProtocol.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zeq::apptest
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

/** The English text that says a connected device may not be opened, as written for the system the
    tests run on (Linux names the udev rule, Windows has none to install). Written out here rather
    than read from the text file, so that the screens are checked against what a user must read. */
inline juce::String englishAccessDeniedText()
{
    if (zeq::accessDeniedText() == zeq::TextId::deviceAccessDeniedWindows)
        return "Your ZEQ-470 is connected, but Windows does not let this user open it. Unplug the device "
               "and plug it in again; if this message stays, ask the administrator of this computer.";
    return "Your ZEQ-470 is connected, but this user may not open it. Install the udev rule that comes with the "
           "updater (see its README), then unplug the device and plug it in again.";
}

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
            case StepKind::start:      trace += "start"; break;
            case StepKind::section:    trace += "sec" + std::to_string (p.step.section); break;
            case StepKind::block:      trace += "blk" + std::to_string (p.step.section) + "." + std::to_string (p.step.block); break;
            case StepKind::finish:     trace += "fin"; break;
            case StepKind::unexpected: trace += "unexpected"; break;
        }
        trace += ":" + (p.reply ? hex2 (*p.reply) : std::string ("--"));
    }
    return trace;
}

/** One packet as the updater sent it, seen on the worker thread at the moment of sending, with
    the progress value the screen showed then. */
struct SentPacket
{
    std::vector<std::uint8_t> bytes;
    double progressAtSend = 0.0;
};

/** The fixture: a fresh simulated host installed for each test, an update file beside the test
    executable, the emulated device on demand, and the component under test. */
class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Everything here is drawn offscreen: keep the toolkit off any X server that happens to run
        // (with no DISPLAY it tries ":0.0", and a server that goes away mid-test ends the process).
        // (putenv: also in the Windows C runtime, where the variables do not matter.)
        static char noDisplay[] = "DISPLAY=:4711";
        ::putenv (noDisplay);

        // English texts whatever the machine's locale.
        static char english[] = "LANGUAGE=en";
        static char englishLocale[] = "LC_ALL=en_US.UTF-8";
        ::putenv (english);
        ::putenv (englishLocale);

        host = std::make_shared<SimulatedHidHost>();
        zeq::platform::installHidHost (host);

        host->setOutputObserver ([this] (zeq::platform::HidDeviceId, const std::uint8_t* data, std::size_t length) {
            const std::lock_guard<std::mutex> hold (sentLock);
            sent.push_back ({ std::vector<std::uint8_t> (data, data + length),
                              observed != nullptr ? observed->session().workerProgressNow() : -1.0 });
        });
    }

    void TearDown() override
    {
        destroyComponent();
        pumpPending();
        host->setOutputObserver (nullptr);
        zeq::platform::installHidHost (nullptr);
        updateFile().deleteFile();
    }

    static juce::File updateFile()
    {
        return getExecutableFile().getParentDirectory().getChildFile (zeq::upd::fileName);
    }

    /** Writes ZEQ470UP.upd beside the test executable and keeps its sections for comparison. */
    void writeUpdate (const Sections& newSections, const std::string& versionDigits = "123")
    {
        sections = newSections;
        const auto image = zeq::buildUpdateImage (versionDigits, sections);
        ASSERT_TRUE (updateFile().replaceWithData (image.data(), image.size()));
    }

    /** Plugs in the emulated device with a fault plan. */
    std::shared_ptr<DeviceModel> plugDevice (FaultPlan plan = {}, std::uint16_t release = 0x0102)
    {
        auto model = std::make_shared<DeviceModel> (release, std::move (plan));
        host->plugModel (model);
        return model;
    }

    /** Builds the component (or a test's subclass of it) at the running window's size (406 x 156),
        for the update file beside the test executable, with a session of type Session. */
    template <typename Component = MainComponent, typename Session = zeq::UpdateSession>
    Component& createComponent()
    {
        auto* created = new Component (updateFile().getFullPathName().toStdString(),
                                       [] (zeq::UpdateFileCheck check, std::string path, zeq::UpdateSession::Listener& l)
                                           -> std::unique_ptr<zeq::UpdateSession> {
                                           return std::make_unique<Session> (std::move (check), std::move (path), l);
                                       });
        component.reset (created);
        observed = component.get();
        matchedWhenCreated = component->session().hidCtrl->connection.load() != HidCtrl::connNone;
        component->setSize (406, 156);
        return *created;
    }

    /** The text the screen shows now, glyph by glyph. */
    juce::String shownText() const
    {
        juce::String shown;
        for (int i = 0; i < component->textLayout.getNumGlyphs(); ++i)
            shown += juce::String::charToString (component->textLayout.getGlyph (i).getCharacter());
        return shown;
    }

    /** Destroys the component as the window's deletion does (also on a system quit). */
    void destroyComponent()
    {
        component.reset();
        observed = nullptr;
    }

    /** Clicks a button the way the toolkit does (its click message) and handles the click. */
    void click (juce::Button& button)
    {
        int handled = 0;
        struct Counter : juce::Button::Listener
        {
            explicit Counter (int& n) : count (n) {}
            void buttonClicked (juce::Button*) override { ++count; }
            int& count;
        } counter (handled);

        button.addListener (&counter);
        button.triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return handled > 0; })) << "the click was never handled";
        button.removeListener (&counter);
    }

    /** OK on the language screen. */
    void pressOk()
    {
        ASSERT_EQ (component->session().sequence.load(), zeq::seqLanguage);
        click (*component->actionButton);
    }

    /** Waits until the device controller holds the device (the watcher polls every 10 ms) and the
        component has been told. The watcher marks the controller connected just before it calls
        the component's matchingCallBack; a Start pressed in between would see that callback
        arrive during the transfer, which ends the wait for a reply. A device the watcher found
        sets the component's currentVersion; one the controller matched itself while the
        component was being built comes with no callback, so there only a short settling time is
        given to a callback that may still be on its way. */
    bool deviceKnown()
    {
        if (! pumpUntil ([this] { return component->session().hidCtrl->connection.load() != HidCtrl::connNone; }))
            return false;
        const auto told = [this] { return component->session().currentVersion.load() == component->session().hidCtrl->version.load(); };
        if (! matchedWhenCreated)
            return pumpUntil (told);
        pumpUntil (told, 100);
        return true;
    }

    /** Whether the transfer has ended: final screen and worker gone. */
    bool transferEnded() const
    {
        const int s = component->session().sequence.load();
        return (s == zeq::seqComplete || s == zeq::seqError) && ! component->session().workerRunning();
    }

    /** OK, then Start once the device is known, then waits for the end of the transfer. Returns
        the final sequence. */
    int runUpdate (int limitMs = 10000)
    {
        EXPECT_TRUE (deviceKnown());
        pressOk();
        EXPECT_EQ (component->session().sequence.load(), zeq::seqReady);
        click (*component->actionButton);
        EXPECT_TRUE (pumpUntil ([this] { return transferEnded(); }, limitMs)) << "the transfer did not end";
        return component->session().sequence.load();
    }

    std::vector<SentPacket> sentPackets()
    {
        const std::lock_guard<std::mutex> hold (sentLock);
        return sent;
    }

    std::shared_ptr<SimulatedHidHost> host;
    std::unique_ptr<MainComponent> component;
    MainComponent* observed = nullptr; // read by the observer on the worker thread
    bool matchedWhenCreated = false; // the controller held the device when the component was built
    Sections sections;

    std::mutex sentLock;
    std::vector<SentPacket> sent;
};

} // namespace zeq::apptest
