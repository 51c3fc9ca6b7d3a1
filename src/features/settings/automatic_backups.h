#pragma once

#include "data/automatic_backups.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace vovavev {

class Providers;

// Makes the automatic copies: a few seconds after the data is opened (at start, or after signing in)
// and when the program quits, on the database worker. A failure is shown once per run of the program
// in the snack bar and stops nothing.
class AutomaticBackups final : public QObject {
    Q_OBJECT
public:
    AutomaticBackups(Providers& providers, QWidget* window);

    // On unless the user turned them off in the settings.
    static bool enabled(Providers& providers);
    static void setEnabled(Providers& providers, bool on);

    void run(AutomaticBackupMoment moment);

signals:
    // A copy was written (the settings section shows when).
    void written();

private:
    void dataOpened();

    Providers& m_providers;
    QPointer<QWidget> m_window;
    bool m_running = false;
    bool m_failureShown = false;
};

// The one of the window, for the settings section; null before the window made it.
AutomaticBackups* automaticBackupsOf(const QWidget* widget);

} // namespace vovavev
