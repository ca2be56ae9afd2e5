// Where `zequpd flash` reads its user's answer: the terminal (standard input in the program).
#pragma once

#include "DeviceCommands.h"

namespace zeq::tool
{

/** Makes env take the answer to flash's question from the terminal open as fd (on Windows the C
    runtime's descriptor of a console): inIsTerminal says whether fd is one, discardTypedAhead
    drops what was typed on it and not yet read (tcflush on a POSIX terminal,
    FlushConsoleInputBuffer on a console), and readAnswer reads one line from it, looking every
    50 ms whether env.stop was requested. The program passes its standard input; a test may pass a
    pseudo-terminal. fd must stay open while env is used. One implementation per system. */
void answerOnTerminal (Environment& env, int fd);

} // namespace zeq::tool
