#pragma once

#include "data/storage_failure.h"

#include <QWidget>
#include <exception>

namespace vovavev {

// Shown in place of the lists when the data file cannot be opened: what is wrong, where the file is and
// what the user can do. Keys: "storage-failure", "storage-failure-title", "storage-failure-path".
class StorageFailurePage final : public QWidget {
    Q_OBJECT
public:
    explicit StorageFailurePage(const StorageFailure& failure, QWidget* parent = nullptr);
};

// In place of a list that could not be read: the storage failure page when the file is at fault,
// otherwise the centred "Не удалось открыть список".
QWidget* makeListFailureView(const std::exception_ptr& error, QWidget* parent = nullptr);

} // namespace vovavev
