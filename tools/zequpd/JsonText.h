// zequpd's JSON output: one value per line, valid whatever bytes a name from the system holds.
#pragma once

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

} // namespace zeq::tool
