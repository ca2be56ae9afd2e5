// zequpd's JSON output: one value per line, valid whatever bytes a name from the system holds, and
// the members every command's JSON shares.
#pragma once

#include "Version.h"

#include <nlohmann/json.hpp>

#include <string>

namespace zeq::tool
{

/** value as one line of JSON text. Bytes of its strings that are not valid UTF-8 (a file or device
    path is any bytes but '/' and NUL) become U+FFFD, as JSON libraries' replacing mode does, so
    every line zequpd prints parses. */
inline std::string jsonText (const nlohmann::json& value)
{
    return value.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

/** doc's member name, or null when doc is no object or has none (reading a missing member of a
    const object is not allowed). */
inline const nlohmann::json& member (const nlohmann::json& doc, const char* name)
{
    static const nlohmann::json none;
    if (! doc.is_object())
        return none;
    const auto found = doc.find (name);
    return found != doc.end() ? *found : none;
}

/** Sets doc[name] to version as the text shows it ("1.23", "none") and doc[name + "Number"] to
    the number (123, -1): every version in zequpd's JSON comes so. */
inline void setVersion (nlohmann::json& doc, const std::string& name, int version)
{
    doc[name] = versionText (version);
    doc[name + "Number"] = version;
}

/** How a command ended, as the last JSON object of every command carries it: "status" (a name
    for why, e.g. "valid", "usage", "unreadable-file"), "exit" (its exit status) and "reason"
    (null, or one line saying why it did not succeed). */
inline void setResult (nlohmann::json& doc, const std::string& status, int exitStatus, const std::string& reason = {})
{
    doc["status"] = status;
    doc["exit"] = exitStatus;
    doc["reason"] = reason.empty() ? nlohmann::json() : nlohmann::json (reason);
}

} // namespace zeq::tool
