#include "data/operations_csv_file.h"

#include "domain/operation_csv.h"

#include <QDir>
#include <QSaveFile>

namespace vovavev {

namespace {

QString failureText(const QString& path, const QString& reason) {
    return QStringLiteral("Не удалось сохранить файл %1: %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

CsvExportResult writeLines(qsizetype total, const std::function<Operation(qsizetype)>& operationAt,
                           const QString& path, const CsvProgress& progress) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {0, failureText(path, file.errorString())};

    constexpr qsizetype chunkLines = 2000;
    QByteArray chunk(operationsCsvBom);
    chunk += operationsCsvHeader().toUtf8();
    auto flush = [&] {
        if (file.write(chunk) != chunk.size())
            return false;
        chunk.clear();
        return true;
    };
    for (qsizetype i = 0; i < total; ++i) {
        chunk += operationCsvLine(operationAt(i)).toUtf8();
        if ((i + 1) % chunkLines == 0 || i + 1 == total) {
            if (!flush()) {
                const QString reason = file.errorString();
                file.cancelWriting();
                return {0, failureText(path, reason)};
            }
            if (progress)
                progress(i + 1, total);
        }
    }
    if (!chunk.isEmpty() && !flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return {0, failureText(path, reason)};
    }
    if (!file.commit())
        return {0, failureText(path, file.errorString())};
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
