// Text forms of the device model's fault plan, for command lines and test scripts.
//
//   STEP=ACTION[,always]
//   STEP:   start | section:K | block:K:I | block:K:last | finish:N     (K 1..7, I and N from 0)
//   ACTION: wrong:CODE | silent | late:MS | unplug:MS | unplug:never   (CODE decimal or 0xHH)
//
// e.g. "block:3:last=wrong:0xFD", "section:2=silent", "block:5:0=unplug:3000". A fault fires the
// first time its step is seen unless ",always" is added.
#pragma once

#include "DeviceModel.h"

#include <optional>
#include <string>

namespace zeq::emulator::gadget
{

/** Parses one fault; nothing (and a reason in error) when the text is malformed. Pure. */
std::optional<StepFault> parseStepFault (const std::string& text, std::string& error);

/** Parses a number in decimal or, with a 0x prefix, hexadecimal; nothing when the whole text is
    not one, or it lies outside [min, max]. */
std::optional<long> parseNumber (const std::string& text, long min, long max);

} // namespace zeq::emulator::gadget
