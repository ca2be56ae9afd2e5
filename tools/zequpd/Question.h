// The question flash asks before it sends anything: on the terminal's standard error, answered by
// a line typed after it shows.
#pragma once

#include "DeviceCommands.h"

#include <string>

namespace zeq::tool
{

/** How the user answered. */
enum class Answer
{
    yes,    ///< "y" or "yes" (any case, spaces around)
    no,     ///< anything else, or the input ended
    stopped ///< a stop came while the question waited
};

/** Asks question (ending in "[y/N] ") on env.err and reads the answer with env.readAnswer. What
    was typed before the question shows is dropped first (env.discardTypedAhead), so that a "y"
    typed while flash waited for the device answers nothing. Only when env.inIsTerminal. The
    command's thread. */
Answer askOnTerminal (Environment& env, const std::string& question);

} // namespace zeq::tool
