// The fixture of zequpd's device commands in-process: the simulated HID host with emulated
// ZEQ-470s, an update file, and a run of a command line on a thread of its own while this (the
// message) thread runs the loop, as in the program; with several devices, each child's flash runs
// in this process too (InProcessRunner).
#pragma once

#include "DeviceCommands.h"
#include "DeviceRunner.h"
#include "DeviceModel.h"
#include "MessageLoop.h"
#include "SimulatedHidHost.h"
#include "TerminalAnswer.h"
#include "TestSigningKey.h"
#include "UpdateFileWriter.h"
#include "native/posix_GuardedFifo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <future>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace zeq::tooltest
{
namespace fs = std::filesystem;
using namespace zeq;
using namespace zeq::tool;
using emulator::DeviceModel;
using emulator::FaultKind;
using emulator::FaultPlan;
using emulator::SimulatedHidHost;
using emulator::StepKind;
using zeq::harness::pumpPending;
using zeq::harness::pumpUntil;
using Clock = std::chrono::steady_clock;

/** Section lengths of the test file: whole and partial blocks, an empty section, one byte. */
inline const std::array<std::size_t, upd::sectionCount> sectionLengths { 5000, 0, 3072, 1, 2048, 1025, 4096 };
constexpr std::size_t totalBlocks = 5 + 0 + 3 + 1 + 2 + 2 + 4;

struct CommandRun
{
    int status = -1;
    std::string out, err;
    std::uint64_t sentAtStop = 0; ///< packets the device had taken when the stop returned
    double seconds = 0;
    std::vector<std::vector<std::string>> childArgs; ///< with several devices: each child's command line

    /** Every result event, in order. */
    std::vector<nlohmann::json> results() const
    {
        std::vector<nlohmann::json> found;
        for (const auto& e : events())
            if (e["event"] == "result")
                found.push_back (e);
        return found;
    }

    std::vector<nlohmann::json> events() const
    {
        std::vector<nlohmann::json> list;
        std::istringstream lines (out);
        for (std::string line; std::getline (lines, line);)
            list.push_back (nlohmann::json::parse (line));
        return list;
    }

    /** The last result event (a summary follows it); null when there is none. */
    nlohmann::json result() const
    {
        nlohmann::json last;
        for (const auto& e : events())
            if (e["event"] == "result")
                last = e;
        return last;
    }
};

/** How a run meets the user: terminals, typed answers, and what happens while it runs. */
struct Setting
{
    bool inTerminal = false;
    bool outTerminal = false;
    std::deque<std::string> answers;
    bool dumbTerminal = false; ///< TERM=dumb
    /** Called on this (the message) thread while the command runs; true once it has acted. */
    std::function<bool (StopRequest&)> meanwhile;
    /** When given: set once the command asks for an answer; with no answer left, the question
        then waits for a stop, as a user who types nothing. */
    std::shared_ptr<std::atomic<bool>> asked;
    /** Called on the command's thread when it asks, before the answer is given. */
    std::function<void()> beforeAnswer;
    /** The trusted keys, as in a build with keys; the build's own when not given. */
    std::optional<std::vector<signature::PublicKey>> keys;
    /** When given: the terminal (a pseudo-terminal's side) the answer is read from, as the
        program reads it from its standard input, in place of answers; asked is still set. */
    std::optional<int> terminal;
};

/** A pseudo-terminal: the command reads its answer from the terminal side, the test types on the
    other, as a user at the keyboard. */
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        keyboard = ::posix_openpt (O_RDWR | O_NOCTTY);
        EXPECT_GE (keyboard, 0) << std::strerror (errno);
        if (keyboard >= 0 && ::grantpt (keyboard) == 0 && ::unlockpt (keyboard) == 0)
            terminalFd = ::open (::ptsname (keyboard), O_RDWR | O_NOCTTY);
        EXPECT_GE (terminalFd, 0) << std::strerror (errno);
    }

    ~PseudoTerminal()
    {
        for (const int fd : { terminalFd, keyboard })
            if (fd >= 0)
                ::close (fd);
    }

    /** The side the program reads (its standard input in the program). */
    int terminal() const { return terminalFd; }

    /** Types text at the keyboard. */
    void type (const std::string& text) const
    {
        EXPECT_EQ (::write (keyboard, text.data(), text.size()), static_cast<ssize_t> (text.size()));
    }

private:
    int keyboard = -1;
    int terminalFd = -1;

    PseudoTerminal (const PseudoTerminal&) = delete;
    PseudoTerminal& operator= (const PseudoTerminal&) = delete;
};

/** Standard output of a command under test, which the test may read while the command writes. */
class LockedOutput final : public std::streambuf
{
public:
    /** What was written so far. Any thread. */
    std::string text() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return written;
    }

private:
    int_type overflow (int_type c) override
    {
        if (c != traits_type::eof())
        {
            const std::lock_guard<std::mutex> hold (lock);
            written += static_cast<char> (c);
        }
        return traits_type::not_eof (c);
    }

    std::streamsize xsputn (const char* text, std::streamsize count) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        written.append (text, static_cast<std::size_t> (count));
        return count;
    }

    mutable std::mutex lock;
    std::string written;
};

/** The HID host as one child of a flash of several devices sees it, over the test's simulated
    host, whose list the parent keeps: everything is passed on, but releasing the list only
    disarms what this view armed, as a child's own list in a process of its own would. */
class ChildHostView final : public platform::HidHost
{
public:
    explicit ChildHostView (std::shared_ptr<platform::HidHost> host)
        : inner (std::move (host))
    {
        inner->setListListener ([this] { notifyListChanged(); });
    }

    ~ChildHostView() override { inner->setListListener (nullptr); }

    void buildDeviceList() override { inner->buildDeviceList(); }
    void watchAccessOf (std::int32_t vendorID, std::int32_t productID) override
    {
        inner->watchAccessOf (vendorID, productID);
    }

    void releaseDeviceList() override
    {
        std::set<platform::HidDeviceId> ids;
        {
            const std::lock_guard<std::mutex> hold (lock);
            ids.swap (armed);
        }
        for (const auto id : ids)
            inner->disarmInput (id);
    }

    platform::HidDeviceInfo firstDevice() override { return inner->firstDevice(); }
    platform::HidDeviceInfo nextDevice (platform::HidDeviceId previous) override
    {
        return inner->nextDevice (previous);
    }
    bool isValidDevice (platform::HidDeviceId device) override { return inner->isValidDevice (device); }

    bool armInput (platform::HidDeviceId device, unsigned char* buffer, std::size_t bufferSize,
                   platform::HidInputCallback callback, void* target, void* refcon, std::mutex* bufferGuard) override
    {
        const bool done = inner->armInput (device, buffer, bufferSize, callback, target, refcon, bufferGuard);
        const std::lock_guard<std::mutex> hold (lock);
        if (done)
            armed.insert (device);
        return done;
    }

    void disarmInput (platform::HidDeviceId device) override
    {
        inner->disarmInput (device);
        const std::lock_guard<std::mutex> hold (lock);
        armed.erase (device);
    }

    int sendOutputReport (platform::HidDeviceId device, unsigned char reportID, const unsigned char* data,
                          std::size_t length) override
    {
        return inner->sendOutputReport (device, reportID, data, length);
    }

private:
    std::shared_ptr<platform::HidHost> inner;
    std::mutex lock;
    std::set<platform::HidDeviceId> armed;
};

/** The tests' runner of the children of a flash of several devices: each child's one-device
    flash runs in this process on the simulated host, one after the other on a thread of the
    runner's own (the device layer takes one watcher per process, so children in one process
    cannot run at once; the USB tier shows them in parallel). Each child's standard output comes
    back line by line as a process's would; its standard error is kept (errors()). */
class InProcessRunner final : public DeviceRunner
{
public:
    InProcessRunner (std::shared_ptr<platform::HidHost> h, std::vector<signature::PublicKey> k)
        : host (std::move (h)),
          keys (std::move (k)),
          worker ([this] { runQueued(); })
    {
    }

    /** Waits for every child started to end. */
    ~InProcessRunner() override
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            closing = true;
        }
        queued.notify_all();
        worker.join();
    }

    std::unique_ptr<DeviceChild> start (const std::vector<std::string>& args, std::string&) override
    {
        auto child = std::make_shared<Child>();
        child->args = args;
        {
            const std::lock_guard<std::mutex> hold (lock);
            queue.push_back (child);
            startedArgs.push_back (args);
        }
        queued.notify_all();
        return std::make_unique<Handle> (child);
    }

    /** The arguments of every child started, in order. */
    std::vector<std::vector<std::string>> started() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return startedArgs;
    }

private:
    struct Child
    {
        std::vector<std::string> args;
        StopRequest stop;
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::string> lines;
        std::string partial;
        bool ended = false;
        int status = -1;

        void write (char c)
        {
            const std::lock_guard<std::mutex> hold (lock);
            if (c != '\n')
            {
                partial += c;
                return;
            }
            lines.push_back (std::move (partial));
            partial.clear();
            changed.notify_all();
        }

        void end (int exitStatus)
        {
            const std::lock_guard<std::mutex> hold (lock);
            if (! partial.empty())
                lines.push_back (std::move (partial));
            ended = true;
            status = exitStatus;
            changed.notify_all();
        }
    };

    /** A child's standard output: each character to its lines. */
    struct Output final : std::streambuf
    {
        explicit Output (Child& c)
            : child (c)
        {
        }
        int_type overflow (int_type c) override
        {
            if (c != traits_type::eof())
                child.write (static_cast<char> (c));
            return traits_type::not_eof (c);
        }
        Child& child;
    };

    class Handle final : public DeviceChild
    {
    public:
        explicit Handle (std::shared_ptr<Child> c)
            : child (std::move (c))
        {
        }

        ~Handle() override
        {
            stop();
            wait();
        }

        std::optional<std::string> readLine() override
        {
            std::unique_lock<std::mutex> hold (child->lock);
            child->changed.wait (hold, [this] { return ! child->lines.empty() || child->ended; });
            if (child->lines.empty())
                return std::nullopt;
            auto line = std::move (child->lines.front());
            child->lines.pop_front();
            return line;
        }

        void stop() override { child->stop.request(); }

        int wait() override
        {
            std::unique_lock<std::mutex> hold (child->lock);
            child->changed.wait (hold, [this] { return child->ended; });
            return child->status;
        }

    private:
        std::shared_ptr<Child> child;
    };

    void runQueued()
    {
        for (;;)
        {
            std::shared_ptr<Child> child;
            {
                std::unique_lock<std::mutex> hold (lock);
                queued.wait (hold, [this] { return ! queue.empty() || closing; });
                if (queue.empty())
                    return;
                child = queue.front();
                queue.pop_front();
            }
            Output buffer (*child);
            std::ostream out (&buffer);
            std::ostringstream err;
            Environment env { out, err, std::make_shared<ChildHostView> (host), child->stop };
            env.trustedKeys = keys;
            const int status = runDeviceCommand (child->args, env);
            child->end (status);
        }
    }

    std::shared_ptr<platform::HidHost> host;
    std::vector<signature::PublicKey> keys;
    mutable std::mutex lock;
    std::condition_variable queued;
    std::deque<std::shared_ptr<Child>> queue;
    std::vector<std::vector<std::string>> startedArgs;
    bool closing = false;
    std::thread worker; // last: it runs from the constructor on, over the members above
};

class ZequpdDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_shared<SimulatedHidHost>();
        platform::installHidHost (host);
        dir = fs::temp_directory_path()
              / ("zequpd-device-test-" + std::to_string (::getpid()) + "-"
                 + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all (dir);
        fs::create_directories (dir);

        std::array<SectionSource, upd::sectionCount> sections;
        for (std::size_t k = 0; k < sections.size(); ++k)
        {
            sections[k].data.resize (sectionLengths[k]);
            for (std::size_t i = 0; i < sections[k].data.size(); ++i)
                sections[k].data[i] = static_cast<std::uint8_t> (i * 7 + k);
            sections[k].version = static_cast<std::uint16_t> (0x0100 + k);
            sectionData[k] = sections[k].data;
        }
        updateFile = write ("ZEQ470UP.upd", buildUpdateImage ("123", sections));
    }

    void TearDown() override
    {
        platform::installHidHost (nullptr);
        pumpPending();
        fs::remove_all (dir);
    }

    std::string write (const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const auto path = (dir / name).string();
        std::ofstream (path, std::ios::binary)
            .write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
        return path;
    }

    /** Plugs in an emulated ZEQ-470 (release 0x0102 unless told) and returns its model. */
    std::shared_ptr<DeviceModel> plugDevice (FaultPlan plan = {}, std::string path = {},
                                             platform::HidAccess access = platform::HidAccess::granted,
                                             std::string port = {}, std::string serial = {})
    {
        auto model = std::make_shared<DeviceModel> (0x0102, std::move (plan));
        SimulatedHidHost::DeviceSetup setup;
        setup.releaseNumber = model->releaseNumber();
        setup.model = model;
        setup.path = std::move (path);
        setup.port = std::move (port);
        setup.serial = std::move (serial);
        setup.access = access;
        setup.accessError = access == platform::HidAccess::granted ? 0 : EACCES;
        host->plug (setup);
        return model;
    }

    /** What the command running now has written to its standard output so far. */
    std::string outputSoFar() const { return output != nullptr ? output->text() : std::string(); }

    CommandRun zequpd (std::vector<std::string> args, Setting setting = {})
    {
        LockedOutput outBuffer;
        output = &outBuffer;
        std::ostream out (&outBuffer);
        std::ostringstream err;
        StopRequest stop;
        Environment env { out, err, host, stop };
        env.inIsTerminal = setting.inTerminal;
        env.outIsTerminal = setting.outTerminal;
        env.dumbTerminal = setting.dumbTerminal;
        if (setting.keys)
            env.trustedKeys = *setting.keys;
        auto runner = std::make_shared<InProcessRunner> (host, env.trustedKeys);
        env.runner = runner;
        std::mutex answersLock;
        if (setting.terminal)
        {
            answerOnTerminal (env, *setting.terminal);
            env.readAnswer = [&setting, read = env.readAnswer] {
                if (setting.asked != nullptr)
                    *setting.asked = true;
                return read();
            };
        }
        else
            env.readAnswer = [&]() -> std::optional<std::string> {
                const std::lock_guard<std::mutex> hold (answersLock);
                if (setting.asked != nullptr)
                    *setting.asked = true;
                if (setting.answers.empty())
                {
                    if (setting.asked != nullptr)
                        stop.waitFor (30000);
                    return std::nullopt;
                }
                if (setting.beforeAnswer)
                    setting.beforeAnswer();
                auto answer = setting.answers.front();
                setting.answers.pop_front();
                return answer;
            };

        CommandRun run;
        const auto began = Clock::now();
        auto command = std::async (std::launch::async, [&] { return runDeviceCommand (args, env); });
        bool acted = false;
        const bool ended = pumpUntil (
            [&] {
                if (setting.meanwhile && ! acted && setting.meanwhile (stop))
                {
                    acted = true;
                    run.sentAtStop = host->outputReportCount();
                }
                return command.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
            },
            60000);
        if (! ended)
        {
            stop.request(); // end a hung command rather than the test program
            command.wait();
            ADD_FAILURE() << "the command did not end";
        }
        run.status = command.get();
        run.childArgs = runner->started();
        run.seconds = std::chrono::duration<double> (Clock::now() - began).count();
        run.out = outBuffer.text();
        run.err = err.str();
        output = nullptr;
        pumpPending();
        return run;
    }

    /** The device received every section it did not decline intact, and accepted the update. */
    void expectUpdated (const DeviceModel& model, std::set<int> declined = {})
    {
        const auto report = model.report();
        ASSERT_FALSE (report.sessions.empty());
        const auto& session = report.sessions.back();
        EXPECT_TRUE (session.accepted()) << model.reportJson();
        EXPECT_EQ (session.updateVersion, 123);
        for (int k = 1; k <= upd::sectionCount; ++k)
        {
            const auto& s = session.sections[static_cast<std::size_t> (k - 1)];
            if (declined.count (k) != 0)
                EXPECT_EQ (s.state, emulator::SectionState::declined) << k;
            else
                EXPECT_TRUE (s.ok() && s.data == sectionData[static_cast<std::size_t> (k - 1)]) << "section " << k;
        }
    }

    std::shared_ptr<SimulatedHidHost> host;
    LockedOutput* output = nullptr; ///< the running command's standard output
    fs::path dir;
    std::string updateFile;
    std::array<std::vector<std::uint8_t>, upd::sectionCount> sectionData;
};

} // namespace zeq::tooltest
