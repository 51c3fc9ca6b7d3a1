/*
 * Checks that the plan providers show what their repositories hold, including after a change made
 * elsewhere. Each test writes through a repository, reads a provider until its load has ended, and
 * looks at the data. The payment case goes round twice, with a ledger refresh in between.
 */
#include "data/database_provider.h"
#include "support/qt_printers.h"
#include "support/scoped_data_home.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::waitUntil;

namespace {

class PlanProviders : public ::testing::Test {
protected:
    // The clock stands still at noon on 2024-03-09, the day the tests ask about, so results do not
    // depend on the real date.
    PlanProviders() {
        ProvidersOptions o;
        o.testRun = true;
        o.clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 3, 9), QTime(12, 0)));
        providers = std::make_unique<Providers>(o);
        providers->accessModeProvider.useThisDevice();
    }

    // Reading starts the load, and the wait ends once loading is over. The data is returned by
    // value, so callers can look into it after the provider has moved on. A timeout is recorded as
    // a failure without stopping the test.
    template <typename Provider> static auto settled(Provider& provider) {
        provider.read();
        EXPECT_TRUE(waitUntil([&] { return !provider.peek().loading; }));
        return provider.peek().data;
    }

    // Declared before the providers so that it is destroyed after them.
    test::ScopedDataHome home;
    std::unique_ptr<Providers> providers;
};

// The operation list knows nothing of payments: deleting a payment's operation there and refreshing the
// ledger is what opens the payment again.
TEST_F(PlanProviders, DeletedOperationOpensThePaymentAfterTheLedgerIsRefreshed) {
    const QString cash = settled(providers->accountListProvider("2024-03-09"))->first().account.id;
    const QString food =
        providers->categoriesRepositoryProvider.read()
            .insert({.color = "green", .iconKey = "food", .kind = "expense", .name = "Еда", .sortOrder = 0})
            .id;
    PlanPaymentsRepository& payments = providers->planPaymentsRepositoryProvider.read();
    const QString id = payments.insert({.accountId = cash,
                                        .categoryId = food,
                                        .schedule = "daily",
                                        .startOn = "2024-03-01",
                                        .title = "Обед",
                                        .type = "expense"});
    const QString operation = *payments.complete(id, "2024-03-09", 50000);

    auto& day = providers->planPaymentsDayProvider("2024-03-09");
    auto& month = providers->upcomingPaymentsProvider({"2024-03", 0});
    // Both views are loaded as done before the deletion; without that, the later checks would not
    // prove a refresh. The payment runs daily from the 1st, so group 8 is the 9th.
    EXPECT_TRUE(settled(day)->first().done);
    EXPECT_TRUE(settled(month)->groups[8].lines.first().done);

    providers->transactionsRepositoryProvider.read().softDelete(operation);
    providers->invalidateLedger();
    EXPECT_FALSE(settled(day)->first().done);
    EXPECT_FALSE(settled(month)->groups[8].lines.first().done);
}

TEST_F(PlanProviders, TaskDayFollowsItsRepository) {
    providers->tasksRepositoryProvider.read().insert(
        {.schedule = "once", .startOn = "2024-03-09", .title = "Позвонить"});
    auto& day = providers->planDayProvider("2024-03-09");
    ASSERT_EQ(settled(day)->size(), 1);
    EXPECT_EQ(settled(day)->first().title, QStringLiteral("Позвонить"));
    // The day before the task's start must be empty.
    EXPECT_TRUE(settled(providers->planDayProvider("2024-03-08"))->isEmpty());
}

} // namespace
