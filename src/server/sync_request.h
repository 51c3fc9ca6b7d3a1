#pragma once

#include "server/storage.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vovavev::server {

// The settings a device sends along with its rows; the server keeps the newer of its own and these.
struct SettingsChange {
    std::string theme;
    bool showKopecks = true;
    std::string updatedAt;
    Micros updatedAtMicros = 0;
};

// A row of the account that a change refers to through one of its keys.
struct RowReference {
    std::string key;
    std::string kind;
    std::string id;
};

// One change as the server keeps it until it is merged: the row to store, why it breaks a rule of its
// own (for "refused", naming the list, id, key and reason), and the rows it refers to.
struct SyncChange {
    RowWrite row;
    // Its "updatedAt" lay in the server's future and was set to now: the device's copy differs.
    bool clamped = false;
    std::optional<std::string> fault;
    std::vector<RowReference> references;
};

struct SyncRequest {
    std::vector<SyncChange> changes;
    std::optional<SettingsChange> settings;
    // The other members of the body ("epoch", "cursor", "limit" of the exchange of changes).
    nlohmann::ordered_json rest;
};

// A request refused as a whole; the message is for the user and names the first fault found.
class SyncRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one change record and refuses the whole request (SyncRequestError) when it is not one: a known
// kind, an id of at most 256 bytes, a body that is an object with the same id and readable "createdAt",
// "updatedAt" and (when set) "deletedAt"; the change's own stamps, when present, must be readable too.
// The body's stamps decide the merge. An "updatedAt" later than now (and a small tolerance) is stored as
// now, in the body too, so a stamp from the future cannot win over later edits. The rules of the row's
// list are checked here, while the body is at hand, and a row that breaks one gets its fault.
SyncChange readSyncChange(nlohmann::ordered_json&& change, std::size_t index, Micros now);

// Reads a sync body one change at a time (at most maxChanges), so that only the compact rows are held.
// Throws SyncRequestError, or RequestShapeError for a body that is no request at all.
SyncRequest readSyncRequest(std::string_view body, std::size_t maxChanges, Micros now);

// The order a request's changes are merged in: rows referred to before the rows that refer to them.
std::size_t referenceRank(std::string_view kind);

// The place a stored live row takes alone among the rows of its kind, or none.
std::optional<std::string> storedRowPlace(std::string_view kind, std::string_view body);

} // namespace vovavev::server
