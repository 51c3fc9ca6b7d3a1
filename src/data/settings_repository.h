#pragma once

#include "domain/app_settings.h"

namespace vovavev {

class AppDatabase;

// The settings row of the local user in the open database.
class SettingsRepository {
public:
    explicit SettingsRepository(AppDatabase& database) : m_database(database) {}

    AppSettings read();
    // Writes only the theme; the other columns stay as they are.
    void saveTheme(const QString& name);

private:
    AppDatabase& m_database;
};

} // namespace vovavev
