#include "data/plan_payments_repository.h"
#include "domain/reference_refusal.h"
#include "ledger_fixture.h"

#include <functional>

namespace vovavev {
namespace {

using Reference = ReferenceRefusedException::Reference;

// A form reads the accounts and categories it offers, the user picks some, and before the save the
// picks go out of use. The save's own transaction sees that and refuses, naming the reference.
class ReferenceChecksTest : public test::LedgerTest {
protected:
    void SetUp() override {
        cash = cashId();
        card = addAccount(QStringLiteral("Карта")).id;
        food = addCategory(QStringLiteral("Еда")).id;
        rent = addCategory(QStringLiteral("Аренда")).id;
    }

    // What the form offered when it opened.
    bool offered(const QString& accountId, const QString& categoryId) {
        bool account = false;
        for (const AccountBalance& balance : accounts.listBalances(today))
            account = account || (balance.account.id == accountId && !balance.account.archived);
        const std::optional<Category> category = categories.find(categoryId);
        return account && category && !category->archived;
    }

    RecurringRuleValues rule(const QString& accountId, const QString& categoryId) const {
        return {.accountId = accountId,
                .amountMinor = 1000,
                .categoryId = categoryId,
                .dayOfMonth = 20,
                .frequency = QStringLiteral("monthly"),
                .startOn = today,
                .title = QStringLiteral("Аренда"),
                .type = QStringLiteral("expense")};
    }

    PlanPaymentValues payment(const QString& accountId, const QString& categoryId) const {
        return {.accountId = accountId,
                .amountMinor = 1000,
                .categoryId = categoryId,
                .dayOfMonth = 20,
                .schedule = QStringLiteral("monthly"),
                .startOn = today,
                .title = QStringLiteral("Аренда"),
                .type = QStringLiteral("expense")};
    }

    // The reference the save refused, or none when it was saved.
    static std::optional<Reference> refusal(const std::function<void()>& save) {
        try {
            save();
        } catch (const ReferenceRefusedException& refused) {
            return refused.reference();
        }
        return std::nullopt;
    }

    PlanPaymentsRepository payments{db};
    const QString today = QStringLiteral("2024-05-01");
    QString cash, card, food, rent;
};

TEST_F(ReferenceChecksTest, APickThatWentOutOfUseMeanwhileIsRefusedAndNothingIsWritten) {
    struct Meanwhile {
        const char* what;
        std::function<void()> change;
        Reference refused;
    };
    const std::vector<Meanwhile> changes{
        {"account archived", [this] { accounts.setArchived(card, true); }, Reference::account},
        {"account deleted", [this] { accounts.deleteForever(card); }, Reference::account},
        {"category archived", [this] { categories.setArchived(rent, true); }, Reference::category},
        {"category deleted", [this] { categories.deleteForever(rent); }, Reference::category},
    };
    // Each save picks the card and the category; a changed item was stored on the cash and "Еда".
    struct Save {
        const char* what;
        std::function<QString()> stored;
        std::function<void(const QString& id)> save;
    };
    const std::vector<Save> saves{
        {"new rule", [] { return QString(); },
         [this](const QString&) { rules.create(rule(card, rent), today); }},
        {"changed rule",
         [this] {
             // Named after this round's card, to be found among the rules of earlier rounds.
             RecurringRuleValues values = rule(cash, food);
             values.title = card;
             rules.create(values, today);
             const RecurringRules& r = db.recurringRules();
             return db.select(r).where(r.title == card).one()->id;
         },
         [this](const QString& id) { rules.update(id, rule(card, rent), today); }},
        {"new payment", [] { return QString(); },
         [this](const QString&) { payments.insert(payment(card, rent)); }},
        {"changed payment", [this] { return payments.insert(payment(cash, food)); },
         [this](const QString& id) { payments.update(id, payment(card, rent)); }},
    };
    int round = 0;
    for (const Meanwhile& meanwhile : changes) {
        for (const Save& save : saves) {
            SCOPED_TRACE(std::string(save.what) + ", " + meanwhile.what);
            // Picks of their own each round, so that what one round took out of use does not carry over.
            card = addAccount(QStringLiteral("Карта %1").arg(++round)).id;
            rent = addCategory(QStringLiteral("Аренда %1").arg(round)).id;
            const QString id = save.stored();
            const auto rulesBefore = db.select(db.recurringRules()).all();
            const auto paymentsBefore = db.select(db.planPayments()).all();
            ASSERT_TRUE(offered(card, rent));

            meanwhile.change();
            EXPECT_EQ(refusal([&] { save.save(id); }), meanwhile.refused);
            EXPECT_EQ(db.select(db.recurringRules()).all(), rulesBefore);
            EXPECT_EQ(db.select(db.planPayments()).all(), paymentsBefore);
            EXPECT_EQ(rowCount(db.transactions()), 0) << "no catch-up ran";
        }
    }
}

TEST_F(ReferenceChecksTest, ARuleKeepsTheArchivedAccountAndCategoryItAlreadyNames) {
    rules.create(rule(card, rent), QStringLiteral("2024-04-01"));
    const QString id = rules.listLive().value(0).id;
    accounts.setArchived(card, true);
    categories.setArchived(rent, true);

    RecurringRuleValues changed = rule(card, rent);
    changed.amountMinor = 2000;
    EXPECT_EQ(refusal([&] { rules.update(id, changed, today); }), std::nullopt);
    EXPECT_EQ(rules.find(id)->amountMinor, 2000);

    // Moving a rule onto an archived one is refused, as is a new rule on it.
    rules.update(id, rule(cash, food), today);
    EXPECT_EQ(refusal([&] { rules.update(id, rule(card, food), today); }), Reference::account);
    EXPECT_EQ(refusal([&] { rules.update(id, rule(cash, rent), today); }), Reference::category);
    EXPECT_EQ(refusal([&] { rules.create(rule(card, food), today); }), Reference::account);
}

TEST_F(ReferenceChecksTest, ACategoryOfTheOtherTypeIsRefusedAsTheCategory) {
    const QString salary = addCategory(QStringLiteral("Зарплата"), QStringLiteral("income")).id;
    EXPECT_EQ(refusal([&] { rules.create(rule(card, salary), today); }), Reference::category);
    EXPECT_EQ(refusal([&] { payments.insert(payment(card, salary)); }), Reference::category);
    // A deposit takes no planned payment; recurring rules may use it.
    const QString deposit = addAccount(QStringLiteral("Вклад"), QStringLiteral("deposit")).id;
    EXPECT_EQ(refusal([&] { payments.insert(payment(deposit, rent)); }), Reference::account);
}

} // namespace
} // namespace vovavev
