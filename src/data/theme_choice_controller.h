#pragma once

#include "data/access_controller.h"
#include "data/settings_repository.h"
#include "domain/app_settings.h"
#include "state/future_provider.h"

namespace vovavev {

class AppDatabase;

// The theme the user chose, stored per database file. Outside the local and account modes no database
// is open for the user, so the choice is the system theme without touching any file.
class ThemeChoiceController final : public AsyncNotifier<AppThemeChoice> {
public:
    ThemeChoiceController(AccessController& access, ValueProvider<AppDatabase>& database,
                          ValueProvider<SettingsRepository>& settings);

    // The window changes at once; the choice is stored after. When storing fails the new theme stays
    // until the choice is next read.
    void select(AppThemeChoice choice);

protected:
    QFuture<AppThemeChoice> build() override;

private:
    bool hasOpenDatabase() const;

    AccessController& m_access;
    ValueProvider<AppDatabase>& m_database;
    ValueProvider<SettingsRepository>& m_settings;
};

} // namespace vovavev
