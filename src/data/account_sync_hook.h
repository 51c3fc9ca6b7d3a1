#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace vovavev {

// The window's lifecycle as the account sees it: every change of the application's state (inactive,
// hidden, suspended, active again) asks for an exchange, and changes that follow each other within a
// short quiet time ask for one. A focus change between two windows of the desktop makes two or three
// changes in a row; each would otherwise start an exchange of its own.
class AccountSyncHook final : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultQuietMs = 600;

    AccountSyncHook(std::function<void()> sync, QObject* parent = nullptr, int quietMs = defaultQuietMs);

    // Connected to QGuiApplication::applicationStateChanged by whoever shows the account's sections.
    void lifecycleChanged(Qt::ApplicationState state);

private:
    std::function<void()> m_sync;
    QTimer m_quiet;
};

} // namespace vovavev
