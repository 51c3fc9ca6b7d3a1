/*
 * Opens Qt's stock widgets on their own, without the program's window, and compares their wording
 * with the Russian expected of them. One test builds a button box and a line edit's context menu;
 * the other asks SystemExportFiles for a path and inspects the file dialog this brings up. Texts
 * that can carry a keyboard mnemonic lose it before the comparison, so the tests fix the words and
 * leave the access key open.
 */
#include "features/settings/system_backup_files.h"
#include "ui/support/screenshots.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

using namespace vovavev;

namespace {

// chooseOpenPath() hands back a future and no dialog, so the dialog is looked up among the
// application's top-level widgets; null when none is visible.
QFileDialog* openedFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

QString withoutMnemonic(QString text) {
    return text.remove(QLatin1Char('&'));
}

} // namespace

// The toolkit's own texts come from its Russian catalog, loaded at start like the program does.
TEST(ToolkitTexts, StandardButtonsAreRussian) {
    // "OK" the catalog leaves in Latin letters, as Russian desktops commonly show it.
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save | QDialogButtonBox::Open |
                         QDialogButtonBox::Close | QDialogButtonBox::Yes | QDialogButtonBox::No);
    // button() returns null for a button the box was not built with, so a new row here needs its
    // flag in the constructor call above.
    const std::pair<QDialogButtonBox::StandardButton, const char*> expected[] = {
        {QDialogButtonBox::Cancel, "Отмена"}, {QDialogButtonBox::Save, "Сохранить"},
        {QDialogButtonBox::Open, "Открыть"},  {QDialogButtonBox::Close, "Закрыть"},
        {QDialogButtonBox::Yes, "Да"},        {QDialogButtonBox::No, "Нет"},
    };
    for (const auto& [button, text] : expected)
        EXPECT_EQ(withoutMnemonic(box.button(button)->text()), QString::fromUtf8(text)) << text;

    QLineEdit edit;
    // The caller owns the menu that createStandardContextMenu() returns.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    // An action's text can hold its shortcut after a tab; section() keeps the part before it, so
    // "Копировать", a tab and "Ctrl+C" count as "Копировать".
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            items.append(withoutMnemonic(action->text()).section(QLatin1Char('\t'), 0, 0));
    EXPECT_TRUE(items.contains("Отменить действие") && items.contains("Копировать") &&
                items.contains("Вставить"))
        << items.join(", ").toStdString();
}

// The program's file dialog is the toolkit's own (no native one is asked for): every button, tool tip,
// label and column of it reads in Russian.
TEST(ToolkitTexts, TheFileDialogIsRussian) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    SystemExportFiles files;
    // The call has to return while the dialog is still open: the checks below run against a
    // pending future.
    QFuture<std::optional<QString>> chosen = files.chooseOpenPath(&window, QStringLiteral("Открыть выписку"));
    QFileDialog* dialog = openedFileDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->windowTitle(), "Открыть выписку");

    // The object names here and below are the ones Qt gives inside its own dialog. The ASSERTs
    // stop the test on a missing child before it is dereferenced.
    const auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QStringList buttonTexts;
    for (const QAbstractButton* button : buttons->buttons())
        buttonTexts.append(withoutMnemonic(button->text()));
    EXPECT_EQ(buttonTexts, (QStringList{"Открыть", "Отмена"}));

    const std::pair<const char*, const char*> tips[] = {
        {"backButton", "Назад"},
        {"forwardButton", "Вперёд"},
        {"toParentButton", "Родительский каталог"},
        {"newFolderButton", "Создать папку"},
        {"listModeButton", "Список"},
        {"detailModeButton", "Подробный вид"},
    };
    for (const auto& [name, tip] : tips) {
        const auto* button = dialog->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(tip)) << name;
    }
    for (const auto& [name, text] :
         {std::pair{"lookInLabel", "Перейти к:"}, std::pair{"fileNameLabel", "Имя файла:"},
          std::pair{"fileTypeLabel", "Типы файлов:"}}) {
        const auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(withoutMnemonic(label->text()), QString::fromUtf8(text)) << name;
    }
    const auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    QStringList columns;
    // The titles are read from the model, so they can be checked whichever of the list and the
    // detail view is showing.
    for (int column = 0; column < details->model()->columnCount(); ++column)
        columns.append(details->model()->headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(columns, (QStringList{"Имя", "Размер", "Тип", "Дата изменения"}));

    if (!test::screenshotFolder().isEmpty())
        test::saveScreenshot(dialog->grab().toImage(), QStringLiteral("file-dialog"));
    dialog->reject();
    // Checked before result(), which would block for good on a future that rejecting the dialog
    // did not finish.
    ASSERT_TRUE(chosen.isFinished());
    EXPECT_EQ(chosen.result(), std::nullopt);
}
