// The records turned into JSON with nlohmann's library; the names of the enumerations are the
// ones the scripts test for.
#include "ModelReportJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace zeq::emulator
{
namespace
{
using nlohmann::json;

const char* stepName (StepKind kind)
{
    switch (kind)
    {
        case StepKind::start: return "start";
        case StepKind::section: return "section";
        case StepKind::block: return "block";
        case StepKind::finish: return "finish";
        case StepKind::unexpected: return "unexpected";
    }
    return "unexpected";
}

const char* stateName (SectionState state)
{
    switch (state)
    {
        case SectionState::notRequested: return "notRequested";
        case SectionState::declined: return "declined";
        case SectionState::receiving: return "receiving";
        case SectionState::complete: return "complete";
        case SectionState::aborted: return "aborted";
    }
    return "notRequested";
}

/** The bytes as two-digit lower-case hexadecimal numbers separated by spaces. */
std::string hex (const std::uint8_t* bytes, std::size_t n)
{
    std::string text;
    char two[4];
    for (std::size_t i = 0; i < n; ++i)
    {
        // Each byte needs at most a space, two digits and the terminating zero, which fills the
        // four chars exactly: F1 03 becomes "f1", then " 03".
        std::snprintf (two, sizeof two, i == 0 ? "%02x" : " %02x", bytes[i]);
        text += two;
    }
    return text;
}

json packetJson (const PacketRecord& p)
{
    // The head is cut to the bytes that really arrived: a 3-byte packet shows 3 of them, not the
    // array's zero filling, and a 1024-byte one shows 16.
    json j = { { "index", p.index },
               { "session", p.session },
               { "step", stepName (p.step.kind) },
               { "length", p.length },
               { "head", hex (p.head.data(), std::min (p.length, p.head.size())) },
               { "progress", p.progress } };
    // The step's numbers are written only for the kinds that use them, so a reader must expect
    // these keys to be absent rather than zero.
    if (p.step.kind == StepKind::section || p.step.kind == StepKind::block)
        j["section"] = p.step.section;
    if (p.step.kind == StepKind::block)
        j["block"] = p.step.block;
    if (p.step.kind == StepKind::finish)
        j["poll"] = p.step.poll;
    // The reply key is present even for a silent device, as null; a code is written as a decimal
    // number, so 0xF8 reads 248. Both branches are made json because the conditional needs one
    // common type.
    j["reply"] = p.reply ? json (*p.reply) : json (nullptr);
    if (! p.fault.empty())
        j["fault"] = p.fault;
    return j;
}

json sessionJson (const SessionReport& s)
{
    json sections = json::array();
    for (const auto& sec : s.sections)
        sections.push_back ({ { "number", sec.number },
                              { "flag", sec.flag },
                              { "version", sec.version },
                              { "length", sec.length },
                              { "crc", sec.crc },
                              { "state", stateName (sec.state) },
                              { "requests", sec.requestCount },
                              { "blocksExpected", sec.blocksExpected },
                              { "blocksReceived", sec.blocksReceived },
                              { "receivedCrc", sec.receivedCrc },
                              { "crcOk", sec.crcOk },
                              { "paddingOk", sec.paddingOk },
                              { "ok", sec.ok() } });
    // Both verdicts are worked out here from the records, not stored in them. They can differ: a
    // section declined after one request has ok false, yet the session can still be accepted.
    return { { "updateVersion", s.updateVersion }, { "totalLength", s.totalLength },
             { "sections", std::move (sections) }, { "finishRequests", s.finishRequests },
             { "finished", s.finished },           { "problems", s.problems },
             { "accepted", s.accepted() } };
}
} // namespace

std::string modelReportJson (const ModelReport& report)
{
    // Starting from an explicit array makes a report with no packets give [] here; a
    // default-constructed json would come out as null.
    json packets = json::array();
    for (const auto& p : report.packets)
        packets.push_back (packetJson (p));

    json sessions = json::array();
    for (const auto& s : report.sessions)
        sessions.push_back (sessionJson (s));

    // A restart whose device is still away has backAtMs null, which keeps it distinct from a
    // come-back at 0 ms.
    json restarts = json::array();
    for (const auto& r : report.restarts)
        restarts.push_back ({ { "session", r.session },
                              { "releaseNumber", r.releaseNumber },
                              { "finishedAtMs", r.finishedAtMs },
                              { "backAtMs", r.backAtMs ? json (*r.backAtMs) : json (nullptr) } });

    // The library's default object keeps its keys sorted by name, so the order written here is not
    // the order in the text. Moving the arrays avoids copying every packet and session once more.
    const json all = { { "releaseNumber", report.releaseNumber }, { "accepted", report.accepted() },
                       { "problems", report.problems },           { "sessions", std::move (sessions) },
                       { "restarts", std::move (restarts) },      { "packets", std::move (packets) } };
    return all.dump (2);
}

bool writeModelReportJson (const ModelReport& report, const std::string& path)
{
    // Binary mode keeps the newline a single byte on every platform. Opening already empties an
    // existing file, so its old content is gone even if a later write fails.
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    if (! out)
        return false;
    out << modelReportJson (report) << '\n';
    // Flushing before the result is taken brings out errors, such as a full disk, that buffered
    // output would otherwise meet only in the stream's destructor, where nobody sees them.
    return static_cast<bool> (out.flush());
}

} // namespace zeq::emulator
