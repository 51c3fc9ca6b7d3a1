// The write groups: every provider that holds read data is reached by one, so reading everything again
// after the database changed under the screens (a restore, an erase, an exchange) misses nothing.
#include "data/database_provider.h"
#include "data/local_lists.h"
#include "support/qt_printers.h"
#include "support/scoped_data_home.h"
#include "support/wait.h"

#include <gtest/gtest.h>
#include <set>

using namespace vovavev;
using vovavev::test::waitUntil;

namespace {

std::unique_ptr<Providers> localProviders() {
    ProvidersOptions options;
    options.testRun = true;
    options.clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
    auto providers = std::make_unique<Providers>(options);
    providers->accessModeProvider.useThisDevice();
    return providers;
}

TEST(WriteGroups, EveryProviderOfReadDataBelongsToAGroup) {
    test::ScopedDataHome home;
    const auto providers = localProviders();
    std::set<const ProviderBase*> grouped;
    for (const WriteGroup group : allWriteGroups) {
        EXPECT_FALSE(providers->groupMembers(group).empty()) << "group " << int(group);
        for (const auto& member : providers->groupMembers(group))
            grouped.insert(member.provider);
    }
    // The server's list of devices is read again when the access mode changes, not after a write.
    const std::set<const ProviderBase*> notLocal = {&providers->accountDevicesProvider};
    int lists = 0;
    const auto& all = providers->allProviders();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i]->holdsReadData() || notLocal.count(all[i]))
            continue;
        ++lists;
        EXPECT_TRUE(grouped.count(all[i]))
            << "provider " << i << " in declaration order is in no write group";
    }
    EXPECT_GE(lists, 18);
}

// The recurring rules list was in no group: rules written behind the screens (another device, a restore)
// stayed unseen until the list was opened again.
TEST(WriteGroups, ReadingEverythingAgainReachesTheRecurringRules) {
    test::ScopedDataHome home;
    const auto providers = localProviders();
    auto& rules = providers->recurringRulesProvider;
    rules.read();
    ASSERT_TRUE(waitUntil([&] { return !rules.read().loading; }));
    ASSERT_TRUE(rules.peek().data->isEmpty());

    const QString cash = providers->accountsRepositoryProvider.read()
                             .create({.bankName = "Банк",
                                      .color = "green",
                                      .currencyCode = "RUB",
                                      .name = "Карта",
                                      .type = "card"})
                             .id;
    const QString rent = providers->categoriesRepositoryProvider.read()
                             .insert({.color = "red", .iconKey = "home", .kind = "expense", .name = "Аренда"})
                             .id;
    providers->recurringRepositoryProvider.read().create({.accountId = cash,
                                                          .amountMinor = 1000,
                                                          .categoryId = rent,
                                                          .dayOfMonth = 5,
                                                          .frequency = "monthly",
                                                          .startOn = "2024-04-01",
                                                          .title = "Аренда",
                                                          .type = "expense"},
                                                         "2024-03-10");
    refreshLocalLists(*providers);
    EXPECT_TRUE(waitUntil(
        [&] { return !rules.read().loading && rules.peek().data && rules.peek().data->size() == 1; }));
}

} // namespace
