#pragma once

#include <QByteArray>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace vovavev::test {

// Points the user's data and configuration folders (XDG_DATA_HOME, XDG_CONFIG_HOME) into a fresh temporary
// folder, so the program's own paths (the database files, vovavev.conf) are used as they are, away from
// the real ones. Restores everything when it goes.
class ScopedDataHome {
public:
    ScopedDataHome()
        : m_oldData(qgetenv("XDG_DATA_HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME")),
          m_hadData(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
          m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
          m_wasTestMode(QStandardPaths::isTestModeEnabled()) {
        QDir(m_dir.path()).mkpath(QStringLiteral("data"));
        QDir(m_dir.path()).mkpath(QStringLiteral("config"));
        QStandardPaths::setTestModeEnabled(false);
        qputenv("XDG_DATA_HOME", dataHome().toUtf8());
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    }

    ~ScopedDataHome() {
        m_hadData ? qputenv("XDG_DATA_HOME", m_oldData) : qunsetenv("XDG_DATA_HOME");
        m_hadConfig ? qputenv("XDG_CONFIG_HOME", m_oldConfig) : qunsetenv("XDG_CONFIG_HOME");
        QStandardPaths::setTestModeEnabled(m_wasTestMode);
    }

    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

    QString dataHome() const { return m_dir.filePath(QStringLiteral("data")); }
    QString configHome() const { return m_dir.filePath(QStringLiteral("config")); }
    // Where the program keeps its database files.
    QString appDataDir() const { return dataHome() + QStringLiteral("/vovavev"); }
    QString preferencesFile() const { return configHome() + QStringLiteral("/vovavev.conf"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldData;
    QByteArray m_oldConfig;
    bool m_hadData;
    bool m_hadConfig;
    bool m_wasTestMode;
};

} // namespace vovavev::test
