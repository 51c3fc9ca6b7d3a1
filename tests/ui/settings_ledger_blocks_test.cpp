/*
 * Checks the two ledger blocks of the settings page, the list of banks and the opening amounts,
 * through the real window and the stored data behind it. One test calls the grouping function
 * directly; the others share a fixture that is already past the access screen, seed accounts, open
 * the settings and then compare what is shown with what is stored. Lists arrive asynchronously, so
 * the tests wait for a visible or stored change before they check the rest. Writes made straight
 * to a repository have to be followed by an invalidation or a refresh, or the page would go on
 * showing the earlier lists.
 */
#include "core/calendar_date.h"
#include "features/settings/opening_balances_editor.h"
#include "shared/widgets/banks_editor.h"
#include "support/account_builders.h"
#include "support/qt_printers.h"
#include "ui/support/app_fixture.h"
#include "ui/support/ledger_data.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// Five accounts give three groups. Б-банк comes before А-банк because its first account stands
// earlier in the list, so the order is not alphabetical, and card-b2 joins the group that card-b
// opened. The account of type other without a bank belongs to no group, and alone it gives an
// empty list.
TEST(OpeningGroups, CashFirstThenBanksInTheOrderTheyAreNamed) {
    const auto account = [](const QString& id, const QString& type, std::optional<QString> bank) {
        Account made = makeAccount(id, type);
        made.bankName = std::move(bank);
        return made;
    };
    const QList<Account> accounts = {
        account("card-b", "card", QString("Б-банк")),       account("cash", "cash", std::nullopt),
        account("deposit-a", "deposit", QString("А-банк")), account("other", "other", std::nullopt),
        account("card-b2", "card", QString("Б-банк")),
    };
    const QList<OpeningGroup> groups = openingGroups(accounts);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].title, "Наличные");
    EXPECT_EQ(groups[1].title, "Б-банк");
    EXPECT_EQ(groups[1].accounts.size(), 2);
    EXPECT_EQ(groups[2].title, "А-банк");
    EXPECT_TRUE(openingGroups({account("other", "other", std::nullopt)}).isEmpty());
}

class SettingsLedgerBlocksTest : public ::testing::Test {
protected:
    SettingsLedgerBlocksTest() { app.useThisDevice(); }

    // Looked up on each call, as the current page changes with every go(); null when the page
    // holds no such block.
    BanksEditor* banks() const { return app.currentPage()->findChild<BanksEditor*>(); }
    OpeningBalancesEditor* openings() const { return app.currentPage()->findChild<OpeningBalancesEditor*>(); }

    // Hidden and empty labels are left out, so a text found here is one the user can see in that
    // block.
    QStringList shownTexts(QWidget* within) const {
        QStringList texts;
        for (QLabel* label : within->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }

    AppFixture app;
};

// Follows one bank through an account that is live, then archived, then deleted, next to a second
// bank that has no accounts at all.
TEST_F(SettingsLedgerBlocksTest, BanksAreAddedAndOnlyUnusedOnesCanGo) {
    const Account card = addCard(app, "Карта", "Сбер");
    app.go("/more/settings");
    ASSERT_TRUE(banks());
    ASSERT_TRUE(app.waitFor([this] { return shownTexts(banks()).contains("Сбер"); }));
    // Collected afresh on each call, because the rows change as banks and accounts do.
    auto deleteButtons = [this] {
        QList<QToolButton*> shown;
        for (auto* button : banks()->findChildren<QToolButton*>())
            if (button->isVisible() && button->toolTip() == "Удалить")
                shown << button;
        return shown;
    };
    EXPECT_TRUE(deleteButtons().isEmpty()) << "the bank of a live account stays";

    app.type("bank-name", "альфа");
    EXPECT_EQ(app.get<QLineEdit>("bank-name")->text(), "альфа") << "no capitalisation in the settings";
    app.key(Qt::Key_Return);
    EXPECT_EQ(storedBanks(app).size(), 1) << "Enter does nothing here";
    // The delete buttons are QToolButtons, which are not QPushButtons, so this search can't pick
    // one of them.
    app.click(banks()->findChild<QPushButton*>());
    ASSERT_TRUE(app.waitFor([this] { return storedBanks(app).size() == 2; }));
    // The one button belongs to альфа, which no account uses; Сбер still has its card.
    ASSERT_TRUE(app.waitFor([&] { return deleteButtons().size() == 1; }));
    EXPECT_EQ(app.get<QLineEdit>("bank-name")->text(), "");

    // A bank of an archived account is still in use; once its only account is gone it can be removed.
    onDatabase(app, app.providers().accountsRepositoryProvider,
               [&](AccountsRepository& accounts) { accounts.setArchived(card.id, true); });
    // The repository was written to directly, so the providers have to be told to read the
    // accounts again.
    app.providers().invalidate(WriteGroup::accounts);
    // Both lists read again before the check; while either is on its way the block may show no buttons.
    const QString today = todayIso(app.providers().clock().now());
    ASSERT_TRUE(app.waitFor([&] {
        const auto& banks = app.providers().bankListProvider.read();
        const auto& accounts = app.providers().accountListProvider(today).read();
        return banks.hasData() && !banks.loading && accounts.hasData() && !accounts.loading;
    }));
    app.settle();
    // The count was 1 before archiving as well, so waiting for 1 would pass at once on the old
    // lists. That is why both reads are awaited first.
    EXPECT_EQ(deleteButtons().size(), 1);
    onDatabase(app, app.providers().accountsRepositoryProvider,
               [&](AccountsRepository& accounts) { return accounts.deleteForever(card.id); });
    app.providers().invalidate(WriteGroup::accounts);
    ASSERT_TRUE(app.waitFor([&] { return deleteButtons().size() == 2; }));
    // Both buttons carry the same tooltip, so the row is recognised by its label.
    for (QToolButton* button : deleteButtons())
        if (button->parentWidget()->findChild<QLabel*>()->text() == "альфа")
            app.click(button);
    ASSERT_TRUE(app.waitFor([this] { return storedBanks(app).size() == 1; }));
    EXPECT_EQ(storedBanks(app).first().name, "Сбер");
}

// Amounts are stored in minor units: 12345 is shown as 123,45, and 1500 typed is stored as 150000.
// Saving treats a blank field and a typed zero differently, and the card and the dollar account
// cover one case each.
TEST_F(SettingsLedgerBlocksTest, OpeningAmountsAreSavedAndBlankFieldsLeaveThemAlone) {
    const QString cash = storedBalances(app).first().account.id;
    const Account card = addCard(app, "Карта", "Сбер", 12345);
    const Account usd = addAccount(app, accountValues("Доллары", "other", "Сбер", -500, "USD"));
    app.go("/more/settings");
    ASSERT_TRUE(openings());
    // Every account's line, not only the first: a loaded machine may show the block before the last
    // read of the accounts has arrived.
    ASSERT_TRUE(app.waitFor([&] {
        return openings()->isVisible() && openings()->fieldOf(cash) && openings()->fieldOf(card.id) &&
               openings()->fieldOf(usd.id) && shownTexts(openings()).contains("Доллары · USD");
    }));
    EXPECT_TRUE(shownTexts(openings()).contains("Начальные остатки"));
    EXPECT_TRUE(shownTexts(openings()).contains("Наличные"));
    EXPECT_TRUE(shownTexts(openings()).contains("Сбер"));
    EXPECT_TRUE(shownTexts(openings()).contains("Доллары · USD"));
    EXPECT_EQ(openings()->fieldOf(card.id)->text(), "123,45");
    EXPECT_EQ(openings()->fieldOf(usd.id)->text(), "−5,00");

    // The field already shows 0,00, so one more digit would be a third decimal. It is cleared
    // afterwards so that 1500 is typed into an empty field.
    openings()->fieldOf(cash)->setFocus();
    app.type("opening-" + cash, "0");
    EXPECT_EQ(openings()->fieldOf(cash)->text(), "0,00") << "a third decimal is refused";
    openings()->fieldOf(cash)->clear();
    app.type("opening-" + cash, "1500");
    openings()->fieldOf(card.id)->clear();
    openings()->fieldOf(usd.id)->clear();
    app.type("opening-" + usd.id, "0");
    app.click("save-openings");
    // The wait is on an account whose amount must go from -500 to 0. The card can't serve for
    // this, since its stored amount is meant to stay the same.
    ASSERT_TRUE(app.waitFor([&] { return storedAccount(app, usd.id)->openingMinor == 0; }));
    EXPECT_EQ(storedAccount(app, cash)->openingMinor, 150000);
    EXPECT_EQ(storedAccount(app, card.id)->openingMinor, 12345) << "a blank field changes nothing";
    // Once the stored amounts change, every field shows them again, the blank one included.
    ASSERT_TRUE(app.waitFor([&] { return openings()->fieldOf(card.id)->text() == "123,45"; }));
    EXPECT_EQ(openings()->fieldOf(cash)->text(), "1 500,00");
    EXPECT_EQ(openings()->fieldOf(usd.id)->text(), "0,00");
}

TEST_F(SettingsLedgerBlocksTest, NoOpeningAmountsBlockWithoutAccountsAndNoHoleInItsPlace) {
    const QString cash = storedBalances(app).first().account.id;
    onDatabase(app, app.providers().accountsRepositoryProvider,
               [&](AccountsRepository& accounts) { return accounts.deleteForever(cash); });
    // Has to come before the page opens, so that the page is built from lists without the deleted
    // account.
    refreshLists(app);
    app.go("/more/settings");
    ASSERT_TRUE(openings());
    // The block is still in the widget tree and only hidden, so finding it proves nothing about
    // what is shown.
    EXPECT_FALSE(openings()->isVisible());

    // No banks either: the banks block ends under its field, and the next block follows at the usual
    // spacing, with no empty band where a list or the opening amounts would be.
    QWidget* field = app.get("bank-name")->parentWidget();
    // The bottom edge of the field in the coordinates of the banks block, so it can be compared
    // with the block's height.
    const int fieldBottom = field->mapTo(banks(), QPoint(0, field->height())).y();
    EXPECT_LE(banks()->height() - fieldBottom, 12);
    QWidget* next = app.get("backup-section");
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a block at 100 with
    // height 50 has bottom 149, and a neighbour at 178 gives a gap of 28. Both positions are
    // relative to the parent, so the two blocks must share one.
    EXPECT_EQ(next->y() - banks()->geometry().bottom() - 1, 28);
}

} // namespace
