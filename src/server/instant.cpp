#include "server/instant.h"

#include "domain/backup.h"

namespace vovavev::server {

// The server reads instants by the same grammar as the program, so that a row one side takes the other
// can read.

std::optional<Micros> parseInstantText(std::string_view text) {
    return parseBackupInstantText(text);
}

std::optional<Micros> parseInstant(const nlohmann::ordered_json& value) {
    return parseBackupInstant(value);
}

std::string formatInstant(Micros micros) {
    // Whole milliseconds, down toward the past.
    const Micros millis = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
    return formatBackupInstant(millis * 1000);
}

} // namespace vovavev::server
