/*
 * Follows the balances from the stored ledger to the home and currency screens, and covers the
 * quick buttons, the recurring catch-up and a data file that cannot be opened. Most tests sign in
 * with useThisDevice, write through the seed and refresh the providers, because the screens do not
 * notice a direct write by themselves. The catch-up and broken-file tests reverse that order:
 * their data must be in place before signing in opens the home screen. Amounts go in as minor
 * units and are compared as the formatted text on the page.
 */
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/fitted_label.h"
#include "shared/widgets/screen_page.h"
#include "ui/ledger_list_seed.h"
#include "ui/support/app_fixture.h"
#include "ui/support/screenshots.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <SQLiteCpp/Database.h>
#include <functional>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;
using vovavev::test::LedgerSeed;

namespace {

// The money text shown by a card or total line with that key.
QString moneyOf(const AppFixture& app, const QString& key) {
    // A missing widget gives a text that no amount can equal, so a failed comparison names the key
    // and a wait simply goes on.
    QWidget* widget = app.find(key);
    if (!widget)
        return QStringLiteral("<missing %1>").arg(key);
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    // On a card the amount is the last fitted label; the ones before it carry other text.
    const auto labels = widget->findChildren<FittedLabel*>();
    return labels.isEmpty() ? QString() : labels.last()->text();
}

// Hidden cards are left out, so the result is what a person sees and not what the page has built.
QStringList shownCurrencyCards(const AppFixture& app) {
    QStringList keys;
    for (QWidget* widget : app.currentPage()->findChildren<QWidget*>())
        if (widget->objectName().startsWith("home-currency-") && widget->isVisible())
            keys << widget->objectName();
    return keys;
}

} // namespace

TEST(HomeScreen, FreshStoreShowsOneRoubleCardWithZero) {
    AppFixture app;
    app.useThisDevice();
    // The page opens before its balances are read, so the card has to be waited for.
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("home-currency-RUB"); }));
    // A rouble card with zero appears here because no currency holds money; the next test shows it
    // giving way when another one does.
    EXPECT_EQ(shownCurrencyCards(app), QStringList{"home-currency-RUB"});
    EXPECT_EQ(moneyOf(app, "home-currency-RUB"), "0,00 ₽");
    EXPECT_FALSE(app.isShown("home-page-bar"));
    for (const char* key : {"home-expense", "home-income", "home-transfer"})
        EXPECT_TRUE(app.isShown(key)) << key;
}

TEST(HomeScreen, TotalsSkipZeroCurrenciesAndArchivedAccounts) {
    AppFixture app;
    app.useThisDevice();
    LedgerSeed seed(app);
    // RUB sums to zero over two accounts; USD holds 100; the archived EUR money counts nowhere.
    seed.account("Карта", "card", "RUB", 50000);
    seed.account("Долг", "other", "RUB", -50000);
    seed.account("Доллары", "card", "USD", 10000);
    const Account euros = seed.account("Евро", "card", "EUR", 70000);
    seed.archive(euros.id);
    // Needed after the writes above: the home screen is already open with the balances it read
    // earlier.
    seed.refresh();

    ASSERT_TRUE(app.waitFor([&] { return app.isShown("home-currency-USD"); }));
    EXPECT_EQ(shownCurrencyCards(app), QStringList{"home-currency-USD"});
    EXPECT_EQ(moneyOf(app, "home-currency-USD"), "100,00 $");

    // The card leads to its currency's screen, where the same 10000 minor units must appear as the
    // total and under banks, with nothing in cash or deposits.
    app.click("home-currency-USD");
    EXPECT_EQ(app.location(), "/currency/USD");
    EXPECT_TRUE(app.waitFor([&] { return moneyOf(app, "currency-total") == "100,00 $"; }))
        << moneyOf(app, "currency-total").toStdString();
    EXPECT_EQ(moneyOf(app, "currency-banks"), "100,00 $");
    EXPECT_EQ(moneyOf(app, "currency-cash"), "0,00 $");
    EXPECT_EQ(moneyOf(app, "currency-deposits"), "0,00 $");

    // The archived account is on no currency screen either.
    app.go("/currency/EUR");
    // Waiting for the euro total first makes sure the screen has loaded, so the missing account
    // below is really absent and not just late.
    EXPECT_TRUE(app.waitFor([&] { return moneyOf(app, "currency-total") == "0,00 €"; }));
    EXPECT_EQ(app.find("currency-place-" + euros.id), nullptr);
}

TEST(HomeScreen, CurrencyScreenListsAccountsWithMoneyAndSumsByKind) {
    AppFixture app;
    app.useThisDevice();
    LedgerSeed seed(app);
    // The cash account comes with a fresh store and starts at zero.
    const QString cash = seed.cashId();
    const Account card = seed.account("Зарплатная", "card", "RUB", 120050, "Сбер");
    const Account deposit = seed.account("Вклад", "deposit", "RUB", 1000000, "ВТБ");
    const Account empty = seed.account("Пустая", "card", "RUB", 0);
    const Category food = seed.category("Еда");
    // Takes the cash from 0 to -2500, which shows that a negative balance is listed too, while an
    // account at exactly zero is not.
    seed.expense(cash, 2500, "2024-03-08", food.id);
    seed.refresh();

    app.go("/currency/RUB");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("currency-place-" + card.id); }));
    EXPECT_EQ(static_cast<ScreenPage*>(app.currentPage())->title(), "Российский рубль");
    EXPECT_TRUE(app.isShown("currency-place-" + cash));
    EXPECT_TRUE(app.isShown("currency-place-" + deposit.id));
    EXPECT_FALSE(app.isShown("currency-place-" + empty.id));
    EXPECT_EQ(moneyOf(app, "currency-cash"), "−25,00 ₽");
    EXPECT_EQ(moneyOf(app, "currency-banks"), "1 200,50 ₽");
    EXPECT_EQ(moneyOf(app, "currency-deposits"), "10 000,00 ₽");
    // The three kinds together: 120050 in banks plus 1000000 in deposits less 2500 in cash is
    // 1117550, shown as 11 175,50.
    EXPECT_EQ(moneyOf(app, "currency-total"), "11 175,50 ₽");

    // Choosing an account opens the expense form with that account already in the route.
    app.click("currency-place-" + card.id);
    EXPECT_EQ(app.location(), "/transactions/new?type=expense&account=" + card.id);
}

TEST(HomeScreen, UnknownCurrencyCodeIsItsOwnTitle) {
    AppFixture app;
    app.useThisDevice();
    app.go("/currency/XYZ");
    EXPECT_EQ(static_cast<ScreenPage*>(app.currentPage())->title(), "XYZ");
    // With no account in this currency the total is zero, and it is written with the rouble sign.
    EXPECT_TRUE(app.waitFor([&] { return moneyOf(app, "currency-total") == "0,00 ₽"; }));
}

TEST(HomeScreen, QuickButtonsOpenTheFormWithTheirType) {
    AppFixture app;
    app.useThisDevice();
    for (const auto& [key, type] :
         {std::pair{"home-expense", "expense"}, {"home-income", "income"}, {"home-transfer", "transfer"}}) {
        // The click before this has left the home screen, so each pass has to return to it.
        app.go("/");
        app.click(key);
        EXPECT_EQ(app.location(), QString("/transactions/new?type=") + type);
    }
}

TEST(HomeScreen, CatchUpThatCreatesOperationsRefreshesBalances) {
    AppFixture app; // 2024-03-09, still on the sign-in page
    // Seeding comes before signing in because opening the home screen is what runs the catch-up.
    LedgerSeed seed(app);
    const QString cash = seed.cashId();
    const Category rent = seed.category("Аренда");
    // Made on the 1st: the rule's first day, the 5th, is due only by the time the home screen opens.
    seed.run([&](AppDatabase& db) {
        RecurringRuleValues rule;
        rule.accountId = cash;
        rule.amountMinor = 50000;
        rule.categoryId = rent.id;
        // With a start on 1 March the first payment falls on the 5th and the next on 5 April. By 9
        // March exactly one is due, so the balance goes from 0 to -50000.
        rule.dayOfMonth = 5;
        rule.frequency = "monthly";
        rule.startOn = "2024-03-01";
        rule.title = "Аренда";
        rule.type = "expense";
        RecurringRepository(db).create(rule, "2024-03-01");
    });

    app.useThisDevice();
    EXPECT_TRUE(app.waitFor([&] { return moneyOf(app, "home-currency-RUB") == "−500,00 ₽"; }))
        << moneyOf(app, "home-currency-RUB").toStdString();
    app.go("/transactions");
    // The operation is filed under the day it was due, not under the day the catch-up made it.
    EXPECT_TRUE(app.waitFor([&] { return app.isShown("day-2024-03-05"); }));
}

TEST(HomeScreen, CatchUpThatCreatesNothingRefreshesNothing) {
    AppFixture app;
    // An invalidation shows as a change while the balances are being read again.
    auto& balances = app.providers().accountListProvider;
    int invalidations = 0;
    // Connected before signing in, so nothing during the first opening is missed. A change that
    // finds the balances already loaded is not counted.
    QObject::connect(&balances, &ProviderBase::changed, [&] {
        if (balances("2024-03-09").peek().loading)
            ++invalidations;
    });
    app.useThisDevice();
    ASSERT_TRUE(app.waitFor([&] { return moneyOf(app, "home-currency-RUB") == "0,00 ₽"; }));
    // Gives a late refresh the time to arrive before the ledger is changed.
    app.settle();
    // Written behind the screen's back: only an invalidation would show it, and none comes.
    LedgerSeed seed(app);
    seed.account("Карта", "card", "RUB", 10000);
    app.settle();
    EXPECT_EQ(moneyOf(app, "home-currency-RUB"), "0,00 ₽");
    EXPECT_EQ(invalidations, 0);
    // The counterpart of the check above: once refreshed, the same screen does show the new money,
    // so the old amount stayed only because nothing had told it to read again.
    seed.refresh();
    EXPECT_TRUE(app.waitFor([&] { return moneyOf(app, "home-currency-RUB") == "100,00 ₽"; }));
}

namespace {

// Gives an empty array when the path cannot be opened.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is broken before the program first reads it; home then shows what is wrong and where instead
// of the lists, nothing can be recorded, and the file stays as it was.
TEST(HomeScreen, AFileThatCannotBeOpenedShowsWhatIsWrongAndWhere) {
    struct Case {
        const char* name;
        std::function<QString(const QString& dataDir)> breakIt; // gives the path the page names
        QString title;
    };
    // Three ways to fail, each with its own title. The first two name the database file, the last
    // names the data folder itself.
    const QList<Case> cases{
        {"newer",
         [](const QString& dataDir) {
             const QString path = dataDir + "/vovavev.sqlite";
             QDir().mkpath(dataDir);
             // The connection closes at the end of this function, so the app later finds a
             // finished file and no lock.
             SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
             db.exec("CREATE TABLE future (x TEXT)");
             // One version above what the program knows is the smallest step that makes the file
             // too new.
             db.exec("PRAGMA user_version = " + std::to_string(AppDatabase::schemaVersion + 1));
             return path;
         },
         "Файл данных создан более новой версией программы"},
        {"damaged",
         [](const QString& dataDir) {
             const QString path = dataDir + "/vovavev.sqlite";
             QDir().mkpath(dataDir);
             QFile file(path);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             // 1500 bytes of plain text: enough for a database header, but without the signature
             // SQLite expects at the start.
             file.write(QByteArray("not a database\n").repeated(100));
             return path;
         },
         "Файл данных повреждён"},
        {"folder is a file",
         [](const QString& dataDir) {
             // With an ordinary file standing at the folder's path, neither the folder nor a
             // database inside it can be created.
             QDir(dataDir).removeRecursively();
             QFile file(dataDir);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("a file in the folder's place");
             return dataDir;
         },
         "Нет доступа к папке данных"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture app;
        // Must come before useThisDevice, which makes the program open its data. The bytes are
        // read right after the damage, as the state to compare with at the end.
        const QString place = c.breakIt(app.home().appDataDir());
        const QByteArray before = bytesOf(place);
        app.useThisDevice();
        ASSERT_TRUE(app.waitFor([&] { return app.isShown("storage-failure"); }));
        EXPECT_EQ(app.text("storage-failure-title"), c.title);
        EXPECT_EQ(app.text("storage-failure-path"), place);
        // The specific page replaces the general message about a list that did not open; the two
        // must not appear together.
        EXPECT_FALSE(app.showsText("Не удалось открыть список"));
        for (const char* key : {"home-expense", "home-income", "home-transfer"})
            EXPECT_FALSE(app.get(key)->isEnabled()) << key;
        // The failure belongs to the store and not to one screen, so other lists have to report it
        // too.
        app.go("/transactions");
        EXPECT_TRUE(app.waitFor([&] { return app.isShown("storage-failure"); })) << "the operation list too";
        app.go("/more/accounts");
        EXPECT_TRUE(app.waitFor([&] { return app.isShown("storage-failure"); })) << "the accounts too";
        app.go("/");
        // The catch-up failed for the same reason, which the page already says.
        EXPECT_EQ(app.lastSnackMessage(), "");
        if (!test::screenshotFolder().isEmpty())
            test::saveScreenshot(app.screenshot(), QStringLiteral("storage-failure-") + c.name);
        // Compared last, after the visits to several pages, so that an attempt by one of them to
        // repair or recreate the file would show.
        EXPECT_EQ(bytesOf(place), before);
    }
}

} // namespace
