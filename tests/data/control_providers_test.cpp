/*
 * Runs the real providers over a temporary data home and checks that views already loaded pick up
 * later ledger writes. The budget sheet, the day and the week are first read to get a baseline,
 * then an expense, a counted balance and a limit are saved through the repositories. One
 * invalidateLedger() call follows, and the test polls until each view shows the new figures,
 * because loading is asynchronous.
 */
#include "data/database_provider.h"
#include "support/qt_printers.h"
#include "support/scoped_data_home.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::waitUntil;

namespace {

// The budget sheet and the reconciliation views read again after a ledger write is announced.
TEST(ControlProviders, SheetAndReconciliationFollowTheLedger) {
    // Declared before the providers so that it is destroyed after them.
    test::ScopedDataHome home;
    ProvidersOptions options;
    options.testRun = true;
    options.clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
    Providers providers(options);
    providers.accessModeProvider.useThisDevice();
    // Reads once, polls until loading ends, then returns the data without another read.
    const auto settled = [](auto& provider) {
        provider.read();
        EXPECT_TRUE(waitUntil([&] { return !provider.read().loading; }));
        return provider.peek().data;
    };

    auto& sheet = providers.budgetSheetProvider("2024-03-10");
    auto& day = providers.reconciliationProvider({"2024-03-10", "2024-03-10"});
    auto& week = providers.reconciliationWeekProvider("2024-03-10");
    const auto lines = settled(day);
    ASSERT_EQ(lines->size(), 1);
    const QString cash = lines->first().account.id;
    // Baseline before any write: nothing spent and no week result, so the later values must come
    // from the writes below.
    EXPECT_EQ(settled(sheet)->lines.first().spentMinor, 0);
    EXPECT_FALSE(settled(week)->has_value());

    const QString food = providers.categoriesRepositoryProvider.read()
                             .insert({.color = "green", .iconKey = "food", .kind = "expense", .name = "Еда"})
                             .id;
    providers.transactionsRepositoryProvider.read().create({.accountId = cash,
                                                            .amountMinor = 700,
                                                            .categoryId = food,
                                                            .happenedMinute = 60,
                                                            .happenedOn = "2024-03-08",
                                                            .type = "expense"});
    providers.accountsRepositoryProvider.read().saveFact(cash, 100, "", "2024-03-10");
    providers.budgetsRepositoryProvider.read().setLimit("RUB", 5000);
    providers.invalidateLedger();

    // The end of loading alone could still leave the old figures on show, so the wait also
    // requires the new value. Data is touched only once loading is over.
    EXPECT_TRUE(waitUntil(
        [&] { return !sheet.read().loading && sheet.peek().data->lines.first().spentMinor == 700; }));
    EXPECT_EQ(sheet.peek().data->lines.first().limitMinor, 5000);
    EXPECT_TRUE(
        waitUntil([&] { return !day.read().loading && day.peek().data->first().actualMinor == 100; }));
    // The expense of 8 March counts towards the balance on 10 March: 0 - 700 = -700, against a
    // counted 100.
    EXPECT_EQ(day.peek().data->first().computedMinor, -700);
    EXPECT_TRUE(waitUntil([&] { return !week.read().loading && week.peek().data->has_value(); }));
    EXPECT_EQ((*week.peek().data)->spends.first().totalMinor, 700);
}

} // namespace
