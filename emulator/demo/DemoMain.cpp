// ZEQUpdateDemo: the updater as shipped, with an emulated ZEQ-470 in place of a USB device.
//
// The same application, window and screen as ZEQUpdateProgram (zeq_app); only the USB HID host
// differs: the in-process simulated host, installed before the application starts, carries the
// emulated device, which plugs in a moment after start and answers like a real device (a short
// delay per reply, as a full-speed USB HID link needs for a 1024-byte report, and a few busy
// answers while it finishes). The sample update file ZEQ470UP.upd lies beside this executable.
// When the demo ends it prints what the emulated device received.
#include "DeviceModel.h"
#include "Main.h"
#include "SimulatedHidHost.h"
#include "Version.h"
#include "hid/HidHost.h"

#include <chrono>
#include <iostream>
#include <memory>

namespace
{
using zeq::emulator::DeviceModel;
using zeq::emulator::SimulatedHidHost;

constexpr int plugInAfterMs = 1500;                    ///< the device arrives this long after start
constexpr std::uint16_t deviceRelease = 0x0102;        ///< shows as firmware version 1.02
constexpr std::chrono::milliseconds replyDelay { 20 }; ///< per reply: the progress stays visible
constexpr int finishBusyAnswers = 3;                   ///< "still working" answers before "done"

/** The emulated world of the demo. Created before the application, destroyed after it. */
struct EmulatedWorld
{
    std::shared_ptr<SimulatedHidHost> host;
    std::shared_ptr<DeviceModel> device;
};

EmulatedWorld& world()
{
    static EmulatedWorld instance;
    return instance;
}

/** A line on what the emulated device received, for the terminal the demo was started from. */
std::string summary (const DeviceModel& device)
{
    const auto report = device.report();
    if (report.sessions.empty())
        return "Emulated ZEQ-470: no update was started.";

    const auto& session = report.sessions.back();
    int intact = 0;
    std::uint64_t bytes = 0;
    for (const auto& section : session.sections)
        if (section.ok())
        {
            ++intact;
            bytes += section.length;
        }

    std::string line = "Emulated ZEQ-470: update " + zeq::versionText (session.updateVersion) + ", "
                       + std::to_string (intact) + " of 7 sections received intact (" + std::to_string (bytes)
                       + " bytes, CRC-16 checked), ";
    line += session.accepted() ? "finished." : "not finished.";
    for (const auto& problem : session.problems)
        line += "\n  " + problem;
    return line;
}

/** The updater's application under its own name, so that it runs beside a real updater. */
class DemoApplication : public Application
{
public:
    const juce::String getApplicationName() override { return "ZEQUpdateDemo"; }

    void initialise (const juce::String& commandLine) override
    {
        Application::initialise (commandLine);

        if (mainWindow != nullptr)
            std::cout << "ZEQUpdateDemo: the updater with an emulated ZEQ-470 (firmware 1.02), which plugs in "
                      << plugInAfterMs / 1000.0 << " s after start, and the sample update file ZEQ470UP.upd (1.23) "
                      << "beside this program." << std::endl;

        // A moment after start the user "plugs in" the device.
        juce::Timer::callAfterDelay (plugInAfterMs, [] {
            if (world().host != nullptr)
                world().host->plugModel (world().device);
        });
    }

    void shutdown() override
    {
        const bool ranWindow = mainWindow != nullptr;
        Application::shutdown();

        if (ranWindow && world().device != nullptr)
            std::cout << summary (*world().device) << std::endl;
    }
};
} // namespace

int main (int argc, char* argv[])
{
    zeq::emulator::FaultPlan plan;
    plan.finishBusyCount = finishBusyAnswers;
    world().device = std::make_shared<DeviceModel> (deviceRelease, plan);
    world().host = std::make_shared<SimulatedHidHost>();
    world().host->setReplyDelay (replyDelay);
    zeq::platform::installHidHost (world().host);

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new DemoApplication(); };
    const int status = juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));

    // The host's timer thread ends here, after the toolkit has stopped.
    zeq::platform::installHidHost (nullptr);
    world().host.reset();
    world().device.reset();
    return status;
}
