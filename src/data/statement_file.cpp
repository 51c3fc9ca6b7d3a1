/*
 * Loads a statement file whole under a size cap and builds the text shown when an import fails.
 */
#include "data/statement_file.h"

#include "domain/statement_import.h"

#include <QFile>
#include <QFileInfo>

namespace vovavev {

QByteArray readStatementFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StatementException(QStringLiteral("файл не открывается: ") + file.errorString());
    const auto tooLarge = [] {
        return StatementException(QStringLiteral("файл больше %1 МБ, выписки такими не бывают")
                                      .arg(statementFileLimit / (1024 * 1024)));
    };
    if (file.size() > statementFileLimit)
        throw tooLarge();
    // A pipe or special file reports no size: read no more than the limit allows.
    QByteArray bytes = file.read(statementFileLimit + 1);
    // Tested before the size, because a failed read returns an empty array just like an empty
    // file.
    if (file.error() != QFileDevice::NoError)
        throw StatementException(QStringLiteral("файл не читается: ") + file.errorString());
    // The extra byte requested above exposes an oversized stream: exactly the limit passes, one
    // byte more is refused.
    if (bytes.size() > statementFileLimit)
        throw tooLarge();
    return bytes;
}

// Both values are filled in one arg call, so a "%2" inside a file name is not replaced by the
// cause.
QString statementFailureText(const QString& path, const QString& cause) {
    return QStringLiteral("Файл «%1» не импортирован: %2. Ничего не добавлено.")
        .arg(QFileInfo(path).fileName(), cause);
}

} // namespace vovavev
