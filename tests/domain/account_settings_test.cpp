// The account pieces of the settings page: platform words, the erase word, the sync status line.
#include "domain/account_settings.h"

#include <gtest/gtest.h>

using namespace vovavev;

TEST(AccountSettings, PlatformsInWords) {
    const struct {
        const char* sent;
        const char* shown;
    } cases[] = {{"android", "Android"}, {"ios", "iOS"},   {"windows", "Windows"}, {"web", "веб"},
                 {"Windows", "Windows"}, {"linux", "linux"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(devicePlatformInWords(QString::fromUtf8(c.sent)), QString::fromUtf8(c.shown)) << c.sent;
}

TEST(AccountSettings, OnlyTheWordItselfErases) {
    const struct {
        const char* typed;
        bool erases;
    } cases[] = {{"СТЕРЕТЬ", true},          {"  СТЕРЕТЬ  ", true},     {"\tСТЕРЕТЬ\n", true},
                 {"стереть", false},         {"Стереть", false},        {"СТЕРЕТЬ!", false},
                 {"СТЕРЕТЬ ВСЁ", false},     {"да СТЕРЕТЬ", false},     {"СТЕРЕТ", false},
                 {"", false},                {"   ", false},            {"CTEPETb", false}};
    for (const auto& c : cases)
        EXPECT_EQ(textErasesData(QString::fromUtf8(c.typed)), c.erases) << c.typed;
}

TEST(AccountSettings, SyncStatusShowsTheFailureElseTheLocalTimeOfTheLastSuccess) {
    const QDateTime success = QDateTime(QDate(2024, 3, 9), QTime(7, 5, 59), Qt::LocalTime).toUTC();
    EXPECT_EQ(syncStatusText(success, std::nullopt), "Синхронизировано 09.03.2024, 07:05");
    // A failure after a success is what the user needs to know now.
    EXPECT_EQ(syncStatusText(success, QString("Для входа нужен интернет")), "Для входа нужен интернет");
    EXPECT_EQ(syncStatusText(std::nullopt, QString("Не удалось синхронизировать")),
              "Не удалось синхронизировать");
    EXPECT_EQ(syncStatusText(std::nullopt, std::nullopt), std::nullopt);
}
