// Writes down what a transfer reports of itself (TransferObserver.h), for tests to compare.
#pragma once

#include "transfer/TransferObserver.h"

#include <cstdio>
#include <string>
#include <vector>

namespace zeq::transfer::testing
{

/** Writes down what the transfer reports of itself, one word per report: "start", "sec3",
    "blk3.2/5" (block 2 of 5), "fin1" as a step begins; "=F9" (or "=--", unanswered) as it is
    answered; "got3:3000" for a section taken whole; and the first failure as "FAIL:<kind>@<step>"
    with the reply and time-out where they matter. */
struct RecordingObserver : TransferObserver
{
    std::vector<std::string> words;
    int failures = 0;

    static std::string name (const TransferStep& s)
    {
        switch (s.kind)
        {
            case TransferStep::Kind::start: return "start";
            case TransferStep::Kind::sectionRequest: return "sec" + std::to_string (s.section);
            case TransferStep::Kind::dataBlock:
                return "blk" + std::to_string (s.section) + "." + std::to_string (s.block) + "/"
                       + std::to_string (s.blocks);
            case TransferStep::Kind::finishRequest: return "fin" + std::to_string (s.poll);
        }
        return "?";
    }

    void stepBegins (const TransferStep& s) override { words.push_back (name (s)); }
    void stepAnswered (const TransferStep&, const Reply& r) override
    {
        char code[8];
        std::snprintf (code, sizeof code, "=%02X", r.code);
        words.push_back (r.answered ? code : "=--");
    }
    void sectionReceived (int k, std::uint32_t length) override
    {
        words.push_back ("got" + std::to_string (k) + ":" + std::to_string (length));
    }
    void failed (const TransferFailure& f) override
    {
        ++failures;
        std::string kind;
        switch (f.kind)
        {
            case TransferFailure::Kind::noReply: kind = "noReply/" + std::to_string (f.timeoutMs); break;
            case TransferFailure::Kind::wrongReply:
            {
                char text[24];
                std::snprintf (text, sizeof text, "wrongReply/%02X!=%02X", f.reply.code, f.expected);
                kind = text;
                break;
            }
            case TransferFailure::Kind::fileUnreadable: kind = "fileUnreadable"; break;
            case TransferFailure::Kind::fileChanged: kind = "fileChanged"; break;
        }
        words.push_back ("FAIL:" + kind + "@" + name (f.step));
    }

    std::string text() const
    {
        std::string s;
        for (const auto& w : words)
            s += (s.empty() || w[0] == '=' ? "" : " ") + w;
        return s;
    }

    /** Only the failure, or "" when none was reported. */
    std::string failure() const
    {
        for (const auto& w : words)
            if (w.rfind ("FAIL:", 0) == 0)
                return w.substr (5);
        return {};
    }
};

} // namespace zeq::transfer::testing
