/*
 * Writes operations as CSV text in chunks, asking for each operation only when its line is due.
 * Both public overloads differ just in how they fetch the operation at an index and share one
 * writing loop. That loop runs as the fill callback of writeOwnerOnlyFile(), so returning false
 * from it abandons the file.
 */
#include "data/operations_csv_file.h"

#include "data/owner_files.h"
#include "domain/operation_csv.h"

#include <QDir>

namespace vovavev {

namespace {

QString failureText(const QString& path, const QString& reason) {
    return QStringLiteral("Не удалось сохранить файл %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

CsvExportResult writeLines(qsizetype total, const std::function<Operation(qsizetype)>& operationAt,
                           const QString& path, const CsvProgress& progress) {
    const auto reason = writeOwnerOnlyFile(path, [&](QIODevice& file) {
        constexpr qsizetype chunkLines = 2000;
        QByteArray chunk(operationsCsvBom);
        chunk += operationsCsvHeader().toUtf8();
        const auto flush = [&] {
            // A short write counts as a failure too.
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.clear();
            return true;
        };
        for (qsizetype i = 0; i < total; ++i) {
            chunk += operationCsvLine(operationAt(i)).toUtf8();
            if ((i + 1) % chunkLines == 0 || i + 1 == total) {
                if (!flush())
                    return false;
                if (progress)
                    progress(i + 1, total);
            }
        }
        // Without operations the loop never runs, and the byte order mark and header are written
        // here.
        return chunk.isEmpty() || flush();
    });
    // The count is 0 even if some chunks went out, since no new file appears under the name.
    if (reason)
        return {0, failureText(path, *reason)};
    return {total, std::nullopt};
}

} // namespace

CsvExportResult writeOperationsCsv(const QList<Operation>& operations, const QString& path,
                                   const CsvProgress& progress) {
    return writeLines(
        operations.size(), [&operations](qsizetype i) { return operations[i]; }, path, progress);
}

CsvExportResult writeOperationsCsv(const LedgerSnapshot& ledger, const std::vector<qint32>& rows,
                                   const QString& path, const CsvProgress& progress) {
    return writeLines(
        qsizetype(rows.size()), [&](qsizetype i) { return ledger.operation(rows[size_t(i)]); }, path,
        progress);
}

} // namespace vovavev
