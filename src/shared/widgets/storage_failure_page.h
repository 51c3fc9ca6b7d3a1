#pragma once

#include "data/storage_failure.h"

#include <QWidget>

namespace vovavev {

// Shown in place of the lists when the data file cannot be opened: what is wrong, where the file is and
// what the user can do. Keys: "storage-failure", "storage-failure-title", "storage-failure-path".
class StorageFailurePage final : public QWidget {
    Q_OBJECT
public:
    explicit StorageFailurePage(const StorageFailure& failure, QWidget* parent = nullptr);
};

} // namespace vovavev
