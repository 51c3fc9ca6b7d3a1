#pragma once

#include <QFuture>
#include <QString>
#include <optional>

class QWidget;

namespace vovavev {

// Where an export goes and an import comes from: the system's file dialogs in the program, fixed paths in
// tests.
class ExportFiles {
public:
    virtual ~ExportFiles() = default;

    // The path the user chose to save to, suggesting `suggestedName`; none when the user cancels.
    virtual QFuture<std::optional<QString>> chooseSavePath(QWidget* parent, const QString& title,
                                                           const QString& suggestedName) = 0;
    // The existing file the user chose to open; none when the user cancels.
    virtual QFuture<std::optional<QString>> chooseOpenPath(QWidget* parent, const QString& title) = 0;
};

} // namespace vovavev
