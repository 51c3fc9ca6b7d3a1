/*
 * Walks the real form through its main states and saves a picture of each, once per theme, at a
 * wide and sometimes a narrow window size. It makes no judgement of the pictures and is skipped
 * when no folder is set. Accounts, categories and past operations are stored first; the loop then
 * changes the theme, opens a route, fills in part of the form and takes a shot. The window size
 * carries over from one state to the next, so the order of the steps matters.
 */
#include "ui/support/operation_form_fixture.h"
#include "ui/support/screenshots.h"

#include <gtest/gtest.h>

namespace vovavev {
namespace {

using test::OperationFormTest;

// Pictures of the form for a person to look at: set VOVAVEV_SCREENSHOTS to a folder to write them.
TEST_F(OperationFormTest, Screenshots) {
    if (test::screenshotFolder().isEmpty())
        GTEST_SKIP() << "set VOVAVEV_SCREENSHOTS to a folder to take them";
    addAccount("Мастеркард", "card", "Тинькофф", 2500000);
    addAccount("Доллары", "card", "Тинькофф", 120000, "USD");
    addAccount("Конверт", "cash", "", 300000);
    // The fixture's food category takes index 0 and the added ones follow in order, so in the
    // pairs below 1 is "Кафе и рестораны" and 2 is "Транспорт".
    QList<Category> expenses{food};
    for (const char* name : {"Кафе и рестораны", "Транспорт", "Связь", "Дом", "Здоровье", "Подарки"})
        expenses.append(addCategory(name, "expense"));
    addCategory("Проценты", "income");
    for (const auto& [description, category] : QList<std::pair<QString, int>>{{"Пятёрочка", 0},
                                                                              {"Перекрёсток", 0},
                                                                              {"Пекарня у дома", 0},
                                                                              {"Кофе с собой", 1},
                                                                              {"Такси", 2}}) {
        OperationValues values;
        values.type = "expense";
        values.accountId = card.id;
        values.categoryId = expenses[category].id;
        values.amountMinor = 45000;
        values.happenedOn = "2024-03-08";
        values.happenedMinute = 600;
        values.description = description;
        store(values);
    }
    // Settles the app before the capture, so that a picture does not show a half-finished update.
    const auto shot = [&](const QString& name) {
        app.settle();
        test::saveScreenshot(app.screenshot(), "operation-form-" + name);
    };
    for (const QString theme : {"light", "dark"}) {
        // The previous pass ends with a width of 700, so the wide size has to be set again.
        app.resize(1100, 1000);
        app.go("/more/settings");
        app.click("settings-theme-" + theme);
        // The old picture fades out over the new theme.
        EXPECT_TRUE(app.waitFor([&] { return !app.window().findChild<QWidget*>("theme-fade"); }));

        open("/transactions/new");
        shot("new-wide-" + theme);
        app.type("operation-amount", "1250,5");
        choose("operation-bank", "Сбер");
        // The account box carries the chosen bank and the type in its key, so it can be found
        // under this key only after the bank is chosen.
        choose("operation-place-Сбер-expense", "Виза");
        app.click("operation-category-" + food.id);
        // Three of the descriptions stored above begin with this letter: "Пятёрочка",
        // "Перекрёсток" and "Пекарня у дома".
        app.type("operation-description", "П");
        shot("expense-wide-" + theme);
        app.resize(700, 1000);
        shot("expense-narrow-" + theme);

        open("/transactions/new?type=transfer");
        choose("operation-bank", "Сбер");
        choose("operation-place-Сбер-transfer", "Виза");
        // The destination account is left open on purpose of the picture: a bank without an
        // account is a state with its own error text.
        choose("operation-to-bank", "Тинькофф");
        shot("transfer-narrow-" + theme);
        app.resize(1100, 1000);
        shot("transfer-wide-" + theme);

        open("/transactions/new");
        app.type("operation-amount", "10000");
        app.click("operation-funding");
        choose("operation-deposit-bank", "Сбер");
        choose("operation-deposit-Сбер", "Вклад");
        shot("top-up-cash-wide-" + theme);
        segment("operation-cashless-bank");
        choose("operation-side-bank", "Тинькофф");
        shot("top-up-cashless-wide-" + theme);

        open("/transactions/new?type=income");
        app.click("operation-category-" + salary.id);
        onDatabase(app.providers().categoriesRepositoryProvider,
                   [](CategoriesRepository& repository) { return repository.listLive(); });
        // Zero is not above zero, so the amount error is in the picture.
        app.type("operation-amount", "0");
        shot("income-error-wide-" + theme);

        // Each theme stores its own transfer and opens it for changing. It has a day but no
        // minute, as transfers do.
        OperationValues transfer;
        transfer.type = "transfer";
        transfer.accountId = card.id;
        transfer.toAccountId = cash.id;
        transfer.amountMinor = 500000;
        transfer.happenedOn = "2024-03-05";
        transfer.description = "Снял в банкомате";
        open("/transactions/" + store(transfer).id);
        shot("change-transfer-wide-" + theme);
        app.resize(700, 1000);
        shot("change-transfer-narrow-" + theme);
    }
}

} // namespace
} // namespace vovavev
