#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

namespace vovavev {

// Why the data file could not be opened, in terms the user can act on.
enum class StorageProblem {
    newerVersion,   // written by a newer program; left as it is
    damaged,        // not a database, or a broken one; left as it is
    noFolderAccess, // the data folder cannot be made or written (or a file stands in its place)
    noFileAccess,   // the file itself cannot be opened for writing
};

struct StorageFailure {
    StorageProblem problem = StorageProblem::damaged;
    QString path; // the file, or the folder when the folder is at fault

    // "Файл данных повреждён" and the like.
    QString title() const;
    // What the user can do about it.
    QString advice() const;
    bool operator==(const StorageFailure&) const = default;
};

// Thrown by the database when its file cannot be opened for one of the reasons above; nothing was
// written to the file then.
class StorageFailureException : public std::runtime_error {
public:
    explicit StorageFailureException(StorageFailure failure);
    const StorageFailure& failure() const { return m_failure; }

private:
    StorageFailure m_failure;
};

// The storage failure behind an error of a list or a write, or none for any other error.
std::optional<StorageFailure> storageFailureOf(const std::exception_ptr& error);

// What went wrong with a write, for a message that goes on "...: " and names the place: "на диске нет
// места (папка данных /home/u/.local/share/vovavev)".
QString storageErrorText(const std::exception_ptr& error);

// Whether the error is one of the storage rather than of the data written: a full disk, a file another
// program holds or that may not be written, a damaged file (storageErrorText names each).
bool isStorageError(const std::exception_ptr& error);

} // namespace vovavev
