/*
 * Loads and stores the theme column of the settings row keyed by localUserId, calling
 * ensureLocalContour before either access.
 */
#include "data/settings_repository.h"

#include "data/database/app_database.h"

namespace vovavev {

AppSettings SettingsRepository::read() {
    m_database.ensureLocalContour();
    const Settings& settings = m_database.settings();
    const auto row = m_database.select(settings).where(settings.userId == localUserId).one();
    // No matching row gives a default AppSettings rather than an error, so the caller needs no
    // case for it.
    if (!row)
        return {};
    return {row->theme};
}

void SettingsRepository::saveTheme(const QString& name) {
    m_database.ensureLocalContour();
    const Settings& settings = m_database.settings();
    SettingsCompanion changes;
    changes.theme = name;
    // The newer choice wins when the settings of an account meet the server's.
    changes.updatedAt = std::optional<QDateTime>(m_database.nowUtc());
    m_database.update(settings).set(changes).where(settings.userId == localUserId).run();
}

} // namespace vovavev
