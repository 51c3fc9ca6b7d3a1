#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace vovavev::server {

// Microseconds since 1970-01-01 UTC.
using Micros = std::int64_t;

// An instant as the backup records write it, by the program's one grammar (parseBackupInstantText in
// domain/backup.h): ISO 8601 text (a date, or a date and hh:mm with optional seconds and fraction and an
// optional "Z" or offset; without a zone it is local time), or a whole number of milliseconds since 1970;
// years 0001 to 9999. None for anything else, including impossible days and times.
std::optional<Micros> parseInstantText(std::string_view text);
std::optional<Micros> parseInstant(const nlohmann::ordered_json& value);

// "2024-05-07T10:15:00.123Z" (UTC, milliseconds).
std::string formatInstant(Micros micros);

} // namespace vovavev::server
