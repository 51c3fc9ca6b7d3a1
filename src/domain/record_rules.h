#pragma once

// Whether a record can be stored: every rule of the table its list loads into, in one place. The
// program checks a backup and a server's rows with it before it writes them, and the sync server every
// row a device sends, so that no side keeps a row another side could not store.

#include "domain/backup.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vovavev {

// Why a record cannot be stored: the key at fault and a short reason in Russian for the user
// ("длина названия должна быть от 1 до 40 символов").
struct RecordFault {
    std::string key;
    std::string reason;
    bool operator==(const RecordFault&) const = default;
};

// The rules of one record by itself: the reading rules of its keys (readBackupRecord), then what the
// table's checks hold (lengths of trimmed names and titles, enumerations, amounts above zero, minutes of
// a day, calendar days, rates, the shapes of operations and of schedules, an end not before its start,
// and a reference the table cannot be without left empty). None when the database would store it as far
// as the record alone decides; whether the rows it refers to exist is the caller's (recordReferences).
std::optional<RecordFault> recordFault(const BackupList& list, const BackupRecord& record);

// A reference of a record to a row of another list (a foreign key of the table): only references that
// are set are listed.
struct RecordReference {
    std::string_view key;  // "accountId"
    std::string_view list; // "accounts"
    std::string id;
    bool operator==(const RecordReference&) const = default;
};
std::vector<RecordReference> recordReferences(const BackupList& list, const BackupRecord& record);

// The places a live record takes alone (a unique index over the live rows of its table): one text per
// such index of the list, empty for a deleted record, a list without one or a record the reading rules
// refuse. Two live records of one list with an equal place cannot both be stored. A place is the index's
// values as stored (the owner of a limit is always the local user, so a limit's place is its currency),
// each written as its length in bytes, ':' and its bytes: no id, whatever it holds, makes two places equal.
std::vector<std::string> recordLivePlaces(const BackupList& list, const BackupRecord& record);

} // namespace vovavev
