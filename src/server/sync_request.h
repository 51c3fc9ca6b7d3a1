#pragma once

#include "server/storage.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vovavev::server {

// The settings a device sends along with its rows; the server keeps the newer of its own and these.
struct SettingsChange {
    std::string theme;
    bool showKopecks = true;
    std::string updatedAt;
    Micros updatedAtMicros = 0;
};

struct SyncRequest {
    std::vector<RowWrite> rows;
    std::optional<SettingsChange> settings;
};

// A request refused as a whole; the message is for the user and names the first fault found.
class SyncRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks every change before anything is stored: a known kind, a non-empty id, a body that is an object
// with the same id and readable "createdAt", "updatedAt" and (when set) "deletedAt". The body's stamps
// decide the merge; the change's own stamps, when present, must be readable too. Every body must pass the
// reading rules of its list, as a backup's record would. An "updatedAt" later than now (and a small
// tolerance) is stored as now, in the body too, so a stamp from the future cannot win over later edits.
SyncRequest readSyncRequest(const nlohmann::ordered_json& request, Micros now);

} // namespace vovavev::server
