#pragma once

#include "domain/backup_record.h"
#include "fuzz_check.h"

#include <exception>

// What the program does with the records of a document it read: every key by its reading rule. A record
// may break a rule only with a BackupException.
inline void readEveryRecord(const vovavev::BackupDocument& document) {
    for (const vovavev::BackupList& list : vovavev::backupLists()) {
        for (const vovavev::BackupRecord& record : document.*list.records) {
            try {
                const auto values = vovavev::readBackupRecord(list, record);
                FUZZ_CHECK(values.size() == list.keys.size(), QString::fromStdString(record.dump()));
            } catch (const vovavev::BackupException&) {
            }
        }
    }
}
