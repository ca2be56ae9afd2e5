// The updater screen (MainComponent) in the tests, drawn offscreen at the running window's size
// (406 x 156) for an update file of the test's own (its path handed to the screen), on the
// simulated host of the session's tests. The screen's own tests feed it views (showView) and read
// what it draws; the window's tests with a live session press its buttons and let the session
// behind them run against the emulated device. The test thread is the message thread.
#pragma once

#include "SessionHarness.h"

#include "AlineButton.h"
#include "MainComponent.h"
#include "screens/SystemWording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace zeq::apptest
{
using zeq::sessiontest::DeviceModel;
using zeq::sessiontest::FaultKind;
using zeq::sessiontest::FaultPlan;
using zeq::sessiontest::Sections;
using zeq::sessiontest::sectionsOfLengths;
using zeq::sessiontest::SimulatedDeviceTest;
using zeq::sessiontest::Step;
using zeq::sessiontest::StepKind;
using zeq::sessiontest::TestFolder;

using zeq::harness::pumpPending;
using zeq::harness::pumpUntil;

/** Sleeps until a press guard armed before the call lets presses through again (the double-click
    interval and a margin). */
inline void waitOutThePressGuard()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (juce::MouseEvent::getDoubleClickTimeout() + 50));
}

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

/** Changes a button's role (change) and presses it (press) at once, as the rest of a double press
    would, and returns whether the press came within the press guard's interval (the double-click
    interval) after the change: only then does the press's outcome say anything about the guard.
    A loaded machine may take longer; then the interval is waited out (messages delivered) and the
    pair tried again, ten times at most. Message thread. */
template <typename Change, typename Press>
bool pressRightAfter (Change change, Press press)
{
    const auto interval = static_cast<juce::uint32> (juce::MouseEvent::getDoubleClickTimeout());
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        const auto before = juce::Time::getMillisecondCounter();
        change();
        press();
        if (juce::Time::getMillisecondCounter() - before < interval)
            return true;
        pumpPending();
        waitOutThePressGuard();
    }
    return false;
}

/** The screen with its buttons' clicks counted instead of handled: a press reaches no session, so
    the view fed to the screen stays what it shows. */
class CountingScreen : public MainComponent
{
public:
    using MainComponent::MainComponent;
    void buttonClicked (juce::Button* button) override { ++(button == actionButton ? actionClicks : quitClicks); }
    int actionClicks = 0, quitClicks = 0;
};

/** The fixture: the world of the session's tests (a fresh simulated host, the emulated device on
    demand, an update file in the test's own folder: a valid one unless the test writes another),
    English texts, and the screen under test. */
class ScreenTest : public SimulatedDeviceTest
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

        SimulatedDeviceTest::SetUp();
        writeUpdate (zeq::sessiontest::sampleSections(), "123");
    }

    void TearDown() override
    {
        destroyComponent();
        SimulatedDeviceTest::TearDown();
    }

    /** Builds the screen (or a test's subclass of it) for the test's update file, at the running
        window's size (406 x 156). Its session opens as in the program: a device plugged in may be
        reported from here on. */
    template <typename Component = MainComponent>
    Component& createComponent()
    {
        destroyComponent();
        auto* created = new Component (updateFilePath());
        component.reset (created);
        observe (&component->session());
        matchedWhenCreated = component->session().hidCtrl->connection.load() != HidCtrl::connNone;
        component->setSize (406, 156);
        return *created;
    }

    /** Destroys the screen as the window's deletion does (also on a system quit). */
    void destroyComponent()
    {
        component.reset();
        observe (nullptr);
    }

    /** The view that shows screen: the state its row of the screens table names, the update
        version 1.23 when the file is valid, and on the ready screen the device 1 with version
        1.02. */
    static zeq::SessionView viewOf (zeq::Screen screen)
    {
        const auto& shownIn = zeq::layoutOf (screen).shownIn;
        zeq::SessionView view;
        view.sequence = shownIn.sequence;
        view.fileValid = shownIn.fileValid;
        view.absence = shownIn.absence;
        view.updateVersion = shownIn.fileValid ? 123 : -1;
        if (view.sequence == zeq::seqReady)
        {
            view.device = { 1, 102 };
            view.deviceVersion = 102;
        }
        return view;
    }

    /** The text the screen shows now, glyph by glyph. */
    juce::String shownText() const
    {
        juce::String shown;
        for (int i = 0; i < component->textLayout.getNumGlyphs(); ++i)
            shown += juce::String::charToString (component->textLayout.getGlyph (i).getCharacter());
        return shown;
    }

    /** Clicks a button the way the toolkit does (its click message) and handles the click. */
    void click (juce::Button& button)
    {
        int handled = 0;
        struct Counter : juce::Button::Listener
        {
            explicit Counter (int& n)
                : count (n)
            {
            }
            void buttonClicked (juce::Button*) override { ++count; }
            int& count;
        } counter (handled);

        button.addListener (&counter);
        button.triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return handled > 0; })) << "the click was never handled";
        button.removeListener (&counter);
    }

    /** Waits until the screen's session holds the device and has been told of it (see
        SessionTest::deviceKnown for why both). */
    bool deviceKnown()
    {
        auto& session = component->session();
        if (! pumpUntil ([&] { return session.hidCtrl->connection.load() != HidCtrl::connNone; }))
            return false;
        const auto told = [&] { return session.currentVersion.load() == session.hidCtrl->version.load(); };
        if (! matchedWhenCreated)
            return pumpUntil (told);
        pumpUntil (told, 100);
        return true;
    }

    /** Whether the screen's transfer has ended: a final screen shows and the worker is gone. */
    bool transferEnded() const
    {
        const int s = component->shownView().sequence;
        return (s == zeq::seqComplete || s == zeq::seqError) && ! component->session().workerRunning();
    }

    std::unique_ptr<MainComponent> component;
    bool matchedWhenCreated = false; // the controller held the device when the screen was built
};

} // namespace zeq::apptest
