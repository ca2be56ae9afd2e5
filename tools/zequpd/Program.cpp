/*
 * Carries one device command through to its exit status. The calling thread gathers the stop
 * request, the terminal's traits and the runner into an Environment, then serves the message loop
 * while a second thread runs the command. That thread's last act is to end the loop.
 */
#include "Program.h"

#include "DeviceCommands.h"
#include "DeviceRunner.h"
#include "TerminalAnswer.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

namespace zeq::tool
{

bool terminalIsDumb()
{
    const char* term = std::getenv ("TERM");
    return term != nullptr && std::strcmp (term, "dumb") == 0;
}

int runDeviceCommandAsProgram (const CommandLine& line)
{
    // Declared before the watcher and env so that it is destroyed after them.
    StopRequest stop;
    const auto stopEvents = watchStopEvents (stop);
    const auto output = openControlSequenceOutput();

    auto* messages = juce::MessageManager::getInstance(); // this thread is the message thread
    Environment env { std::cout, std::cerr, zeq::platform::hidHost(), stop };
    env.outIsTerminal = output->available();
    env.dumbTerminal = terminalIsDumb();
    answerOnTerminal (env, 0);        // standard input
    env.runner = makeProgramRunner(); // a flash of several devices: children of this executable

    int status = exitFailed;
    std::thread command ([&] {
        status = runDeviceCommand (line, env);
        std::cout.flush();
        messages->stopDispatchLoop();
    });
    messages->runDispatchLoop();
    // The join orders the thread's write of status before the read below.
    command.join();
    return status;
}

} // namespace zeq::tool
