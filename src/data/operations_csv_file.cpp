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

} // namespace

CsvExportResult writeOperationsCsv(const QList<Operation>& operations, const QString& path,
                                   const std::function<void(qsizetype, qsizetype)>& progress) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {0, failureText(path, file.errorString())};

    constexpr qsizetype chunkLines = 2000;
    QByteArray chunk(operationsCsvBom);
    chunk += operationsCsvHeader().toUtf8();
    const qsizetype total = operations.size();
    for (qsizetype i = 0; i < total; ++i) {
        chunk += operationCsvLine(operations[i]).toUtf8();
        const bool last = i + 1 == total;
        if ((i + 1) % chunkLines == 0 || last) {
            if (file.write(chunk) != chunk.size()) {
                const QString reason = file.errorString();
                file.cancelWriting();
                return {0, failureText(path, reason)};
            }
            chunk.clear();
            if (progress)
                progress(i + 1, total);
        }
    }
    if (!chunk.isEmpty() && file.write(chunk) != chunk.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return {0, failureText(path, reason)};
    }
    if (!file.commit())
        return {0, failureText(path, file.errorString())};
    return {total, std::nullopt};
}

} // namespace vovavev
