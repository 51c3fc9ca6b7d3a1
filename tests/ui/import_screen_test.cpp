// The import page, driven as a person would: Ctrl+I on the operation list, the file chosen, then the
// keyboard alone.
#include "data/export_files.h"
#include "features/settings/automatic_backups.h"
#include "shared/widgets/snack_bar.h"
#include "support/qt_printers.h"
#include "ui/ledger_list_seed.h"
#include "ui/support/app_fixture.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;
using vovavev::test::LedgerSeed;

namespace {

// The open dialog's answer: a path, as when the user picks that file.
class ChosenFile final : public ExportFiles {
public:
    std::optional<QString> answer;

    // Gives an empty answer at once. The tests here choose files to open, so nothing depends on a
    // save path.
    QFuture<std::optional<QString>> chooseSavePath(QWidget*, const QString&, const QString&) override {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    // The future is already finished when it is returned, so no real dialog opens and no test has
    // to wait for a person.
    QFuture<std::optional<QString>> chooseOpenPath(QWidget*, const QString&) override {
        return QtFuture::makeReadyFuture(answer);
    }
};

// Writes the bytes as given: the file is opened without the Text flag, so "\r\n" and single bytes
// such as \xE9 reach the disk unchanged. The local QFile closes on return, which flushes it before
// the caller opens the path. The check is EXPECT because ASSERT needs a function that returns
// void.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Collects the display text of one column, top to bottom. It asks the model and not the view, so
// rows scrolled out of sight are included and the result can be compared as one list.
QStringList column(QTableView* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts << table->model()->index(row, column).data().toString();
    return texts;
}

// Gives each test a ledger with one stored expense, two categories and a file dialog answered in
// advance. That expense is why the tests that import nothing end by counting exactly one live
// operation.
class ImportScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.useThisDevice();
        // The card comes second in the account menu, after the cash account "Наличные", which is
        // not seeded here. The tests rely on that order: one Down, or index 1, reaches the card.
        card = seed.account("Карта");
        food = seed.category("Еда");
        salary = seed.category("Зарплата", "income");
        // The amount is in minor units: 35000 is the "-350,00" of the files below. Account, day,
        // amount and description together make this the stored twin of their coffee row.
        seed.expense(card.id, 35000, "2024-03-01", food.id, "Кофейня");
        seed.refresh();
        // The lambda reads the member when it is called, so the page and openImport share one
        // ChosenFile, and changing its answer later still has effect.
        app.providers().exportFilesProvider.setFactory([this] { return files; });
        app.go("/transactions");
    }

    // Ctrl+I on the list with the file as the dialog's answer.
    void openImport(const QString& path) {
        // The answer must be in place before the key, because chooseOpenPath copies it into the
        // future when it is called.
        files->answer = path;
        app.key(Qt::Key_I, Qt::ControlModifier);
        // A failed ASSERT leaves this helper only; the calling test goes on, and its next lookups
        // then fail too.
        ASSERT_TRUE(app.waitFor([&] { return app.isShown("import-screen"); }));
        app.settle();
    }

    // Read afresh on each call, so it can be polled inside waitFor while the rows are still being
    // checked.
    QString summary() { return app.text("import-summary"); }

    AppFixture app;
    // Built from app, so it has to stay declared after it: members are constructed in the order of
    // declaration.
    LedgerSeed seed{app};
    std::shared_ptr<ChosenFile> files = std::make_shared<ChosenFile>();
    // Holds the files a test writes; the directory is removed with the fixture.
    QTemporaryDir dir;
    Account card;
    Category food, salary;
};

// Follows one file through a whole import and then through a second one. Its four rows cover the
// cases: one already stored on the card, two new, one with an amount that is not a number.
TEST_F(ImportScreenTest, PreviewTickAndImportByKeyboardThenTheSameFileAddsNothing) {
    const QString path = writeFile(dir, "выписка.csv",
                                   "Дата;Сумма;Описание\r\n"
                                   "01.03.2024;-350,00;Кофейня\r\n"
                                   "02.03.2024;-1 120,00;кофейня\r\n"
                                   "03.03.2024;5 000,00;Аванс\r\n"
                                   "04.03.2024;много;Плохая\r\n");
    openImport(path);
    // The count takes in the unreadable row but not the header: five lines in the file, four rows.
    EXPECT_EQ(app.text("import-file"), "выписка.csv · CSV · строк: 4");

    // The account menu has the keyboard first: the cash account, then the card with the stored coffee.
    auto* account = app.get<QComboBox>("import-account");
    // Keys go to the widget with the focus, so the Down that follows changes the account only if
    // the menu has it.
    ASSERT_EQ(QApplication::focusWidget(), account);
    app.key(Qt::Key_Down);
    EXPECT_EQ(account->currentText(), "Карта · RUB");
    // Changing the account starts a new check of the rows against that account, and its answer
    // comes later, so the summary has to be waited for.
    ASSERT_TRUE(app.waitFor([&] { return summary().contains("Уже есть в списке: 1"); }))
        << summary().toStdString();
    // The three counts share out the file's four rows: 2 new, 1 stored, 1 unreadable.
    EXPECT_TRUE(summary().startsWith("Будут добавлены: 2. Уже есть в списке: 1. Не прочитаны: 1."))
        << summary().toStdString();

    auto* table = app.get<QTableView>("import-preview");
    EXPECT_EQ(column(table, 1), (QStringList{"01.03.2024", "02.03.2024", "03.03.2024", "04.03.2024"}));
    // The kind comes from the sign of the amount: minus is an expense, no sign an income. The
    // fourth row has no readable amount, so its kind stays empty.
    EXPECT_EQ(column(table, 2), (QStringList{"Расход", "Расход", "Доход", ""}));
    // The coffee's category is the one it had before (any letter case); the advance gets the default.
    EXPECT_EQ(column(table, 5), (QStringList{"Еда", "Еда", "Зарплата", ""}));
    EXPECT_EQ(column(table, 6),
              (QStringList{"Уже есть в списке", "", "", "Строка 5: сумма «много» не число"}));

    // Tab to the preview, tick the duplicate with Space, and import with Ctrl+Enter.
    for (int i = 0; i < 30 && QApplication::focusWidget() != table; ++i)
        app.key(Qt::Key_Tab);
    // The Tab loop gives up after 30 presses, so this assertion is what tells a table that was
    // reached from one that was not.
    ASSERT_EQ(QApplication::focusWidget(), table);
    // Home goes to the first row, the duplicate, which starts unticked; Space then ticks it.
    app.key(Qt::Key_Home);
    app.key(Qt::Key_Space);
    // The tick is counted at once, without another check of the ledger: 2 new rows and the
    // duplicate make 3.
    EXPECT_TRUE(summary().startsWith("Будут добавлены: 3.")) << summary().toStdString();
    app.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(app.waitFor([&] { return app.lastSnackMessage().startsWith("Импорт"); }));
    // The one skipped is the row that could not be read; the duplicate counts as added because it
    // was ticked by hand.
    EXPECT_EQ(app.lastSnackMessage(), "Импорт из «выписка.csv»: добавлено 3, пропущено 1");
    EXPECT_EQ(app.location(), "/transactions");
    const QList<Operation> stored =
        seed.run([](AppDatabase& db) { return TransactionsRepository(db).listLive(); });
    // One seeded operation and three imported ones. The list runs from the newest day to the
    // oldest, so index 0 is 03.03 and index 1 is 02.03.
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[0].description, "Аванс");
    // "5 000,00" loses its group space and becomes 500000 minor units.
    EXPECT_EQ(stored[0].amountMinor, 500000);
    EXPECT_EQ(stored[0].categoryId, salary.id);
    // The amount is stored without its sign: "-1 120,00" becomes 112000, and the operation's type
    // says that it is an expense.
    EXPECT_EQ(stored[1].amountMinor, 112000);
    EXPECT_EQ(stored[1].categoryId, food.id);

    // The same file again opens on the card, where everything is already there: importing at once
    // brings nothing in twice.
    openImport(path);
    // Looked up again because the page was left after the import; the earlier pointer belongs to
    // the page that was closed.
    account = app.get<QComboBox>("import-account");
    EXPECT_EQ(account->currentText(), "Карта · RUB");
    // Three rows match although four operations are stored: the coffee now exists twice, but the
    // file has it once.
    ASSERT_TRUE(app.waitFor([&] { return summary().contains("Уже есть в списке: 3"); }))
        << summary().toStdString();
    EXPECT_TRUE(summary().startsWith("Будут добавлены: 0.")) << summary().toStdString();
    EXPECT_EQ(column(app.get<QTableView>("import-preview"), 6),
              (QStringList{"Уже есть в списке", "Уже есть в списке", "Уже есть в списке",
                           "Строка 5: сумма «много» не число"}));
    // With no row ticked there is nothing to import, so the button is off. The shortcut is tried
    // separately below, since it is another way to the same action.
    EXPECT_FALSE(app.get<QPushButton>("import-run")->isEnabled());
    app.key(Qt::Key_Return, Qt::ControlModifier);
    // Lets any import started by the shortcut finish; without this the count below could be taken
    // too early and pass for the wrong reason.
    app.settle();
    EXPECT_EQ(seed.run([](AppDatabase& db) { return TransactionsRepository(db).listLive(); }).size(), 4);
}

// The rows are checked against the ledger away from the window: meanwhile the page says so and imports
// nothing, and when the account changes again before an answer came, only the last choice's answer shows.
TEST_F(ImportScreenTest, RowsAreCheckedForTheLastAccountChosen) {
    openImport(writeFile(dir, "coffee.csv", "Дата;Сумма;Описание\n01.03.2024;-350,00;Кофейня\n"));
    auto* account = app.get<QComboBox>("import-account");
    // The cash account holds no coffee, so the row counts as new here and as a duplicate on the
    // card. That difference shows which account an answer was for.
    ASSERT_EQ(account->currentText(), "Наличные · RUB");
    ASSERT_TRUE(summary().startsWith("Будут добавлены: 1. Уже есть в списке: 0.")) << summary().toStdString();

    // Round 0 switches there and back with no events between, so the card's answer cannot have
    // been delivered. Rounds 1 and 2 let events run once, so that answer may be pending or already
    // shown when the account changes back.
    for (const int round : {0, 1, 2}) {
        account->setCurrentIndex(1); // the card, where the coffee is stored
        if (round > 0)
            QCoreApplication::processEvents(); // its answer on the way, or come
        account->setCurrentIndex(0);
        // Read straight after the change, before any event is processed, so the new answer cannot
        // have arrived and the page must show that it is checking.
        EXPECT_EQ(summary(), "Проверяю строки…");
        EXPECT_FALSE(app.get<QPushButton>("import-run")->isEnabled());
        app.key(Qt::Key_Return, Qt::ControlModifier); // nothing to import while the rows are checked
        // Had the card's late answer won, this would read 0 to add and 1 already there. There is
        // no waitFor, so the answer for the cash account must be in by the time the key press
        // returns.
        EXPECT_TRUE(summary().startsWith("Будут добавлены: 1. Уже есть в списке: 0."))
            << "round " << round << ": " << summary().toStdString();
        EXPECT_EQ(column(app.get<QTableView>("import-preview"), 6), QStringList{""});
    }
    // Ctrl+Enter was pressed once in each round while the rows were being checked, and still only
    // the seeded expense is stored.
    EXPECT_EQ(seed.run([](AppDatabase& db) { return TransactionsRepository(db).listLive(); }).size(), 1);
}

// Runs one refusal after another against the same ledger and counts the operations once at the
// end, so a row written by any of the files would show.
TEST_F(ImportScreenTest, BadFilesAreNamedWithTheCauseAndWriteNothing) {
    QFile huge(dir.filePath("huge.csv"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The LL suffix matters: 2 * 1024 * 1024 * 1024 is 2147483648, one more than a 32-bit int can
    // hold.
    ASSERT_TRUE(huge.resize(2LL * 1024 * 1024 * 1024)); // sparse: nothing is written to the disk
    huge.close();
    // The first file's bytes are given with their length, 10, because they contain a zero byte;
    // without the length QByteArray would stop there and keep only four.
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {writeFile(dir, "photo.jpg", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)),
         "Файл «photo.jpg» не импортирован: это не текстовый файл. Ничего не добавлено."},
        {huge.fileName(), "Файл «huge.csv» не импортирован: файл больше 64 МБ, выписки такими не бывают. "
                          "Ничего не добавлено."},
        {writeFile(dir, "notes.txt", "купить хлеба\n"),
         "Файл «notes.txt» не импортирован: это не выписка: нет строки заголовка с колонками. Ничего не "
         "добавлено."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        openImport(c.path);
        ASSERT_TRUE(app.waitFor([&] { return app.isShown("import-failure"); }));
        EXPECT_EQ(app.text("import-failure"), c.message);
        // The same sentence has to appear on the page and in the snack bar.
        EXPECT_EQ(app.lastSnackMessage(), c.message);
        EXPECT_FALSE(app.get<QPushButton>("import-run")->isEnabled());
        // Escape leads back to the operation list, where the next openImport presses Ctrl+I; if
        // the page stayed open, the later cases would not start from the list.
        app.key(Qt::Key_Escape);
        ASSERT_EQ(app.location(), "/transactions");
    }
    // This path was not written by the test, so the file cannot be opened at all, unlike the cases
    // above, which are opened and then refused.
    openImport(dir.filePath("missing.csv"));
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("import-failure"); }));
    // Only the beginning is compared, because what follows the colon is the cause of the failed
    // opening and can differ between systems.
    EXPECT_TRUE(
        app.text("import-failure").startsWith("Файл «missing.csv» не импортирован: файл не открывается: "));
    EXPECT_EQ(seed.run([](AppDatabase& db) { return TransactionsRepository(db).listLive(); }).size(), 1);
}

// A disk that fills up during the write is named as the backups name it, and nothing of the file stays.
TEST_F(ImportScreenTest, AFullDiskDuringTheWriteIsNamedAndAddsNothing) {
    // The file must need far more room than the two spare pages allowed below. A row takes over
    // 100 bytes, so 3000 rows come to more than 300000, while two pages of the largest size SQLite
    // has are 131072 bytes.
    QByteArray text = "Дата;Сумма;Описание\r\n";
    for (int i = 0; i < 3000; ++i)
        text += "02.03.2024;-" + QByteArray::number(100 + i) + ",00;Покупка номер " + QByteArray::number(i) +
                " с длинным описанием, чтобы страницы кончились\r\n";
    openImport(writeFile(dir, "full.csv", text));
    // The rows must be checked first, since Ctrl+Enter imports nothing before that. The amounts
    // run from 100 to 3099, and no row matches the seeded coffee, so all 3000 are new.
    ASSERT_TRUE(app.waitFor([&] { return summary().startsWith("Будут добавлены: 3000"); }))
        << summary().toStdString();
    // Makes SQLite itself report a full database: the file may grow by two pages from its present
    // size, for example from 40 to 42. The limit belongs to the connection, so it is set on the
    // one the ledger uses, and only after the preview is ready.
    seed.run([](AppDatabase& db) {
        SQLite::Statement pages(db.connection(), "PRAGMA page_count");
        // The statement has to be stepped before its column can be read.
        pages.executeStep();
        db.connection().exec("PRAGMA max_page_count = " + std::to_string(pages.getColumn(0).getInt64() + 2));
        return 0;
    });
    app.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("import-failure"); }));
    // The text goes on with the data folder, which is not fixed, so only the part before it is
    // compared.
    EXPECT_TRUE(app.text("import-failure")
                    .startsWith("Файл «full.csv» не импортирован: на диске нет места (папка данных "))
        << app.text("import-failure").toStdString();
    // After a failed write the page stays open with its message; a successful import goes back to
    // the list.
    EXPECT_TRUE(app.isShown("import-screen"));
    // Lifts the limit again, so what runs on this connection afterwards is not held by it.
    seed.run([](AppDatabase& db) {
        db.connection().exec("PRAGMA max_page_count = 1000000000");
        return 0;
    });
    // Some rows could have fitted into the two spare pages before the space ran out. A count of 1
    // shows that those were undone too.
    EXPECT_EQ(seed.run([](AppDatabase& db) { return TransactionsRepository(db).listLive(); }).size(), 1);
}

TEST_F(ImportScreenTest, RowsInAnotherCurrencyThanTheAccountsAreRefused) {
    const QString path = writeFile(dir, "euro.csv",
                                   "Счёт;40817978000000000001\r\n"
                                   "Дата операции;Сумма;Валюта;Описание\r\n"
                                   "05.03.2024;-12,50;EUR;Кафе в Берлине\r\n"
                                   "06.03.2024;-100,00;руб.;Такси\r\n");
    openImport(path);
    EXPECT_EQ(app.text("import-file"), "euro.csv · CSV · строк: 2");
    // The account menu has the focus when the page opens, so this moves from the cash account to
    // the card, which is in rubles too.
    app.key(Qt::Key_Down);
    ASSERT_TRUE(app.waitFor([&] { return summary().contains("Не прочитаны: 1"); }))
        << summary().toStdString();
    auto* table = app.get<QTableView>("import-preview");
    // The second row passes because "руб." is understood as RUB, the currency of the account.
    EXPECT_EQ(column(table, 6), (QStringList{"Строка 3: валюта EUR, а счёт в RUB", ""}));
    EXPECT_TRUE(summary().startsWith("Будут добавлены: 1.")) << summary().toStdString();
}

// A row's category is changed in the preview from the keyboard, among the categories of its kind, and
// the row is stored with it; the ticks stay as they were.
TEST_F(ImportScreenTest, ARowsCategoryIsChosenInThePreview) {
    // Added after SetUp, so the ledger is refreshed again before the page opens and offers its
    // categories.
    const Category transport = seed.category("Транспорт");
    seed.refresh();
    openImport(writeFile(dir, "rows.csv",
                         "Дата;Сумма;Описание\n05.03.2024;-10,00;Хлеб\n06.03.2024;-200,00;Такси\n"
                         "07.03.2024;1 000,00;Аванс\n"));
    auto* table = app.get<QTableView>("import-preview");
    // The cash account is chosen and has no operations, so all three rows start ticked.
    ASSERT_TRUE(app.waitFor([&] { return summary().startsWith("Будут добавлены: 3."); }))
        << summary().toStdString();
    table->setFocus();
    app.key(Qt::Key_Home);
    // Takes the tick off the first row: 3 to add becomes 2, and the count has to stay there after
    // the category is edited.
    app.key(Qt::Key_Space); // the bread stays out
    app.key(Qt::Key_Down);
    // F2 opens the category menu of the current row, the taxi, without the test having to move to
    // that column first.
    app.key(Qt::Key_F2);
    auto* editor = qobject_cast<QComboBox*>(QApplication::focusWidget());
    // The cast gives null when the focus is not on a menu; stopping here avoids reading through a
    // null pointer below.
    ASSERT_NE(editor, nullptr);
    QStringList names;
    for (int i = 0; i < editor->count(); ++i)
        names << editor->itemText(i);
    EXPECT_TRUE(names.contains("Транспорт"));
    EXPECT_FALSE(names.contains("Зарплата")); // an expense row
    // The second condition ends the loop at the last entry, so a missing category fails the checks
    // below instead of looping forever.
    while (editor->currentText() != "Транспорт" && editor->currentIndex() + 1 < editor->count())
        app.key(Qt::Key_Down);
    // Return closes the editor and puts the choice into the row. Only the second category differs
    // from the defaults, and the first row stays unticked.
    app.key(Qt::Key_Return);
    EXPECT_EQ(column(table, 5), (QStringList{"Еда", "Транспорт", "Зарплата"}));
    EXPECT_TRUE(summary().startsWith("Будут добавлены: 2.")) << summary().toStdString();

    app.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(app.waitFor([&] { return app.lastSnackMessage().startsWith("Импорт"); }));
    const QList<Operation> stored =
        seed.run([](AppDatabase& db) { return TransactionsRepository(db).listLive(); });
    // The seeded coffee and the two ticked rows. Newest first, that puts 07.03 at index 0, 06.03
    // at index 1 and the coffee last; the bread was not stored.
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].description, "Аванс");
    EXPECT_EQ(stored[0].categoryId, salary.id);
    EXPECT_EQ(stored[1].description, "Такси");
    EXPECT_EQ(stored[1].categoryId, transport.id);
}

// Beside the column menus, the file's first lines as they are: at most eight, long ones cut.
TEST_F(ImportScreenTest, TheFilesFirstLinesShowBesideTheColumns) {
    // Builds 14 lines: one of the bank's own, the header, one very long row and eleven short ones.
    // That is more than the eight shown, and the long one is past the length limit.
    QByteArray text = "Выписка по счёту\r\nДата;Сумма;Описание\r\n";
    text += "01.03.2024;-1,00;" + QByteArray("ж").repeated(300) + "\r\n";
    // Days below 10 are padded to two digits, so 2 becomes "02".
    for (int day = 2; day <= 12; ++day)
        text += QByteArray::number(day).rightJustified(2, '0') + ".03.2024;-1,00;Хлеб\r\n";
    openImport(writeFile(dir, "first.csv", text));
    const QStringList lines = app.get<QPlainTextEdit>("import-first-lines")->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], "Выписка по счёту");
    EXPECT_EQ(lines[1], "Дата;Сумма;Описание");
    // The long line has 317 characters: 17 before the run of "ж" and 300 in it. It is cut to 200
    // and an ellipsis is added, which makes 201. Characters are counted here, not bytes, of which
    // each "ж" takes two.
    EXPECT_EQ(lines[2].size(), 201);
    EXPECT_TRUE(lines[2].startsWith("01.03.2024;-1,00;жжж")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QChar(0x2026)));
    EXPECT_EQ(lines[7], "06.03.2024;-1,00;Хлеб");
    EXPECT_TRUE(app.get<QPlainTextEdit>("import-first-lines")->isReadOnly());
}

// In a wide window the preview takes its width, not the form's column, and a refusal reads in full.
TEST_F(ImportScreenTest, ThePreviewTakesTheWindowsWidthAndShowsWholeReasons) {
    // The window is widened before the page opens, so the page is laid out at this size from the
    // start.
    app.resize(1280, 800);
    // Forty digits are far more than a 64-bit integer can hold, about 19, so the row is refused
    // and its reason fills the last column.
    openImport(writeFile(dir, "long.csv",
                         "Дата;Сумма;Описание\n05.03.2024;" + QByteArray("1").repeated(40) +
                             ";Слишком большая сумма\n"));
    auto* table = app.get<QTableView>("import-preview");
    ASSERT_TRUE(app.waitFor([&] { return summary().contains("Не прочитаны: 1"); }))
        << summary().toStdString();
    // Most of the 1280 pixels must go to the table; the rest leaves room for margins.
    EXPECT_GT(table->width(), 1100);
    const QString reason = table->model()->index(0, 6).data().toString();
    EXPECT_TRUE(reason.startsWith("Строка 2: ")) << reason.toStdString();
    // Measures the reason in the table's own font: a narrower column would cut the text short.
    EXPECT_GE(table->columnWidth(6), table->fontMetrics().horizontalAdvance(reason));
}

// The header uses names that are not recognised, so both columns have to be chosen by hand for the
// first file. The second file has other rows but the same header, and that is what brings the
// choice back.
TEST_F(ImportScreenTest, TheColumnsChosenAreRememberedForTheSameHeader) {
    const QByteArray text = "Когда;Сколько;Что\n05.03.2024;-10,00;Хлеб\n";
    openImport(writeFile(dir, "a.csv", text));
    // The missing columns are named one at a time, the day first; the amount is asked for once the
    // day is chosen.
    EXPECT_EQ(app.text("import-failure"), "Выберите колонки: не выбрана колонка с датой");
    auto* day = app.get<QComboBox>("import-column-day");
    day->setFocus();
    app.key(Qt::Key_Down); // "Когда"
    EXPECT_EQ(app.text("import-failure"), "Выберите колонки: не выбрана колонка с суммой");
    auto* amount = app.get<QComboBox>("import-column-amount");
    amount->setFocus();
    // The menu starts on an entry for no column, so the file's first column is one Down away and
    // "Сколько", its second, is two.
    app.key(Qt::Key_Down);
    app.key(Qt::Key_Down); // "Сколько"
    ASSERT_TRUE(app.waitFor([&] { return summary().startsWith("Будут добавлены: 1."); }))
        << summary().toStdString();
    app.key(Qt::Key_Return, Qt::ControlModifier);
    // Waits until the first import is done before the second file is opened.
    ASSERT_TRUE(app.waitFor([&] { return app.lastSnackMessage().startsWith("Импорт"); }));

    // Another file with the same header opens with those columns.
    openImport(writeFile(dir, "b.csv", "Когда;Сколько;Что\n06.03.2024;-20,00;Сыр\n"));
    ASSERT_TRUE(app.waitFor([&] { return summary().startsWith("Будут добавлены: 1."); }))
        << summary().toStdString();
    // The menus are compared as well as the summary, to show that the columns were set on the page
    // itself.
    EXPECT_EQ(app.get<QComboBox>("import-column-day")->currentText(), "Когда");
    EXPECT_EQ(app.get<QComboBox>("import-column-amount")->currentText(), "Сколько");
}

// What the file cannot decide is chosen beside its lines, from the keyboard; the page opened by its route.
class ImportChoicesTest : public ImportScreenTest {
protected:
    // Opens the page by its address, with the file in the query, so the file dialog takes no part.
    // The location is passed fully encoded so that spaces, Cyrillic and other special characters
    // in the path survive as one value.
    void openByRoute(const QString& path) {
        QUrlQuery query;
        query.addQueryItem("file", path);
        QUrl location("/transactions/import");
        location.setQuery(query);
        ASSERT_TRUE(app.go(location.toString(QUrl::FullyEncoded)));
        ASSERT_TRUE(app.waitFor([&] { return app.isShown("import-screen"); }));
        app.settle();
    }
    // Moves the menu's choice to the entry with the text, by the keyboard.
    void choose(const char* key, const QString& text) {
        auto* menu = app.get<QComboBox>(key);
        menu->setFocus();
        // Without this check the loop below would not end for a text that is not in the menu.
        ASSERT_GE(menu->findText(text), 0) << text.toStdString();
        // Compares positions on every pass and steps towards the entry, so it works from wherever
        // the menu stands. Each step is a real change of choice, so the page also passes through
        // the entries in between.
        while (menu->currentText() != text)
            app.key(menu->currentIndex() < menu->findText(text) ? Qt::Key_Down : Qt::Key_Up);
        app.settle();
    }
    // Looked up on each call, so no pointer is kept from one page to the next.
    QTableView* preview() { return app.get<QTableView>("import-preview"); }
    QString cell(int column, int row = 0) { return preview()->model()->index(row, column).data().toString(); }
};

TEST_F(ImportChoicesTest, TheEncodingChosenReadsTheFileAgain) {
    // The one byte \xE9 decides this test. Alone before "\r" it is not valid UTF-8, while the
    // single-byte encodings each turn it into a letter of their own.
    openByRoute(
        writeFile(dir, "latin.csv", "Date;Amount;Description\r\n05.03.2024;-10,50;Intermarch\xE9\r\n"));
    auto* encoding = app.get<QComboBox>("import-encoding");
    EXPECT_EQ(encoding->currentText(), "Определить");
    // Reached with Tab from the account, as every choice on the page.
    for (int i = 0; i < 30 && QApplication::focusWidget() != encoding; ++i)
        app.key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), encoding);
    ASSERT_TRUE(app.waitFor([&] { return preview()->model()->rowCount() == 1; }));
    // Detection already reads the byte as "é", so the choices that follow are compared with a
    // correct start.
    EXPECT_EQ(cell(4), "Intermarché");

    // The same byte \xE9 is "й" in Windows-1251 and "é" in Windows-1252, so the description alone
    // tells which encoding was used.
    const struct {
        QString encoding;
        QString description;
    } cases[] = {{"Windows-1251", "Intermarchй"}, {"Windows-1252", "Intermarché"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding.toStdString());
        choose("import-encoding", c.encoding);
        ASSERT_TRUE(app.waitFor([&] { return cell(4) == c.description; })) << cell(4).toStdString();
        // Day and sign are plain ASCII and read the same in both encodings; they show that the
        // whole row was read again and not only its text.
        EXPECT_EQ(cell(1), "05.03.2024");
        EXPECT_EQ(cell(2), "Расход");
        EXPECT_TRUE(app.get<QPlainTextEdit>("import-first-lines")->toPlainText().contains(c.description));
    }
    // UTF-8 does not take the bytes: said so, and nothing of the last reading is left to import.
    choose("import-encoding", "UTF-8");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("import-failure"); }));
    EXPECT_TRUE(app.text("import-failure").contains("неверные байты UTF-8"))
        << app.text("import-failure").toStdString();
    // The rows of the previous encoding must be gone, or Ctrl+Enter could import text the page no
    // longer shows.
    EXPECT_EQ(preview()->model()->rowCount(), 0);
    EXPECT_FALSE(app.get<QPushButton>("import-run")->isEnabled());
    // The focus stays on the menu, so another encoding can be chosen straight away from the
    // keyboard.
    EXPECT_EQ(QApplication::focusWidget(), app.get<QComboBox>("import-encoding"));
    choose("import-encoding", "Определить");
    // Going back to detection restores the first reading and clears the failure, so a wrong choice
    // can be undone without opening the file again.
    ASSERT_TRUE(app.waitFor([&] { return cell(4) == "Intermarché"; }));
    EXPECT_FALSE(app.isShown("import-failure"));
    EXPECT_TRUE(app.get<QPushButton>("import-run")->isEnabled());
}

TEST_F(ImportChoicesTest, DaysThatReadBothWaysAskForTheOrder) {
    // In both dates the first two numbers are 12 or less, so each could be the day or the month
    // and the file cannot settle the order.
    openByRoute(
        writeFile(dir, "us.csv", "Date,Amount,Description\n6/4/2016,-12.50,Coffee\n6/5/2016,-3.00,Bus\n"));
    ASSERT_TRUE(app.waitFor([&] { return preview()->model()->rowCount() == 2; }));
    EXPECT_TRUE(app.isShown("import-day-order-note"));
    EXPECT_EQ(app.text("import-day-order-note"), "Даты можно прочитать двояко: выберите порядок");
    // Until an order is chosen the day is taken first: "6/4/2016" is shown as 06.04.2016, the
    // sixth of April.
    EXPECT_EQ(column(preview(), 1), (QStringList{"06.04.2016", "06.05.2016"}));

    choose("import-day-order", "месяц/день/год");
    // With the month first the same text becomes the fourth of June. The wait is on the cell,
    // because the file is read again after the choice.
    ASSERT_TRUE(app.waitFor([&] { return cell(1) == "04.06.2016"; })) << cell(1).toStdString();
    EXPECT_EQ(column(preview(), 1), (QStringList{"04.06.2016", "05.06.2016"}));
    EXPECT_EQ(column(preview(), 4), (QStringList{"Coffee", "Bus"}));
    // The file writes "-12.50" with a point; the cell shows it with a comma and no sign. Only the
    // beginning is compared, as the currency follows.
    const QString amount = cell(3);
    EXPECT_TRUE(amount.startsWith("12,50")) << amount.toStdString();
    // A chosen order answers the question, so the note goes away although the dates themselves are
    // as ambiguous as before.
    EXPECT_FALSE(app.isShown("import-day-order-note"));

    // Year first: these days do not read so, and each row says why.
    choose("import-day-order", "год-месяц-день");
    ASSERT_TRUE(app.waitFor([&] { return cell(1).isEmpty(); }));
    EXPECT_EQ(cell(6), "Строка 2: дата «6/4/2016» не читается");
    EXPECT_FALSE(app.get<QPushButton>("import-run")->isEnabled());
}

TEST_F(ImportChoicesTest, TheHeaderLineChosenReadsTheTableFromThere) {
    // The balance column is named by its day, so the header is not told from the bank's line above it.
    openByRoute(writeFile(dir, "bank.csv",
                          "Выписка;Карта *1234\n"
                          "Дата;Сумма;Описание;31.03.2024\n"
                          "05.03.2024;-10,00;Хлеб;990,00\n"
                          "06.03.2024;-200,00;Такси;790,00\n"));
    auto* header = app.get<QComboBox>("import-header-line");
    // Each entry is the line's number in the file and its text, which lets the tests below pick a
    // header by its whole line.
    EXPECT_EQ(header->currentText(), "1: Выписка;Карта *1234");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("import-failure"); }));
    // Taken as a header, the bank's line has no column that could be the day, so the page asks for
    // one.
    EXPECT_EQ(app.text("import-failure"), "Выберите колонки: не выбрана колонка с датой");

    choose("import-header-line", "2: Дата;Сумма;Описание;31.03.2024");
    // Waits for the day as well as the count, so the checks below start from rows that were read
    // with the new header's columns.
    ASSERT_TRUE(app.waitFor([&] { return preview()->model()->rowCount() == 2 && !cell(1).isEmpty(); }));
    EXPECT_FALSE(app.isShown("import-failure"));
    // The header and what is above it are not counted: four lines with the header on the second
    // leave two rows.
    EXPECT_EQ(app.text("import-file"), "bank.csv · CSV · строк: 2");
    EXPECT_EQ(app.get<QComboBox>("import-column-day")->currentText(), "Дата");
    EXPECT_EQ(column(preview(), 1), (QStringList{"05.03.2024", "06.03.2024"}));
    EXPECT_EQ(column(preview(), 4), (QStringList{"Хлеб", "Такси"}));
    EXPECT_TRUE(cell(3, 1).startsWith("200,00")) << cell(3, 1).toStdString();
    EXPECT_EQ(column(preview(), 6), (QStringList{"", ""}));

    // The last line holds no rows under it.
    choose("import-header-line", "4: 06.03.2024;-200,00;Такси;790,00");
    // With the last of the four lines as header nothing is left below it, and the rows of the
    // earlier choice must not stay in the preview.
    ASSERT_TRUE(app.waitFor([&] { return preview()->model()->rowCount() == 0; }));
    EXPECT_TRUE(app.text("import-failure").contains("нет строк")) << app.text("import-failure").toStdString();
}

} // namespace

namespace {

// A statement of two accounts in two currencies: each goes to an account of its currency, and the same
// file again lands where the first did and brings nothing in twice.
TEST_F(ImportScreenTest, EachStatementOfAFileGoesToItsAccountAndIsRememberedThere) {
    // The one account in dollars. It gives the file's second statement a place to go, and there is
    // still no account in euros.
    const Account dollars = seed.account("Доллары", "card", "USD");
    seed.refresh();
    // Two statements, one in RUB with three operations and one in USD with a single one. The third
    // ruble operation names EUR as its own currency, which overrides that of its statement, so it
    // has no account to go to.
    const QString path = writeFile(dir, "два счёта.ofx",
                                   "OFXHEADER:100\nDATA:OFXSGML\n<OFX>\n"
                                   "<BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>RUB\n"
                                   "<BANKACCTFROM><BANKID>044525225<ACCTID>40817810000000000001"
                                   "</BANKACCTFROM>\n<BANKTRANLIST>\n"
                                   "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240305<TRNAMT>-1234.56<FITID>R1"
                                   "<NAME>Аптека</STMTTRN>\n"
                                   "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240306<TRNAMT>0.01<FITID>R2"
                                   "<NAME>Кешбэк</STMTTRN>\n"
                                   "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240307<TRNAMT>-5.00<FITID>R3"
                                   "<NAME>Museum<CURRENCY><CURRATE>98<CURSYM>EUR</CURRENCY></STMTTRN>\n"
                                   "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1>\n"
                                   "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CURDEF>USD\n"
                                   "<CCACCTFROM><ACCTID>4276-USD</CCACCTFROM>\n<BANKTRANLIST>\n"
                                   "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240229<TRNAMT>-19.99<FITID>U1"
                                   "<NAME>Hosting</STMTTRN>\n"
                                   "</BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1>\n</OFX>\n");
    openImport(path);
    // A menu for each statement, offering only the accounts of its currency; the euro row has none.
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("import-account-2"); }));
    // With several statements the menus are numbered from 1, and the plain menu for a single
    // account is not shown.
    EXPECT_FALSE(app.isShown("import-account"));
    auto* rubles = app.get<QComboBox>("import-account-1");
    auto* usd = app.get<QComboBox>("import-account-2");
    // The name is made of the account number and the currency in the file, so a screen reader can
    // tell the two menus apart.
    EXPECT_EQ(rubles->accessibleName(), "Счёт 40817810000000000001 · RUB");
    EXPECT_EQ(usd->accessibleName(), "Счёт 4276-USD · USD");
    QStringList offered;
    for (int i = 0; i < rubles->count(); ++i)
        offered << rubles->itemText(i);
    // Both ruble accounts and a way to leave the statement out; the dollar account is missing
    // because its currency differs.
    EXPECT_EQ(offered, (QStringList{"Наличные · RUB", "Карта · RUB", "Не импортировать"}));
    EXPECT_EQ(usd->currentText(), "Доллары · USD");
    EXPECT_EQ(app.text("import-account-note"), "Нет счёта в EUR: эта строка не импортируется");

    // The keyboard starts on the first statement's menu: the card for it, then the import.
    ASSERT_EQ(QApplication::focusWidget(), rubles);
    app.key(Qt::Key_Down);
    EXPECT_EQ(rubles->currentText(), "Карта · RUB");
    // Two ruble rows and the dollar row; the euro row cannot be added whatever the menus say.
    ASSERT_TRUE(app.waitFor([&] { return summary().startsWith("Будут добавлены: 3."); }))
        << summary().toStdString();
    auto* table = app.get<QTableView>("import-preview");
    EXPECT_EQ(column(table, 3), (QStringList{"1 234,56 ₽", "0,01 ₽", "5,00 €", "19,99 $"}));
    // Here the number is the operation's place in the file, 3, and not its line of text, which
    // would be 9.
    EXPECT_EQ(column(table, 6), (QStringList{"", "", "Строка 3: нет счёта в EUR", ""}));
    app.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(app.waitFor([&] { return app.lastSnackMessage().startsWith("Импорт"); }));
    EXPECT_EQ(app.lastSnackMessage(), "Импорт из «два счёта.ofx»: добавлено 3, пропущено 1");
    QList<Operation> stored = seed.run([](AppDatabase& db) { return TransactionsRepository(db).listLive(); });
    ASSERT_EQ(stored.size(), 4);
    // Puts day, account, amount and type of each operation into one string, so a row that went to
    // the wrong account shows plainly in a single comparison.
    QStringList where;
    for (const Operation& operation : stored)
        where << QStringLiteral("%1 %2 %3 %4")
                     .arg(operation.happenedOn, operation.accountId == card.id      ? "card"
                                                : operation.accountId == dollars.id ? "usd"
                                                                                    : "other")
                     .arg(operation.amountMinor)
                     .arg(operation.type);
    // Newest first, with the seeded coffee between the imported rows. Amounts are in minor units
    // without a sign: 1234.56 is 123456, 0.01 is 1 and 19.99 is 1999.
    EXPECT_EQ(where, (QStringList{"2024-03-06 card 1 income", "2024-03-05 card 123456 expense",
                                  "2024-03-01 card 35000 expense", "2024-02-29 usd 1999 expense"}));

    // Again: both menus where they were, every row already there.
    openImport(path);
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("import-account-2"); }));
    EXPECT_EQ(app.get<QComboBox>("import-account-1")->currentText(), "Карта · RUB");
    EXPECT_EQ(app.get<QComboBox>("import-account-2")->currentText(), "Доллары · USD");
    ASSERT_TRUE(app.waitFor([&] { return summary().contains("Уже есть в списке: 3"); }))
        << summary().toStdString();
    // The euro row keeps its own reason on the second run: it was not stored, so it cannot count
    // as already there.
    EXPECT_EQ(column(app.get<QTableView>("import-preview"), 6),
              (QStringList{"Уже есть в списке", "Уже есть в списке", "Строка 3: нет счёта в EUR",
                           "Уже есть в списке"}));
    EXPECT_FALSE(app.get<QPushButton>("import-run")->isEnabled());
}

// Eight records. The withdrawal of 500 appears in both accounts, each time naming the other; the
// opening balance names its own account; "Вклад мамы" is not in the ledger; the last two are
// trades. Dates are month first, so D01/03/2024 is the third of January. The reasons checked below
// quote line numbers from this text, so adding a line here shifts them.
const char* qifOfTwoAccounts = "!Account\nNКарта\nTBank\n^\n!Type:Bank\n"
                               "D01/02/2024\nT10,000.00\nPOpening Balance\nL[Карта]\n^\n"
                               "D01/03/2024\nT-500.00\nPБанкомат\nL[Наличные]\n^\n"
                               "D01/04/2024\nT-250.75\nPКафе\nLЕда\n^\n"
                               "D01/05/2024\nT-1,000.00\nPПодарок\nL[Вклад мамы]\n^\n"
                               "!Account\nNНаличные\nTCash\n^\n!Type:Cash\n"
                               "D01/03/2024\nT500.00\nPБанкомат\nL[Карта]\n^\n"
                               "D01/06/2024\nT-99.99\nPРынок\n^\n"
                               "!Type:Invst\nD01/07/2024\nNBuy\n^\nD01/08/2024\nNSell\n^\n";

// A QIF of two accounts: the opening balance offered for the account, the transfer between them stored
// once as a transfer, one to an account the ledger lacks offered unticked, the trades counted.
TEST_F(ImportScreenTest, QifOpeningBalanceTransfersAndTrades) {
    const QString path = writeFile(dir, "money.qif", qifOfTwoAccounts);
    openImport(path);
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("import-account-2"); }));
    // Each of the file's accounts goes to the ledger's account of its name.
    EXPECT_EQ(app.get<QComboBox>("import-account-1")->currentText(), "Карта · RUB");
    EXPECT_EQ(app.get<QComboBox>("import-account-2")->currentText(), "Наличные · RUB");
    EXPECT_EQ(app.text("import-account-note"),
              "В файле не указана валюта: суммы будут записаны в валюте счёта, RUB");
    // Of the eight rows only the transfer, the café and the market start ticked. The opening
    // balance, the second half of the transfer and the two trades are not operations to add, and
    // the transfer to the missing account waits for a decision.
    ASSERT_TRUE(app.waitFor([&] { return summary().startsWith("Будут добавлены: 3."); }))
        << summary().toStdString();
    EXPECT_TRUE(summary().contains("2 строки — операции с ценными бумагами, не импортируются."))
        << summary().toStdString();
    // The opening balance has a box of its own apart from the rows, which is why it is not part of
    // the count of 3.
    auto* opening = app.get<QCheckBox>("import-opening-1");
    EXPECT_EQ(opening->text(),
              "Начальный остаток счёта «Карта»: 10 000,00 ₽ — "
              "установить");
    EXPECT_TRUE(opening->isChecked());
    auto* table = app.get<QTableView>("import-preview");
    // The second half of the transfer still shows as an income, because its amount is positive
    // there; the trades have no kind at all.
    EXPECT_EQ(column(table, 2),
              (QStringList{"Доход", "Перевод", "Расход", "Расход", "Доход", "Расход", "", ""}));
    EXPECT_EQ(column(table, 6), (QStringList{"Строка 6: начальный остаток счёта, не операция", "", "",
                                             "перевод на счёт «Вклад мамы», которого нет",
                                             "Строка 31: тот же перевод, что в строке 11", "",
                                             "Строка 41: операция с ценными бумагами не импортируется",
                                             "Строка 44: операция с ценными бумагами не импортируется"}));

    // The transfer to the missing account goes in as a plain expense once ticked.
    for (int i = 0; i < 30 && QApplication::focusWidget() != table; ++i)
        app.key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), table);
    app.key(Qt::Key_Home);
    // Three steps down from the first row reach the fourth, the transfer to "Вклад мамы".
    for (int i = 0; i < 3; ++i)
        app.key(Qt::Key_Down);
    app.key(Qt::Key_Space);
    EXPECT_TRUE(summary().startsWith("Будут добавлены: 4.")) << summary().toStdString();
    app.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(app.waitFor([&] { return app.lastSnackMessage().startsWith("Импорт"); }));
    // All eight rows are accounted for: four added, and the opening balance, the repeated transfer
    // and the two trades skipped.
    EXPECT_EQ(app.lastSnackMessage(), "Импорт из «money.qif»: добавлено 4, пропущено 4");
    const QList<Operation> stored =
        seed.run([](AppDatabase& db) { return TransactionsRepository(db).listLive(); });
    ASSERT_EQ(stored.size(), 5);
    // Writes each operation as one line with both accounts; "-" marks a missing target account or
    // category.
    QStringList rows;
    for (const Operation& operation : stored)
        rows << QStringLiteral("%1 %2 %3 → %4 %5 %6")
                    .arg(operation.happenedOn, operation.type, operation.accountName,
                         operation.toAccountName.value_or("-"))
                    .arg(operation.amountMinor)
                    .arg(operation.categoryName.isEmpty() ? QStringLiteral("-") : operation.categoryName);
    // The transfer is there once, from the card to cash, and has no category. The market row had
    // no category in the file and the ticked transfer named an account instead, and both are
    // stored under "Еда".
    EXPECT_EQ(rows, (QStringList{
                        "2024-03-01 expense Карта → - 35000 Еда", "2024-01-06 expense Наличные → - 9999 Еда",
                        "2024-01-05 expense Карта → - 100000 Еда", "2024-01-04 expense Карта → - 25075 Еда",
                        "2024-01-03 transfer Карта → Наличные 50000 -"}));
    // The account is read from the database again, since the card member was filled in SetUp and
    // does not follow later changes.
    const auto account =
        seed.run([id = card.id](AppDatabase& db) { return AccountsRepository(db).find(id); });
    ASSERT_TRUE(account.has_value());
    // "10,000.00" in the file, in minor units.
    EXPECT_EQ(account->openingMinor, 1000000);

    // Again: the transfer and the rows are there, and the account has its opening amount now.
    openImport(path);
    // Four and not five: the second half of the transfer is matched to the first and not counted
    // as a stored row of its own.
    ASSERT_TRUE(app.waitFor([&] { return summary().contains("Уже есть в списке: 4"); }))
        << summary().toStdString();
    EXPECT_TRUE(summary().startsWith("Будут добавлены: 0.")) << summary().toStdString();
    // The box now starts empty, so importing the file again does not set the opening amount
    // without being asked.
    EXPECT_FALSE(app.get<QCheckBox>("import-opening-1")->isChecked());
    EXPECT_FALSE(app.get<QPushButton>("import-run")->isEnabled());
}

// Not a check: saves the import page for a look when VOVAVEV_SHOT names a PNG file, at 1280x800 and, in
// the same name with "-520", at the smallest window.
TEST_F(ImportScreenTest, Screenshot) {
    const QString shot = QString::fromLocal8Bit(qgetenv("VOVAVEV_SHOT"));
    // Skipped when the variable is unset or empty, so an ordinary run writes no pictures.
    if (shot.isEmpty())
        GTEST_SKIP();
    app.resize(1280, 800);
    // Rows chosen for variety in the picture: a stored coffee and a new one, a category from the
    // file, an amount that is not a number and a day that does not exist, 31 February. The long
    // last heading shows how the page copes with wide names.
    openImport(writeFile(dir, "выписка.csv",
                         "Дата;Сумма;Описание;Категория;Назначение платежа и реквизиты получателя\r\n"
                         "01.03.2024;-350,00;Кофейня;;\r\n02.03.2024;-1 120,00;Кофейня;;\r\n"
                         "03.03.2024;85 000,00;Аванс за март;Зарплата;\r\n04.03.2024;много;Плохая;;\r\n"
                         "31.02.2024;-10,00;Нет такого дня;;\r\n"));
    app.key(Qt::Key_Down);
    // Lets the check for the newly chosen account finish, so that the picture shows its result.
    app.settle();
    app.screenshot().save(shot);
    // The choices under the file's lines, scrolled to as Tab reaches them ("-choices").
    QWidget* order = app.get<QComboBox>("import-day-order");
    // If the menu is not reached in 30 presses the picture is taken anyway; nothing is asserted in
    // this test.
    for (int i = 0; i < 30 && QApplication::focusWidget() != order; ++i)
        app.key(Qt::Key_Tab);
    app.settle();
    QString choices = shot;
    // Puts the suffix before a ".png" ending, which is four characters long, or at the end when
    // there is none: "page.png" becomes "page-choices.png".
    choices.insert(shot.endsWith(".png") ? shot.size() - 4 : shot.size(), "-choices");
    app.screenshot().save(choices);
    // The same page is made smaller without being opened again, so the picture also shows how an
    // open page adapts.
    app.resize(520, 520);
    app.settle();
    QString small = shot;
    small.insert(shot.endsWith(".png") ? shot.size() - 4 : shot.size(), "-520");
    app.screenshot().save(small);
    // A file of two accounts ("-accounts").
    app.key(Qt::Key_Escape);
    // Back to the wide size before the next page is opened, as the small picture has been saved.
    app.resize(1280, 800);
    openImport(writeFile(dir, "money.qif", qifOfTwoAccounts));
    // The result is not looked at: on a timeout the picture is still saved and shows the page as
    // it was.
    app.waitFor([&] { return app.isShown("import-opening-1"); });
    app.settle();
    QString accounts = shot;
    accounts.insert(shot.endsWith(".png") ? shot.size() - 4 : shot.size(), "-accounts");
    app.screenshot().save(accounts);
}

} // namespace
