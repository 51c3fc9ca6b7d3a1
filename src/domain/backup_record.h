#pragma once

// The reading rules of a record, applied once: the program uses them to load a backup or a server's
// answer into its tables, and the sync server to check every row a device sends before storing it.

#include "domain/backup.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vovavev {

// One column's value as stored: null, an integer, or UTF-8 text (a view into the record, or text the
// reading made, such as a normalised instant or the sign of a currency code).
using BackupValue = std::variant<std::nullptr_t, qint64, std::string_view, std::string>;

// A record that breaks a reading rule: which list, which record (its id, empty when the id itself is
// unusable) and which key. A BackupException with the failure foreign.
class BackupRecordException : public BackupException {
public:
    BackupRecordException(std::string list, std::string id, std::string key);

    const std::string& list() const { return m_list; }
    const std::string& id() const { return m_id; }
    const std::string& key() const { return m_key; }

private:
    std::string m_list;
    std::string m_id;
    std::string m_key;
};

// The values of the record's columns, in the list's key order, by the reading rules. The record must
// outlive the result (texts are views into it).
std::vector<BackupValue> readBackupRecord(const BackupList& list, const BackupRecord& record);

} // namespace vovavev
