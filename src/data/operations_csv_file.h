#pragma once

#include "domain/ledger_snapshot.h"
#include "domain/operation.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace vovavev {

// What writing the CSV file came to: the number of operation lines written, or the user's message
// naming the file and what went wrong.
struct CsvExportResult {
    qsizetype rows = 0;
    std::optional<QString> failure;
};

// Called every few thousand lines with the lines written and the lines in all; it may run on any thread.
using CsvProgress = std::function<void(qsizetype done, qsizetype total)>;

// Writes the operations as the CSV table of domain/operation_csv to `path` through a temporary file, so a
// failure (a folder that cannot be written, a full disk) leaves no half-written file under that name; the
// file is its owner's alone.
CsvExportResult writeOperationsCsv(const QList<Operation>& operations, const QString& path,
                                   const CsvProgress& progress = {});

// The same for the given rows of a ledger snapshot, in their order. Each record is made only while its
// line is written, so a large ledger is never held twice.
CsvExportResult writeOperationsCsv(const LedgerSnapshot& ledger, const std::vector<qint32>& rows,
                                   const QString& path, const CsvProgress& progress = {});

} // namespace vovavev
