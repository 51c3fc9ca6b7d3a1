/*
 * Publishes the user's theme choice as asynchronous state, loading it from the settings row and
 * storing changes on the database worker. Both directions first check the access mode.
 */
#include "data/theme_choice_controller.h"

#include "data/run_on_database.h"

namespace vovavev {

// The base is given access and settings; database is kept to find the worker.
ThemeChoiceController::ThemeChoiceController(AccessController& access, ValueProvider<AppDatabase>& database,
                                             ValueProvider<SettingsRepository>& settings)
    : AsyncNotifier<AppThemeChoice>({&access, &settings}), m_access(access), m_database(database),
      m_settings(settings) {}

bool ThemeChoiceController::hasOpenDatabase() const {
    return m_access.read() == AccessMode::local || m_access.read() == AccessMode::account;
}

QFuture<AppThemeChoice> ThemeChoiceController::build() {
    if (!hasOpenDatabase())
        return QtFuture::makeReadyFuture(AppThemeChoice::system);
    return runOnDatabase(m_database, m_settings, [](SettingsRepository& settings) {
        return themeChoiceFromStorage(settings.read().theme);
    });
}

void ThemeChoiceController::select(AppThemeChoice choice) {
    // Published before the mode check, so without an open database the choice still takes effect
    // but is not stored.
    setData(choice);
    if (!hasOpenDatabase())
        return;
    // The name is captured by value because the lambda runs on the worker and may outlast this
    // call.
    const QString name = themeChoiceName(choice);
    runOnDatabase(m_database, m_settings, [name](SettingsRepository& settings) { settings.saveTheme(name); });
}

} // namespace vovavev
