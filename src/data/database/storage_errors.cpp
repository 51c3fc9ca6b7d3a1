/*
 * Sorts a captured exception by rethrowing it and catching by type, which is the one way to look
 * inside an exception_ptr. From that come three answers: the failure record it carries, whether it
 * counts as a storage problem, and a Russian message naming the place. The functions share no
 * state and let none of the rethrown exceptions escape.
 */
#include "data/database/app_database.h"
#include "data/storage_failure.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace vovavev {

std::optional<StorageFailure> storageFailureOf(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so null is answered before the try.
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const StorageFailureException& failure) {
        return failure.failure();
    } catch (...) {
        return std::nullopt;
    }
}

bool isStorageError(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const StorageFailureException&) {
        return true;
    } catch (const SQLite::Exception& failure) {
        // Extended SQLite codes keep the primary code in the low byte: SQLITE_IOERR_READ is 266,
        // and 266 & 0xff gives 10, SQLITE_IOERR. Without the mask such codes would miss their
        // case.
        switch (failure.getErrorCode() & 0xff) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return true;
        default:
            return false;
        }
    } catch (...) {
    }
    return false;
}

QString storageErrorText(const std::exception_ptr& error) {
    // Built before the rethrow because both the SQLite branch and the final fallback append it.
    const QString folder = QStringLiteral(" (папка данных ") + appSupportDir() + u')';
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const StorageFailureException& failure) {
        return failure.failure().title().toLower() + QStringLiteral(" (") + failure.failure().path + u')';
    } catch (const SQLite::Exception& failure) {
        switch (failure.getErrorCode() & 0xff) {
        case SQLITE_FULL:
            return QStringLiteral("на диске нет места") + folder;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("файл данных занят другой программой") + folder;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
            return QStringLiteral("нет права записи в файл данных") + folder;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return QStringLiteral("файл данных повреждён") + folder;
        // SQLITE_IOERR has no text of its own and ends here, with the same words as a null or
        // unrelated exception.
        default:
            return QStringLiteral("ошибка записи в файл данных") + folder;
        }
    } catch (...) {
    }
    return QStringLiteral("ошибка записи в файл данных") + folder;
}

} // namespace vovavev
