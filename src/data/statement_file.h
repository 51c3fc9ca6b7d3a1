#pragma once

#include <QByteArray>
#include <QString>

namespace vovavev {

// The bytes of a statement file. Its size is checked before anything is read (statementFileLimit), so a
// huge file never reaches memory. Throws StatementException with the cause for the user.
QByteArray readStatementFile(const QString& path);

// "Файл «выписка.csv» не импортирован: <cause>. Ничего не добавлено."
QString statementFailureText(const QString& path, const QString& cause);

} // namespace vovavev
