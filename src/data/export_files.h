#pragma once

#include <QFuture>
#include <QString>
#include <optional>

class QWidget;

namespace vovavev {

// Where an export goes: the system's save dialog in the program, a fixed path in tests.
class ExportFiles {
public:
    virtual ~ExportFiles() = default;

    // The path the user chose to save to, suggesting `suggestedName`; none when the user cancels.
    virtual QFuture<std::optional<QString>> chooseSavePath(QWidget* parent, const QString& title,
                                                           const QString& suggestedName) = 0;
};

} // namespace vovavev
