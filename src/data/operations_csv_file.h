#pragma once

#include "domain/operation.h"

#include <QString>
#include <functional>
#include <optional>

namespace vovavev {

// What writing the CSV file came to: the number of operation lines written, or the user's message
// naming the file and what went wrong.
struct CsvExportResult {
    qsizetype rows = 0;
    std::optional<QString> failure;
};

// Writes the operations as the CSV table of domain/operation_csv to `path` through QSaveFile, so a
// failure (a folder that cannot be written, a full disk) leaves no half-written file under that name.
// `progress(done, total)` is called every few thousand lines; it may run on any thread.
CsvExportResult writeOperationsCsv(const QList<Operation>& operations, const QString& path,
                                   const std::function<void(qsizetype, qsizetype)>& progress = {});

} // namespace vovavev
