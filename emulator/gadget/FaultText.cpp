/*
 * Turns a fault written as text, STEP=ACTION with an optional ",always", into a StepFault.
 * parseStepFault cuts the text at the first '=', hands the left part to parseStep and reads the
 * action itself; both cut fields with split and check numbers with parseNumber. A refused text
 * gives nullopt and a message in error, which stays untouched on success.
 */
#include "FaultText.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zeq::emulator::gadget
{

namespace
{
// Empty fields are kept, so "a::b" gives "a", "", "b" and empty text gives one empty field.
// Callers rely on this when they read element 0 without a size check.
std::vector<std::string> split (const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;)
    {
        const auto at = text.find (separator, start);
        parts.push_back (text.substr (start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// The field count is part of the match, so "start:1" is refused. A known keyword with a number out
// of range falls through to the shared error at the end.
std::optional<Step> parseStep (const std::string& text, std::string& error)
{
    const auto parts = split (text, ':');
    Step step;
    if (parts[0] == "start" && parts.size() == 1)
    {
        step.kind = StepKind::start;
        return step;
    }
    if (parts[0] == "section" && parts.size() == 2)
    {
        if (const auto k = parseNumber (parts[1], 1, 7))
        {
            step.kind = StepKind::section;
            step.section = static_cast<int> (*k);
            return step;
        }
    }
    else if (parts[0] == "block" && parts.size() == 3)
    {
        const auto k = parseNumber (parts[1], 1, 7);
        // "last" is held as -1, which a typed index cannot produce because the minimum is 0.
        const auto i = parts[2] == "last" ? std::optional<long> (-1) : parseNumber (parts[2], 0, 1L << 22);
        if (k && i)
        {
            step.kind = StepKind::block;
            step.section = static_cast<int> (*k);
            step.block = static_cast<int> (*i);
            return step;
        }
    }
    else if (parts[0] == "finish" && parts.size() == 2)
    {
        if (const auto n = parseNumber (parts[1], 0, 1000000))
        {
            step.kind = StepKind::finish;
            step.poll = static_cast<int> (*n);
            return step;
        }
    }
    error = "bad step \"" + text + "\" (start, section:K, block:K:I, block:K:last or finish:N)";
    return std::nullopt;
}
} // namespace

// Both bounds are inclusive and the number must reach the end of the text: "12x" gives nullopt.
std::optional<long> parseNumber (const std::string& text, long min, long max)
{
    if (text.empty())
        return std::nullopt;
    // The base is chosen here because strtol's base 0 would read "010" as octal 8; this way it is
    // 10.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // strtol sets errno on overflow but never clears it, so a stale value would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol (text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<StepFault> parseStepFault (const std::string& text, std::string& error)
{
    const auto equals = text.find ('=');
    if (equals == std::string::npos)
    {
        error = "a fault is STEP=ACTION: \"" + text + "\"";
        return std::nullopt;
    }
    StepFault fault;
    const auto step = parseStep (text.substr (0, equals), error);
    if (! step)
        return std::nullopt;
    fault.step = *step;

    // The comma is cut before the colon: "late:500,always" gives "late:500" and "always", then a
    // 500 ms delay with once false.
    auto actionParts = split (text.substr (equals + 1), ',');
    if (actionParts.size() == 2 && actionParts[1] == "always")
        fault.once = false;
    else if (actionParts.size() != 1)
    {
        error = "only \",always\" may follow the action: \"" + text + "\"";
        return std::nullopt;
    }

    const auto action = split (actionParts[0], ':');
    if (action[0] == "silent" && action.size() == 1)
    {
        fault.kind = FaultKind::noReply;
        return fault;
    }
    if (action.size() == 2)
    {
        if (action[0] == "wrong")
        {
            if (const auto code = parseNumber (action[1], 0, 255))
            {
                fault.kind = FaultKind::wrongCode;
                fault.code = static_cast<std::uint8_t> (*code);
                return fault;
            }
        }
        else if (action[0] == "late")
        {
            if (const auto ms = parseNumber (action[1], 0, 3600000))
            {
                fault.kind = FaultKind::lateReply;
                fault.delay = std::chrono::milliseconds (*ms);
                return fault;
            }
        }
        else if (action[0] == "unplug")
        {
            // "never" becomes a delay of -1 ms, distinct from 0; typed delays stop at one hour.
            const auto ms = action[1] == "never" ? std::optional<long> (-1) : parseNumber (action[1], 0, 3600000);
            if (ms)
            {
                fault.kind = FaultKind::unplug;
                fault.delay = std::chrono::milliseconds (*ms);
                return fault;
            }
        }
    }
    error = "bad action \"" + actionParts[0] + "\" (wrong:CODE, silent, late:MS, unplug:MS or unplug:never)";
    return std::nullopt;
}

} // namespace zeq::emulator::gadget
