/*
 * Gives each StorageProblem its Russian title and advice, and joins title and path into the what()
 * text of the exception that carries the failure.
 */
#include "data/storage_failure.h"

namespace vovavev {

QString StorageFailure::title() const {
    // Without a default label, a compiler that checks enum switches can point out a new problem
    // that has no title here. A value outside the enum gives an empty string.
    switch (problem) {
    case StorageProblem::newerVersion:
        return QStringLiteral("Файл данных создан более новой версией программы");
    case StorageProblem::damaged:
        return QStringLiteral("Файл данных повреждён");
    case StorageProblem::noFolderAccess:
        return QStringLiteral("Нет доступа к папке данных");
    case StorageProblem::noFileAccess:
        return QStringLiteral("Нет доступа к файлу данных");
    }
    return {};
}

QString StorageFailure::advice() const {
    switch (problem) {
    case StorageProblem::newerVersion:
        return QStringLiteral("Обновите программу, чтобы открыть его. Файл не изменён.");
    case StorageProblem::damaged:
        return QStringLiteral("Восстановите данные из резервной копии. Файл не изменён.");
    case StorageProblem::noFolderAccess:
        return QStringLiteral("Программе нужна папка, в которую можно записывать.");
    case StorageProblem::noFileAccess:
        return QStringLiteral("Программе нужно право записи в этот файл.");
    }
    return {};
}

// The base is initialised before the member, so the message is built while failure still holds its
// path; the move comes afterwards.
StorageFailureException::StorageFailureException(StorageFailure failure)
    : std::runtime_error((failure.title() + QStringLiteral(": ") + failure.path).toStdString()),
      m_failure(std::move(failure)) {}

} // namespace vovavev
