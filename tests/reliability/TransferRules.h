// An independent reading of the firmware transfer's rules, used to judge a transfer after the
// fact: given every exchange the worker made (the packet, the time-out it waited with, and the
// reply it got or the time-out), it says what the worker had to send at each step, with which
// time-out, and how the transfer had to end.
//
// It is written from the protocol's rules, not from the transfer's code: the start reply must be
// 0xF8; a section request answered 0xF9 is followed by the section's blocks, any other answer
// skips the section, no answer abandons the sections; each block but the last is answered 0xF9,
// the last 0xFB (0xFE in section 7), anything else or nothing abandons the sections; the finish
// request follows the sections (and any failure inside them) and is repeated after each 0xF7;
// only 0xFC after no failure is success.
#pragma once

#include "UpdateFile.h"

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace zeq::reliability
{

/** One exchange as the worker made it. */
struct Exchange
{
    std::vector<std::uint8_t> packet; ///< the 1024 bytes sent
    int timeoutMs = 0;                ///< the time-out the worker waited with
    bool answered = false;            ///< false: the wait ran out
    std::uint8_t code = 0;            ///< reply code the worker read (0 for a cleared buffer)
};

/** What the rules say about a list of exchanges. */
struct Verdict
{
    std::string problem;  ///< empty when every exchange was the one the rules call for
    bool success = false; ///< the outcome the rules give (meaningful when problem is empty)
};

/** Judges the exchanges of one transfer of the valid update file image (all of its bytes). */
inline Verdict judgeTransfer (const std::vector<Exchange>& log, const std::vector<std::uint8_t>& image)
{
    Verdict v;
    std::size_t i = 0;
    std::ostringstream why;

    auto fail = [&] (const std::string& what) {
        why << "exchange " << i << ": " << what;
        v.problem = why.str();
        return v;
    };

    auto zerosFrom = [] (const std::vector<std::uint8_t>& p, std::size_t from) {
        for (std::size_t j = from; j < p.size(); ++j)
            if (p[j] != 0)
                return false;
        return true;
    };

    // Section k's data and offset, read from the file's own headers.
    auto le32 = [&] (std::size_t at) {
        return static_cast<std::uint32_t> (image[at]) | static_cast<std::uint32_t> (image[at + 1]) << 8
               | static_cast<std::uint32_t> (image[at + 2]) << 16 | static_cast<std::uint32_t> (image[at + 3]) << 24;
    };
    std::array<std::size_t, 8> dataAt {}, lengthOf {};
    for (std::size_t k = 1, s = 36; k <= 7; ++k)
    {
        lengthOf[k] = le32 (s + 32);
        dataAt[k] = s + 36;
        s += 36 + lengthOf[k] + 2;
    }

    if (log.empty())
        return fail ("nothing was sent");
    if (log[0].packet.size() != 1024 || log[0].packet[0] != 0xF0 || log[0].timeoutMs != 10000)
        return fail ("the first packet must be the start packet, waited for 10000 ms");
    const auto total = static_cast<std::uint32_t> (image.size() - 302);
    if (log[0].packet[6] != (total & 0xFF) || log[0].packet[7] != (total >> 8 & 0xFF)
        || log[0].packet[8] != (total >> 16 & 0xFF) || log[0].packet[9] != (total >> 24))
        return fail ("the start packet must announce the file's total data length");
    if (! log[0].answered || log[0].code != 0xF8)
    {
        ++i;
        if (log.size() != 1)
            return fail ("nothing may follow a start packet that was not accepted");
        return v; // failure
    }
    ++i;

    bool failure = false;
    for (int k = 1; k <= 7 && ! failure; ++k)
    {
        if (i >= log.size())
            return fail ("the section request for section " + std::to_string (k) + " is missing");
        const auto& request = log[i];
        if (request.packet.size() != 1024 || request.packet[0] != 0xF1 || request.packet[1] != k
            || ! zerosFrom (request.packet, 2) || request.timeoutMs != 10000)
            return fail ("expected the section request for section " + std::to_string (k) + ", waited for 10000 ms");
        ++i;
        if (! request.answered)
        {
            failure = true;
            break;
        }
        if (request.code != 0xF9)
            continue; // declined: no data

        const std::size_t length = lengthOf[static_cast<std::size_t> (k)];
        const std::size_t blocks = (length + 1023) / 1024;
        for (std::size_t b = 0; b < blocks; ++b)
        {
            if (i >= log.size())
                return fail ("block " + std::to_string (b) + " of section " + std::to_string (k) + " is missing");
            const auto& block = log[i];
            std::vector<std::uint8_t> expected (1024, 0xFF);
            for (std::size_t j = 0; j < 1024 && b * 1024 + j < length; ++j)
                expected[j] = image[dataAt[static_cast<std::size_t> (k)] + b * 1024 + j];
            if (block.packet != expected || block.timeoutMs != 2000)
                return fail ("expected block " + std::to_string (b) + " of section " + std::to_string (k)
                             + " with its file bytes, waited for 2000 ms");
            ++i;
            const std::uint8_t wanted = b + 1 < blocks ? 0xF9 : (k == 7 ? 0xFE : 0xFB);
            if (! block.answered || block.code != wanted)
            {
                failure = true;
                break;
            }
        }
    }

    for (;;)
    {
        if (i >= log.size())
            return fail ("the finish request is missing");
        const auto& finish = log[i];
        if (finish.packet.size() != 1024 || finish.packet[0] != 0xF2 || ! zerosFrom (finish.packet, 1)
            || finish.timeoutMs != 10000)
            return fail ("expected the finish request, waited for 10000 ms");
        ++i;
        if (finish.answered && finish.code == 0xF7)
            continue;
        v.success = finish.answered && finish.code == 0xFC && ! failure;
        break;
    }

    if (i != log.size())
        return fail ("nothing may follow the finish request's final answer");
    return v;
}

} // namespace zeq::reliability
