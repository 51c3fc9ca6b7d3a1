/*
 * Checks what dialogs and drop-downs do for a person at the keyboard: where the focus starts, in
 * what order buttons stand, which folder a file dialog opens in and whether a list shows in full.
 * Most tests build the widget directly under a plain parent window; only the drop-down needs the
 * whole app, for its theme. Focus and geometry exist only once a window is up, so the tests show
 * or wait for it before they measure or press keys.
 */
#include "features/settings/backup_dialogs.h"
#include "features/settings/system_backup_files.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/menu_box.h"
#include "ui/support/app_fixture.h"

#include <QAbstractItemView>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vovavev;

namespace {

// The buttons of a dialog from left to right as a person sees them.
QStringList buttonsLeftToRight(QDialog* dialog) {
    // Children come in the order they were created, which need not be the order on screen, so the
    // visible ones are sorted by position.
    QList<QPushButton*> buttons;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->isVisible())
            buttons.append(button);
    // Positions are mapped to the dialog because a button's own x counts from its direct parent,
    // and two buttons may have different parents.
    std::sort(buttons.begin(), buttons.end(), [dialog](QPushButton* a, QPushButton* b) {
        return a->mapTo(dialog, QPoint()).x() < b->mapTo(dialog, QPoint()).x();
    });
    QStringList texts;
    for (QPushButton* button : buttons)
        texts.append(button->text());
    return texts;
}

} // namespace

// Return presses the button that has the focus; with the focus on none of them, the safe one.
TEST(Dialogs, ReturnInAConfirmDialogPressesTheFocusedButton) {
    QWidget parent;
    parent.show();
    // The first pass leaves the focus where the dialog puts it, on cancel; the second moves it one
    // Tab on, to the deleting button.
    for (const bool tabToDelete : {false, true}) {
        SCOPED_TRACE(tabToDelete ? "focus on Удалить" : "focus where it opens");
        ConfirmDialog* dialog = openConfirmDialog(
            &parent, ConfirmKeys::keysFor("thing-delete"),
            {QStringLiteral("Удалить?"), QStringLiteral("Это нельзя отменить."), QStringLiteral("Удалить")},
            {});
        // Until the window is active there may be no focused widget, and the key presses below
        // need one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QSignalSpy accepted(dialog, &QDialog::accepted);
        QSignalSpy rejected(dialog, &QDialog::rejected);
        if (tabToDelete)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(),
                  tabToDelete ? "thing-delete-confirm" : "thing-delete-cancel");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(accepted.size(), tabToDelete ? 1 : 0);
        EXPECT_EQ(rejected.size(), tabToDelete ? 0 : 1);
        // Lets the closed dialog finish before the next pass opens another.
        test::waitForQuiet();
    }
}

TEST(Dialogs, CancelComesFirstEverywhere) {
    QWidget parent;
    parent.show();
    auto* picker = new CalendarDayPicker("Дата", QDate(2024, 3, 9), &parent);
    picker->show();
    EXPECT_EQ(buttonsLeftToRight(picker), (QStringList{"Отмена", "ОК"}));

    // The backup preview can be left by a button, not only by Escape.
    auto* preview = new BackupPreviewDialog("В копии 3 операции.", &parent);
    // Both signals are watched, since leaving by the cancel button must reject the dialog and also
    // choose no mode.
    QSignalSpy modes(preview, &BackupPreviewDialog::modeChosen);
    QSignalSpy rejected(preview, &QDialog::rejected);
    preview->show();
    EXPECT_EQ(buttonsLeftToRight(preview), (QStringList{"Отмена", "Добавить новые", "Заменить всё"}));
    preview->findChild<QPushButton*>("backup-preview-cancel")->click();
    EXPECT_EQ(rejected.size(), 1);
    EXPECT_TRUE(modes.isEmpty());
}

TEST(Dialogs, FileDialogsStartInTheFolderUsedLastForThatKindElseHome) {
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    // The variable belongs to the whole process, so the old value is kept and put back at the end
    // for the tests that follow.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    // No Documents folder: the home folder, not the folder the program was started from.
    EXPECT_EQ(fileDialogStartFolder("backup"), QDir::homePath());
    QDir(home.path()).mkdir("Documents");
    const QString documents = QDir(home.path()).filePath("Documents");
    // Some systems take the Documents folder from their own settings and not from HOME; there this
    // check does not apply.
    if (QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) == documents)
        EXPECT_EQ(fileDialogStartFolder("backup"), documents);

    // Takes the path of a file and remembers its folder. The file itself was never created.
    rememberFileDialogFolder("export:csv", QDir(elsewhere.path()).filePath("операции.csv"));
    EXPECT_EQ(fileDialogStartFolder("export:csv"), QDir(elsewhere.path()).absolutePath());
    EXPECT_NE(fileDialogStartFolder("backup"), QDir(elsewhere.path()).absolutePath()) << "each kind its own";
    qputenv("HOME", oldHome);
}

// A drop-down opens with every item in view when the screen has the room: no scrolling, no last item cut.
TEST(Dialogs, ADropDownShowsAllItsItems) {
    test::AppFixture app; // the program's theme, whose style sheet shapes the list
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* menu = new MenuBox("account-type");
    for (const char* type : {"Наличные", "Карта", "Счёт", "Вклад", "Кредит", "Кошелёк", "Брокерский счёт",
                             "Долг", "Инвестиции", "Копилка", "Накопительный", "Другое"})
        menu->addItem(QString::fromUtf8(type));
    column->addWidget(menu);
    // Far too low for twelve rows, so the list can show them all only by reaching beyond the
    // window.
    window.resize(480, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    menu->showPopup();
    test::waitForQuiet();
    QAbstractItemView* list = menu->view();
    ASSERT_TRUE(list->isVisible());
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    // The rectangle is in the viewport's coordinates, so its bottom edge can be compared with the
    // viewport's height directly. The last of twelve items has index 11.
    const QRect last = list->visualRect(list->model()->index(menu->count() - 1, 0));
    EXPECT_LE(last.bottom(), list->viewport()->height()) << "the last item is cut";
    menu->hidePopup();
}
