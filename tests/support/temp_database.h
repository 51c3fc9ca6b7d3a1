#pragma once

#include "core/clock.h"
#include "data/database/app_database.h"

#include <QTemporaryDir>
#include <memory>

namespace vovavev::test {

// A database file in a fresh temporary folder, on a fixed clock; removed with the fixture.
class TempDatabase {
public:
    static QDateTime defaultNow() { return QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 481), Qt::UTC); }

    explicit TempDatabase(QDateTime now = defaultNow(), QString fileName = QStringLiteral("vovavev.sqlite"))
        : m_clock(std::make_shared<FixedClock>(std::move(now))), m_path(m_dir.filePath(fileName)),
          m_db(std::make_unique<AppDatabase>(m_path, m_clock)) {}

    AppDatabase& db() { return *m_db; }
    AppDatabase* operator->() { return m_db.get(); }
    FixedClock& clock() { return *m_clock; }
    const QString& path() const { return m_path; }
    QString dir() const { return m_dir.path(); }

    // Closes the file and makes a new database object over it (as the next start of the program would).
    AppDatabase& reopen() {
        m_db.reset();
        m_db = std::make_unique<AppDatabase>(m_path, m_clock);
        return *m_db;
    }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<FixedClock> m_clock;
    QString m_path;
    std::unique_ptr<AppDatabase> m_db;
};

} // namespace vovavev::test
