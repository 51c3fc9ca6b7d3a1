#pragma once

#include "data/transactions_repository.h"
#include "domain/account.h"
#include "domain/category.h"
#include "domain/statement_import.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

#include <QHash>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace vovavev {

class FlowLayout;
class LabelledMenu;
class ImportPreviewModel;
struct ImportPreviewStates;
struct ImportPreviewTargets;

// A statement file brought into the operation list: the target account, for CSV which column is what,
// the default category of each kind, and the preview of every row as it will be stored (rows already in
// the ledger unticked, rows that cannot be read marked with the reason). Nothing is written before
// "Импортировать", and then all chosen rows or none. Opened with the file's path in the route
// (/transactions/import?file=...).
class ImportScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit ImportScreen(const ScreenArgs& args);

    // Stores the chosen rows (also Ctrl+Enter).
    void runImport();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitPreview();
    void readFile();
    void fileRead(std::shared_ptr<const StatementReading> reading);
    void fail(const QString& cause);
    void buildForm();
    // The menus go in `beside` when given, else in the box returned.
    QWidget* buildChoices(FlowLayout* beside = nullptr);
    void fileReadAgain();
    void fillColumnMenus();
    void fillMenus();
    void mappingEdited();
    void remap();
    void regroup();
    void buildAccountMenus();
    void accountChosen();
    void restate();
    void checking();
    void showPreview(ImportPreviewStates&& preview, ImportPreviewTargets&& targets);
    void showAccountNotes();
    void showOpenings();
    void showSummary();
    void showProgress(qsizetype done, qsizetype total);
    // The account a menu has chosen; none for no menu or "Не импортировать".
    std::optional<Account> accountChosenIn(const LabelledMenu* menu) const;
    std::optional<Account> chosenAccount() const;
    std::optional<Account> groupAccount(qsizetype group) const;
    std::optional<Account> rowAccount(qsizetype row) const;
    QString preferenceKey() const;
    QString accountPreferenceKey(qsizetype group) const;

    Providers& m_providers;
    AppRouter& m_router;
    QString m_path;

    std::shared_ptr<const StatementReading> m_reading;
    StatementChoices m_choices;         // the encoding and header line the file is read with
    std::optional<DayOrder> m_dayOrder; // CSV: chosen, or none to find it from the days
    int m_readGeneration = 0;
    CsvMapping m_mapping;
    ImportRows m_rows;                     // as the file gives them
    ImportRows m_shown;                    // the same rows, with the problems the chosen accounts give them
    ImportGroups m_groups;                 // the file's accounts and currencies
    QHash<qsizetype, qsizetype> m_mirrors; // a transfer's other side in the file -> its first side
    bool m_several = false;                // a menu for each group, not the one account menu
    qsizetype m_singleGroup = -1;          // the group the one menu stands for
    QString m_groupShape;                  // what the account menus were built for
    QString m_appliedKey;                  // the remembered account the one menu was set from
    bool m_accountsRead = false;
    QHash<QString, ImportContext> m_contexts; // account id -> its stored operations
    QHash<qsizetype, QString> m_transferTo;   // row -> the other account of a transfer stored as one
    QHash<qsizetype, QString> m_rowNotes;     // rows offered unticked, and why
    QList<std::pair<QCheckBox*, ImportedOpening>> m_openings;
    qsizetype m_trades = 0; // securities trades of the file, never imported
    QList<Account> m_accounts;
    QList<Category> m_categories;
    QHash<qsizetype, QString> m_categoryChoice; // row -> category chosen in the preview
    int m_generation = 0;                       // of the rows' mapping and the ledger's keys asked for
    int m_stateGeneration = 0; // of the preview's states asked for; an older answer is dropped
    bool m_checking = false;   // the rows are being checked against the ledger
    bool m_writing = false;

    QLabel* m_fileLine;
    QLabel* m_failure;
    QWidget* m_form = nullptr;
    LabelledMenu* m_account = nullptr;
    QWidget* m_groupBox = nullptr;
    FlowLayout* m_groupMenusLayout = nullptr;
    QList<LabelledMenu*> m_groupMenus; // several groups: one per group, null where no account fits
    QLabel* m_accountNote = nullptr;
    QWidget* m_openingBox = nullptr;
    QWidget* m_fieldsEnd = nullptr; // the last of the form's fields, that the preview leaves in sight
    QWidget* m_mappingBox = nullptr;
    QList<std::pair<LabelledMenu*, int CsvMapping::*>> m_columns;
    QPlainTextEdit* m_firstLines = nullptr;
    LabelledMenu* m_encoding = nullptr;
    LabelledMenu* m_dayOrderMenu = nullptr;
    LabelledMenu* m_headerLine = nullptr;
    QLabel* m_dayOrderNote = nullptr;
    LabelledMenu* m_expenseCategory = nullptr;
    LabelledMenu* m_incomeCategory = nullptr;
    QWidget* m_previewBox = nullptr;
    QLabel* m_summary = nullptr;
    QTableView* m_table = nullptr;
    ImportPreviewModel* m_model = nullptr;
    QPushButton* m_run = nullptr;
};

} // namespace vovavev
