// How `zequpd flash` runs several devices at once: one child per device, each the one-device flash
// of this program (`zequpd flash --json --yes --device port:P ... FILE`), since the device layer
// takes one watcher per process. The parent starts them through this interface, reads their JSON
// lines and stops them; the program's runner starts processes of its own executable, the tests'
// runs each child's flash in the test process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeq::tool
{

/** One running child: the one-device flash of one device. */
class DeviceChild
{
public:
    /** Stops the child if it still runs (as stop) and waits for its end: no child outlives its
        object. */
    virtual ~DeviceChild() = default;

    /** The next line the child wrote to its standard output, without the newline; nullopt once
        its output has ended (it exited, or closed it). Blocks until then. Called by one thread at a
        time. */
    virtual std::optional<std::string> readLine() = 0;

    /** Asks the child to stop as a signal stops the program (POSIX: SIGTERM): its transfer stops
        with nothing sent after it and it reports the device. Returns at once. Any thread; harmless
        once the child has ended. */
    virtual void stop() = 0;

    /** Waits for the child's end and returns its exit status (128 + N when signal N ended it).
        Call once readLine has returned nullopt, from the thread that read. */
    virtual int wait() = 0;
};

/** Starts children. Thread-safe. */
class DeviceRunner
{
public:
    virtual ~DeviceRunner() = default;

    /** Starts zequpd with args (without the program's name, args[0] "flash"). nullptr, with why
        in error, when the system does not start it. */
    virtual std::unique_ptr<DeviceChild> start (const std::vector<std::string>& args, std::string& error) = 0;
};

/** A runner of processes of program (an executable's path), each given the arguments after the
    program's own name: its standard output a pipe to the parent, its standard input and error the
    null device, with no signal blocked and the stop signals' default dispositions (POSIX:
    posix_spawn; the parent's threads block those signals). One implementation per system
    (native/). */
std::shared_ptr<DeviceRunner> makeProcessRunner (std::string program);

/** The program's runner: makeProcessRunner of this very executable (ProgramPath.h). */
std::shared_ptr<DeviceRunner> makeProgramRunner();

} // namespace zeq::tool
