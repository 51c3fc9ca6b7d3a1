/*
 * Gives tests of the operation form a running program with known accounts and categories, and
 * short helpers to fill the form and check what was stored. Setup writes go straight to the
 * repositories on the database worker, then invalidate the matching group so that screens read
 * again. Tests open the form with open(), work its menus through choose(), and read stored results
 * back with operations() and balance(), which bypass the screens.
 */
#pragma once

#include "data/accounts_repository.h"
#include "data/categories_repository.h"
#include "data/database_provider.h"
#include "data/transactions_repository.h"
#include "features/transactions/operation_form_screen.h"
#include "support/account_values.h"
#include "ui/support/app_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace vovavev::test {

// The real program on the operation form's data: the cash account, a card and a deposit at Сбер, an expense
// and an income category. Opening at 12:00 on 9 March 2024 (the fixture's clock).
class OperationFormTest : public ::testing::Test {
public:
    void SetUp() override {
        app.useThisDevice();
        // The cash account is looked up, not made: it has to exist once useThisDevice() is done.
        // Opening amounts are in minor units, so the card starts with 1 000,00 and the deposit
        // with 5 000,00.
        cash = accountNamed(QStringLiteral("Наличные"));
        card = addAccount(QStringLiteral("Виза"), QStringLiteral("card"), QStringLiteral("Сбер"), 100000);
        deposit =
            addAccount(QStringLiteral("Вклад"), QStringLiteral("deposit"), QStringLiteral("Сбер"), 500000);
        food = addCategory(QStringLiteral("Продукты"), QStringLiteral("expense"));
        salary = addCategory(QStringLiteral("Зарплата"), QStringLiteral("income"));
    }

    template <typename Repository, typename Fn>
    auto onDatabase(ValueProvider<Repository>& repository, Fn fn) {
        auto future = app.providers().onDatabase(repository, std::move(fn));
        // The event loop keeps running during the wait, so the window goes on handling events.
        // After a timeout the test is marked failed, but result() still blocks until the task
        // ends. fn must return a value.
        EXPECT_TRUE(app.waitFor([&] { return future.isFinished(); }));
        return future.result();
    }

    Account addAccount(const QString& name, const QString& type, const QString& bank, qint64 opening,
                       const QString& currency = QStringLiteral("RUB")) {
        const AccountValues values = accountValues(name, type, bank, opening, currency);
        const Account created =
            onDatabase(app.providers().accountsRepositoryProvider,
                       [values](AccountsRepository& repository) { return repository.create(values); });
        app.providers().invalidate(WriteGroup::accounts);
        return created;
    }

    Account accountNamed(const QString& name) {
        const auto balances =
            onDatabase(app.providers().accountsRepositoryProvider,
                       [](AccountsRepository& repository) { return repository.listBalances("2024-03-09"); });
        for (const AccountBalance& balance : balances)
            if (balance.account.name == name)
                return balance.account;
        ADD_FAILURE() << "no account " << name.toStdString();
        return {};
    }

    Category addCategory(const QString& name, const QString& kind) {
        NewCategory values;
        values.name = name;
        values.kind = kind;
        values.color = QStringLiteral("green");
        values.iconKey = QStringLiteral("tag");
        const Category created =
            onDatabase(app.providers().categoriesRepositoryProvider,
                       [values](CategoriesRepository& repository) { return repository.insert(values); });
        app.providers().invalidate(WriteGroup::categories);
        return created;
    }

    QList<Operation> operations() {
        return onDatabase(app.providers().transactionsRepositoryProvider,
                          [](TransactionsRepository& repository) { return repository.listLive(); });
    }

    // Written as another screen would write it, lists and balances read again after.
    Operation store(const OperationValues& values) {
        const Operation stored =
            onDatabase(app.providers().transactionsRepositoryProvider,
                       [values](TransactionsRepository& repository) { return repository.create(values); });
        app.providers().invalidate(WriteGroup::operations);
        return stored;
    }

    // Matched by id, so a copy of the account taken before it was renamed still works. The result
    // is in minor units; 0 together with a failure means the account was not listed.
    qint64 balance(const Account& account) {
        const auto balances =
            onDatabase(app.providers().accountsRepositoryProvider,
                       [](AccountsRepository& repository) { return repository.listBalances("2024-03-09"); });
        for (const AccountBalance& entry : balances)
            if (entry.account.id == account.id)
                return entry.balanceMinor;
        ADD_FAILURE() << "no balance of " << account.name.toStdString();
        return 0;
    }

    // Opens the form from the list, as the list's buttons do, and waits until it can be filled.
    OperationFormScreen* open(const QString& location) {
        app.go(QStringLiteral("/transactions"));
        app.push(location);
        // Null when the location led to another page, so callers have to check the result before
        // using it.
        auto* form = qobject_cast<OperationFormScreen*>(app.currentPage());
        EXPECT_TRUE(form) << "no form at " << location.toStdString();
        if (form) {
            EXPECT_TRUE(app.waitFor([&] { return form->isLoaded() && app.isShown("operation-amount"); }));
        }
        return form;
    }

    // Chooses the entry of a menu that starts with `text`, as a click in its list would.
    void choose(const QString& key, const QString& text) {
        auto* menu = app.get<QComboBox>(key);
        // A failed ASSERT or FAIL leaves only choose(), and needs it to return void; the test
        // itself goes on.
        ASSERT_TRUE(menu);
        ASSERT_TRUE(menu->isEnabled()) << key.toStdString() << " is disabled";
        for (int i = 0; i < menu->count(); ++i) {
            // The first entry with the prefix wins: "В" would take whichever of "Виза" and "Вклад"
            // is listed earlier, so pass enough of the name.
            if (menu->itemText(i).startsWith(text)) {
                menu->setCurrentIndex(i);
                // setCurrentIndex() does not emit activated(), which Qt keeps for the user's own
                // choice, so it is sent by hand for slots connected to it.
                emit menu->activated(i);
                app.settle();
                return;
            }
        }
        FAIL() << key.toStdString() << " offers no " << text.toStdString() << " among "
               << entries(key).join(" | ").toStdString();
    }

    QStringList entries(const QString& key) {
        // A missing menu gives an empty list without a failure, unlike shown(), which reports it.
        QStringList texts;
        if (auto* menu = app.find<QComboBox>(key))
            for (int i = 0; i < menu->count(); ++i)
                texts.append(menu->itemText(i));
        return texts;
    }

    QString shown(const QString& key) {
        auto* menu = app.get<QComboBox>(key);
        return menu && menu->currentIndex() >= 0 ? menu->currentText() : QString();
    }

    // Unlike AppFixture::text(), a missing key gives an empty string and no failure.
    QString text(const QString& key) {
        if (auto* edit = app.find<QLineEdit>(key))
            return edit->text();
        if (auto* label = app.find<QLabel>(key))
            return label->text();
        return {};
    }

    bool saveEnabled() { return app.get("operation-save")->isEnabled(); }

    void segment(const QString& key) { app.click(key); }

    // The minute of the day the clock shows.
    void setTime(int hours, int minutes) {
        // The date stays at 9 March, the day accountNamed() and balance() ask for.
        app.clock().set(QDateTime(QDate(2024, 3, 9), QTime(hours, minutes)));
    }

    AppFixture app;
    // Copies taken in SetUp(): their ids stay usable, but the fields do not follow later changes
    // in the store.
    Account cash;
    Account card;
    Account deposit;
    Category food;
    Category salary;
};

} // namespace vovavev::test
