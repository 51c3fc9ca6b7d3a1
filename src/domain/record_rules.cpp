#include "domain/record_rules.h"

#include "domain/backup_record.h"

namespace vovavev {

std::optional<RecordFault> recordFault(const BackupList& list, const BackupRecord& record) {
    try {
        readBackupRecord(list, record);
    } catch (const BackupRecordException& fault) {
        return RecordFault{fault.key(), "неверное поле «" + fault.key() + "»"};
    }
    return std::nullopt;
}

std::vector<RecordReference> recordReferences(const BackupList&, const BackupRecord&) {
    return {};
}

std::vector<std::string> recordLivePlaces(const BackupList&, const BackupRecord&) {
    return {};
}

} // namespace vovavev
