#pragma once

#include "core/calendar_date.h"
#include "data/accounts_repository.h"
#include "data/categories_repository.h"
#include "data/database/app_database.h"
#include "data/database_provider.h"
#include "data/recurring_repository.h"
#include "data/transactions_repository.h"
#include "support/account_values.h"
#include "ui/support/app_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <type_traits>

namespace vovavev::test {

// Runs fn(repository) on the open database's worker and waits for its result: how tests set up and
// read back stored data around the screens.
template <typename Repository, typename Fn>
auto onDatabase(AppFixture& app, ValueProvider<Repository>& repository, Fn fn) {
    auto future = app.providers().onDatabase(repository, std::move(fn));
    future.waitForFinished();
    if constexpr (!std::is_void_v<std::invoke_result_t<Fn, Repository&>>)
        return future.result();
}

// What a screen does after its own write: the lists read the store again. Setup writes made behind the
// screens' back call it too, since the home screen has already read today's balances at start.
inline void refreshLists(AppFixture& app) {
    auto& providers = app.providers();
    for (const WriteGroup group :
         {WriteGroup::operations, WriteGroup::accounts, WriteGroup::banks, WriteGroup::categories})
        providers.invalidate(group);
    app.settle();
}

inline QString todayOf(const AppFixture& app) {
    return todayIso(app.clock().now());
}

inline QList<AccountBalance> storedBalances(AppFixture& app) {
    const QString today = todayOf(app);
    return onDatabase(app, app.providers().accountsRepositoryProvider,
                      [today](AccountsRepository& accounts) { return accounts.listBalances(today); });
}

inline std::optional<Account> storedAccount(AppFixture& app, const QString& id) {
    return onDatabase(app, app.providers().accountsRepositoryProvider,
                      [id](AccountsRepository& accounts) { return accounts.find(id); });
}

inline QList<BankName> storedBanks(AppFixture& app) {
    return onDatabase(app, app.providers().accountsRepositoryProvider,
                      [](AccountsRepository& accounts) { return accounts.listBanks(); });
}

inline Account addAccount(AppFixture& app, AccountValues values) {
    const Account account =
        onDatabase(app, app.providers().accountsRepositoryProvider,
                   [values](AccountsRepository& accounts) { return accounts.create(values); });
    refreshLists(app);
    return account;
}

inline Account addCard(AppFixture& app, const QString& name, const QString& bank, qint64 openingMinor = 0) {
    return addAccount(app, accountValues(name, QStringLiteral("card"), bank, openingMinor));
}

// A voided expense of 1,00 on the account under the category: it still names both.
inline void addVoidedExpense(AppFixture& app, const QString& accountId, const QString& categoryId) {
    OperationValues values;
    values.accountId = accountId;
    values.amountMinor = 100;
    values.categoryId = categoryId;
    values.happenedMinute = 600;
    values.happenedOn = QStringLiteral("2024-03-08");
    values.type = QStringLiteral("expense");
    onDatabase(app, app.providers().transactionsRepositoryProvider,
               [values](TransactionsRepository& operations) {
                   operations.setVoided(operations.create(values).id, true);
               });
    refreshLists(app);
}

// A monthly expense rule on the account under the category, due later this month.
inline void addMonthlyRule(AppFixture& app, const QString& accountId, const QString& categoryId) {
    RecurringRuleValues values;
    values.accountId = accountId;
    values.amountMinor = 100;
    values.categoryId = categoryId;
    values.dayOfMonth = 20;
    values.frequency = QStringLiteral("monthly");
    values.startOn = QStringLiteral("2024-03-20");
    values.title = QStringLiteral("Связь");
    values.type = QStringLiteral("expense");
    const QString today = todayOf(app);
    onDatabase(app, app.providers().recurringRepositoryProvider,
               [values, today](RecurringRepository& rules) { rules.create(values, today); });
    refreshLists(app);
}

inline Category addCategory(AppFixture& app, const QString& name, const QString& kind, qint64 sortOrder = 0,
                            const QString& color = QStringLiteral("green"),
                            const QString& icon = QStringLiteral("tag")) {
    const Category category =
        onDatabase(app, app.providers().categoriesRepositoryProvider, [=](CategoriesRepository& categories) {
            return categories.insert({color, icon, kind, name, sortOrder});
        });
    refreshLists(app);
    return category;
}

inline QList<Category> storedCategories(AppFixture& app) {
    return onDatabase(app, app.providers().categoriesRepositoryProvider,
                      [](CategoriesRepository& categories) { return categories.listLive(); });
}

// Chooses an entry of a card's "Действия" menu, as a click on it would.
inline void chooseAction(AppFixture& app, const QString& key, const QString& text) {
    auto* button = app.get<QToolButton>(key);
    if (!button || !button->menu())
        return;
    for (QAction* action : button->menu()->actions())
        if (action->text() == text) {
            action->trigger();
            app.settle();
            return;
        }
    ADD_FAILURE() << "no action " << text.toStdString() << " under " << key.toStdString();
}

// The dialog the window shows now, or null.
inline QDialog* shownDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The texts of the shown dialog's labels, top to bottom.
inline QStringList shownDialogTexts() {
    QStringList texts;
    if (QDialog* dialog = shownDialog())
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            texts << label->text();
    return texts;
}

// Presses the shown dialog's button with that key ("account-delete-confirm", "account-in-use-ok").
inline void pressDialogButton(AppFixture& app, const QString& key) {
    QDialog* dialog = shownDialog();
    if (!dialog) {
        ADD_FAILURE() << "no dialog is shown";
        return;
    }
    auto* button = dialog->findChild<QAbstractButton*>(key);
    if (!button) {
        ADD_FAILURE() << "the dialog has no button " << key.toStdString();
        return;
    }
    button->click();
    app.waitFor([dialog = QPointer<QDialog>(dialog)] { return !dialog || !dialog->isVisible(); });
}

} // namespace vovavev::test
