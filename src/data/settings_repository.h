#pragma once

#include "domain/app_settings.h"

namespace vovavev {

class AppDatabase;

// The settings row of the local user in the open database.
class SettingsRepository {
public:
    explicit SettingsRepository(AppDatabase& database) : m_database(database) {}

    AppSettings read();
    // Writes the theme and the moment it was chosen; the other columns stay as they are.
    void saveTheme(const QString& name);

private:
    AppDatabase& m_database;
};

} // namespace vovavev
