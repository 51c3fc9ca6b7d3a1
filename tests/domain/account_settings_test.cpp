// The account pieces of the settings page: platform words, the erase word, the sync status line.
#include "domain/account_settings.h"

#include <gtest/gtest.h>

using namespace vovavev;

// An unknown platform is passed through as sent, and so is an empty one. The match is
// case-sensitive: "linux" stays "linux", and "Windows" comes out right because it is returned
// unchanged.
TEST(AccountSettings, PlatformsInWords) {
    const struct {
        const char* sent;
        const char* shown;
    } cases[] = {{"android", "Android"},
                 {"ios", "iOS"},
                 {"windows", "Windows"},
                 {"web", "веб"},
                 {"Windows", "Windows"},
                 {"linux", "linux"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(devicePlatformInWords(QString::fromUtf8(c.sent)), QString::fromUtf8(c.shown)) << c.sent;
}

// Whitespace at both ends is ignored, tabs and newlines included; what is left must equal the word
// exactly, in capitals and with nothing before or after it. The last row is typed in Latin letters
// that look like the Cyrillic ones.
TEST(AccountSettings, OnlyTheWordItselfErases) {
    const struct {
        const char* typed;
        bool erases;
    } cases[] = {{"СТЕРЕТЬ", true},  {"  СТЕРЕТЬ  ", true}, {"\tСТЕРЕТЬ\n", true},  {"стереть", false},
                 {"Стереть", false}, {"СТЕРЕТЬ!", false},   {"СТЕРЕТЬ ВСЁ", false}, {"да СТЕРЕТЬ", false},
                 {"СТЕРЕТ", false},  {"", false},           {"   ", false},         {"CTEPETb", false}};
    for (const auto& c : cases)
        EXPECT_EQ(textErasesData(QString::fromUtf8(c.typed)), c.erases) << c.typed;
}

TEST(AccountSettings, SyncStatusShowsTheFailureElseTheLocalTimeOfTheLastSuccess) {
    // The moment starts as a local wall time and is handed over in UTC, so the expected text holds
    // in whatever zone the test runs. The 59 seconds show that the minute is cut off, not rounded
    // up to 07:06.
    const QDateTime success = QDateTime(QDate(2024, 3, 9), QTime(7, 5, 59), Qt::LocalTime).toUTC();
    EXPECT_EQ(syncStatusText(success, std::nullopt), "Синхронизировано 09.03.2024, 07:05");
    // A failure after a success is what the user needs to know now.
    EXPECT_EQ(syncStatusText(success, QString("Для входа нужен интернет")), "Для входа нужен интернет");
    EXPECT_EQ(syncStatusText(std::nullopt, QString("Не удалось синхронизировать")),
              "Не удалось синхронизировать");
    // With nothing to report the result is no line at all, not an empty string.
    EXPECT_EQ(syncStatusText(std::nullopt, std::nullopt), std::nullopt);
}

TEST(AccountSettings, SyncStatusSaysWhenTheClockIsFarFromTheServers) {
    const QDateTime success = QDateTime(QDate(2024, 3, 9), QTime(7, 5, 59), Qt::LocalTime).toUTC();
    const QString synced = "Синхронизировано 09.03.2024, 07:05";
    // Up to 300 seconds either way is tolerated. Beyond that a positive skew means this device is
    // behind and a negative one that it is ahead. Minutes are truncated: 301 / 60 gives 5 and 7199
    // / 60 gives 119, while 86400 seconds is told as 24 hours.
    const struct {
        qint64 skew; // the server ahead of this device, in seconds
        const char* note;
    } cases[] = {
        {0, nullptr},
        {300, nullptr},
        {-300, nullptr},
        {301, "Часы этого компьютера отстают на 5 мин относительно сервера"},
        {-7199, "Часы этого компьютера спешат на 119 мин относительно сервера"},
        {-86400, "Часы этого компьютера спешат на 24 ч относительно сервера"},
    };
    for (const auto& c : cases) {
        const QString line = syncStatusText(success, std::nullopt, c.skew).value_or(QString());
        // A tolerated skew must leave the line exactly as it was; with a note just the beginning
        // is compared, so text may follow it.
        if (!c.note) {
            EXPECT_EQ(line, synced) << c.skew;
            continue;
        }
        EXPECT_TRUE(line.startsWith(synced + "\n" + c.note)) << line.toStdString();
    }
    // Said even without a success or beside a failure.
    EXPECT_TRUE(
        syncStatusText(std::nullopt, std::nullopt, 3600)->startsWith("Часы этого компьютера отстают"));
    EXPECT_TRUE(syncStatusText(std::nullopt, QString("Нет"), 3600)->startsWith("Нет\nЧасы"));
    // What the last exchange left out comes last, under the clock's note.
    const QString all = *syncStatusText(std::nullopt, QString("Нет"), 3600, QString("Отложено"));
    EXPECT_TRUE(all.startsWith("Нет\nЧасы") && all.endsWith("\nОтложено")) << all.toStdString();
    // Standing alone, the last part gets no newline in front.
    EXPECT_EQ(syncStatusText(std::nullopt, std::nullopt, std::nullopt, QString("Отложено")), "Отложено");
}
