#include "features/transactions/import_screen.h"

#include "core/calendar_date.h"
#include "core/money.h"
#include "data/accounts_repository.h"
#include "data/database_provider.h"
#include "data/statement_file.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/menu_box.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/text.h"
#include "shared/widgets/theme.h"
#include "state/when_finished.h"

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vovavev {

namespace {

const QString noColumn = QStringLiteral("-1");
// Three menus to a row in the page's column, each label on one line.
constexpr int menuWidth = 212;

QString formatName(StatementFormat format) {
    switch (format) {
    case StatementFormat::csv:
        return QStringLiteral("CSV");
    case StatementFormat::ofx:
        return QStringLiteral("OFX");
    case StatementFormat::qif:
        return QStringLiteral("QIF");
    }
    return {};
}

// A menu's list as wide as its longest entry, so column names longer than the menu read in full.
void widenPopup(QComboBox* menu) {
    const QFontMetrics metrics(menu->view()->font());
    int widest = 0;
    for (int i = 0; i < menu->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(menu->itemText(i)));
    menu->view()->setMinimumWidth(std::min(widest + 48, 640));
}

// The preview's rows, states and categories for one set of choices: worked out away from the window's
// thread, as a large file over a large ledger takes a while.
struct PreviewInputs {
    QList<ImportRow> rows;
    ImportContext context;
    QList<Category> categories;
    QHash<qsizetype, QString> choice; // row -> category chosen in the preview
    QString expenseFallback;
    QString incomeFallback;
    std::optional<QString> currencyCode; // the chosen account's
};

} // namespace

struct ImportPreviewStates {
    QList<ImportRow> shown; // the rows as the chosen account takes them
    QList<ImportRowState> states;
    QStringList categories;
    QStringList categoryIds;
};

namespace {

ImportPreviewStates previewStates(const PreviewInputs& in) {
    ImportPreviewStates out;
    out.shown = in.rows;
    // A row in another currency than the account's cannot go there as it is. The rows are copied only
    // when one is.
    if (in.currencyCode) {
        const auto foreign = [&](const ImportRow& row) {
            return !row.currencyCode.isEmpty() && row.problem.isEmpty() &&
                   row.currencyCode != *in.currencyCode;
        };
        if (std::any_of(in.rows.cbegin(), in.rows.cend(), foreign))
            for (ImportRow& row : out.shown)
                if (foreign(row))
                    row.problem =
                        QStringLiteral("валюта %1, а счёт в %2").arg(row.currencyCode, *in.currencyCode);
    }
    out.states = importRowStates(out.shown, in.context.keys);

    QHash<QString, QString> names;
    QHash<QString, QString> kindOfLive; // id -> kind, of the categories not archived
    QHash<QString, QString> byName;     // kind + folded name -> id, the first in the list
    for (const Category& category : in.categories) {
        names.insert(category.id, category.name);
        if (category.archived)
            continue;
        kindOfLive.insert(category.id, category.kind);
        const QString key = category.kind + u'\n' + category.name.toCaseFolded();
        if (!byName.contains(key))
            byName.insert(key, category.id);
    }
    const auto fits = [&](const QString& id, const QString& kind) {
        const auto it = kindOfLive.constFind(id);
        return it != kindOfLive.constEnd() && *it == kind;
    };
    const auto categoryOf = [&](qsizetype index, const ImportRow& row) -> QString {
        // The one chosen in the preview while it still fits the row; then the file's own category, the
        // last one used with the description, the default of the kind.
        if (const auto it = in.choice.constFind(index); it != in.choice.constEnd() && fits(*it, row.type))
            return *it;
        if (!row.categoryName.isEmpty())
            if (const auto it = byName.constFind(row.type + u'\n' + row.categoryName.toCaseFolded());
                it != byName.constEnd())
                return *it;
        if (const auto it =
                in.context.lastCategory.constFind(descriptionCategoryKey(row.type, row.description));
            it != in.context.lastCategory.constEnd() && fits(*it, row.type))
            return *it;
        return row.type == QLatin1String("income") ? in.incomeFallback : in.expenseFallback;
    };
    out.categories.reserve(out.shown.size());
    out.categoryIds.reserve(out.shown.size());
    for (qsizetype i = 0; i < out.shown.size(); ++i) {
        const ImportRow& row = out.shown[i];
        const QString id = row.problem.isEmpty() ? categoryOf(i, row) : QString();
        out.categories.append(id.isEmpty() ? QString() : names.value(id));
        out.categoryIds.append(id);
    }
    return out;
}

} // namespace

// The rows as they will be stored; a tick chooses a row (fresh rows start ticked, duplicates not).
class ImportPreviewModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    enum Column { tick, day, kind, amount, description, category, note, columns };

    // Called with the row and the category id chosen for it in the preview.
    std::function<void(int, const QString&)> categoryChosen;

    void show(const QList<ImportRow>* rows, QList<ImportRowState> states, QStringList categories,
              QStringList categoryIds, const QString& currencyCode) {
        beginResetModel();
        m_rows = rows;
        m_states = std::move(states);
        m_categories = std::move(categories);
        m_categoryIds = std::move(categoryIds);
        m_currency = currencyCode;
        m_chosen.fill(false, m_states.size());
        for (qsizetype i = 0; i < m_states.size(); ++i)
            m_chosen[i] = m_states[i] == ImportRowState::fresh;
        endResetModel();
    }

    const QList<ImportRowState>& states() const { return m_states; }
    const QList<bool>& ticks() const { return m_chosen; }
    const QStringList& categoryIds() const { return m_categoryIds; }

    void setCategory(int row, const QString& name, const QString& id) {
        if (row < 0 || row >= m_categories.size())
            return;
        m_categories[row] = name;
        m_categoryIds[row] = id;
        emit dataChanged(index(row, category), index(row, category));
    }
    bool chosen(qsizetype row) const { return m_chosen.value(row); }
    qsizetype chosenCount() const { return m_chosen.count(true); }

    void toggle(int row) {
        if (row < 0 || row >= m_states.size() || m_states[row] == ImportRowState::unreadable)
            return;
        m_chosen[row] = !m_chosen[row];
        emit dataChanged(index(row, 0), index(row, columns - 1));
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_states.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(columns);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const QStringList titles = {QString(),
                                           QStringLiteral("Дата"),
                                           QStringLiteral("Тип"),
                                           QStringLiteral("Сумма"),
                                           QStringLiteral("Описание"),
                                           QStringLiteral("Категория"),
                                           QStringLiteral("Примечание")};
        return titles.value(section);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == tick && m_states.value(index.row()) != ImportRowState::unreadable)
            flags |= Qt::ItemIsUserCheckable;
        if (index.column() == category && m_states.value(index.row()) != ImportRowState::unreadable)
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role == Qt::EditRole && index.column() == category &&
            m_states.value(index.row()) != ImportRowState::unreadable && categoryChosen) {
            categoryChosen(index.row(), value.toString());
            return true;
        }
        if (role != Qt::CheckStateRole || index.column() != tick ||
            m_states.value(index.row()) == ImportRowState::unreadable)
            return false;
        m_chosen[index.row()] = value.toInt() == Qt::Checked;
        emit dataChanged(index, this->index(index.row(), columns - 1));
        return true;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !m_rows || index.row() >= m_states.size())
            return {};
        const ImportRow& row = (*m_rows)[index.row()];
        const ImportRowState state = m_states[index.row()];
        if (role == Qt::CheckStateRole && index.column() == tick && state != ImportRowState::unreadable)
            return m_chosen[index.row()] ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::TextAlignmentRole && index.column() == amount)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::EditRole && index.column() == category)
            return m_categoryIds.value(index.row());
        if (role == Qt::ForegroundRole && (state == ImportRowState::unreadable || !m_chosen[index.row()]))
            return QColor(128, 128, 128);
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        switch (index.column()) {
        case day:
            return row.happenedOn.isEmpty() ? QString() : formatCalendarDate(row.happenedOn);
        case kind:
            if (row.type.isEmpty())
                return QString();
            return row.type == QLatin1String("income") ? QStringLiteral("Доход") : QStringLiteral("Расход");
        case amount:
            return row.type.isEmpty() ? QString() : formatAccountMoney(row.amountMinor, m_currency);
        case description:
            return row.description;
        case category:
            return state == ImportRowState::unreadable ? QString() : m_categories.value(index.row());
        case note:
            if (state == ImportRowState::unreadable)
                return QStringLiteral("Строка %1: %2").arg(row.line).arg(row.problem);
            if (state == ImportRowState::duplicate)
                return QStringLiteral("Уже есть в списке");
            return QString();
        default:
            return {};
        }
    }

private:
    const QList<ImportRow>* m_rows = nullptr;
    QList<ImportRowState> m_states;
    QStringList m_categories;
    QStringList m_categoryIds;
    QList<bool> m_chosen;
    QString m_currency;
};

// A row's category chosen in the preview from the categories of its kind (F2, a double click).
class ImportCategoryDelegate final : public QStyledItemDelegate {
public:
    using Entries = std::function<QList<std::pair<QString, QString>>(int row)>;

    ImportCategoryDelegate(Entries entries, QObject* parent)
        : QStyledItemDelegate(parent), m_entries(std::move(entries)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* menu = new QComboBox(parent);
        menu->setObjectName(QStringLiteral("import-row-category"));
        menu->setAccessibleName(QStringLiteral("Категория строки"));
        for (const auto& [name, id] : m_entries(index.row()))
            menu->addItem(name, id);
        widenPopup(menu);
        return menu;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* menu = static_cast<QComboBox*>(editor);
        menu->setCurrentIndex(std::max(0, menu->findData(index.data(Qt::EditRole).toString())));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const auto* menu = static_cast<QComboBox*>(editor);
        if (menu->currentIndex() >= 0)
            model->setData(index, menu->currentData(), Qt::EditRole);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        editor->setGeometry(option.rect.adjusted(0, 0, std::max(0, 160 - option.rect.width()), 0));
    }

private:
    Entries m_entries;
};

ImportScreen::ImportScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Импорт")), m_providers(args.providers), m_router(args.router),
      m_path(args.route.query.queryItemValue(QStringLiteral("file"), QUrl::FullyDecoded)),
      m_fileLine(makeText(QFileInfo(m_path).fileName(), TextStyle::titleMedium)), m_failure(makeErrorText()) {
    setObjectName(QStringLiteral("import-screen"));
    m_fileLine->setObjectName(QStringLiteral("import-file"));
    m_fileLine->setWordWrap(true);
    m_failure->setObjectName(QStringLiteral("import-failure"));
    m_failure->setWordWrap(true);
    m_failure->hide();
    body()->addWidget(m_fileLine);
    body()->addSpacing(8);
    body()->addWidget(m_failure);

    m_run = makeButton(QStringLiteral("Импортировать"), ButtonStyle::filled);
    m_run->setObjectName(QStringLiteral("import-run"));
    m_run->setToolTip(QStringLiteral("Добавить отмеченные строки (Ctrl+Enter)"));
    m_run->setEnabled(false);
    connect(m_run, &QPushButton::clicked, this, &ImportScreen::runImport);
    addAction(m_run);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &ImportScreen::runImport);
    }
    readFile();
}

void ImportScreen::readFile() {
    m_fileLine->setText(QStringLiteral("%1: читаем файл…").arg(QFileInfo(m_path).fileName()));
    // Reading and parsing a large file takes a while: away from the window's thread.
    const QString path = m_path;
    const int generation = ++m_readGeneration;
    whenFinished(
        QtConcurrent::run([path, choices = m_choices] {
            return std::make_shared<const StatementReading>(readStatement(readStatementFile(path), choices));
        }),
        this,
        [this, generation](const std::shared_ptr<const StatementReading>& reading) {
            if (generation == m_readGeneration)
                fileRead(reading);
        },
        [this, generation](const std::exception_ptr& error) {
            if (generation != m_readGeneration)
                return;
            // Read again with a choice the file does not take: nothing of the last reading stays to import.
            if (m_form) {
                m_reading.reset();
                m_rows.clear();
                m_categoryChoice.clear();
                restate();
            }
            try {
                std::rethrow_exception(error);
            } catch (const StatementException& e) {
                fail(e.cause());
            } catch (const std::exception& e) {
                fail(QString::fromUtf8(e.what()));
            }
        });
}

void ImportScreen::fail(const QString& cause) {
    const QString text = statementFailureText(m_path, cause);
    m_fileLine->setText(QFileInfo(m_path).fileName());
    m_failure->setText(text);
    m_failure->show();
    showSnackBar(this, text);
}

void ImportScreen::fileRead(std::shared_ptr<const StatementReading> reading) {
    const QStringList oldHeader = m_reading ? m_reading->table.header : QStringList();
    m_reading = std::move(reading);
    const qsizetype count =
        m_reading->format == StatementFormat::csv ? m_reading->table.rowCount() : m_reading->rows.size();
    m_fileLine->setText(QStringLiteral("%1 · %2 · строк: %3")
                            .arg(QFileInfo(m_path).fileName(), formatName(m_reading->format))
                            .arg(count));
    if (m_form) {
        // Read again with another choice: the form stays (and the keyboard where it was); the columns
        // chosen stay while the header is the same.
        if (m_reading->format == StatementFormat::csv && m_reading->table.header != oldHeader) {
            m_mapping = guessCsvMapping(m_reading->table.header);
            const QString remembered = m_providers.preferences()->value(preferenceKey()).toString();
            if (const auto mapping = csvMappingFromText(remembered, m_reading->table.header.size()))
                m_mapping = *mapping;
        }
        fileReadAgain();
        return;
    }
    if (m_reading->format == StatementFormat::csv) {
        m_mapping = guessCsvMapping(m_reading->table.header);
        const QString remembered = m_providers.preferences()->value(preferenceKey()).toString();
        if (const auto mapping = csvMappingFromText(remembered, m_reading->table.header.size()))
            m_mapping = *mapping;
    }
    buildForm();
    whenFinished(
        m_providers.onDatabase(m_providers.accountsRepositoryProvider,
                               [](AccountsRepository& accounts) { return accounts.liveAccounts(); }),
        this,
        [this](const QList<Account>& accounts) {
            for (const Account& account : accounts)
                if (!account.archived && account.type != account_type::deposit)
                    m_accounts.append(account);
            fillMenus();
            remap();
        },
        [this](const std::exception_ptr&) { fail(QStringLiteral("список счетов не прочитан")); });
    connect(&m_providers.categoryListProvider, &ProviderBase::changed, this, &ImportScreen::fillMenus);
}

QString ImportScreen::preferenceKey() const {
    return QStringLiteral("import_mapping/") + csvHeaderKey(m_reading->table.header);
}

// A CSV by its header, other files by their format: a statement of the same kind goes where the last
// one went, so importing at once does not bring a card's statement into the first account.
QString ImportScreen::accountPreferenceKey() const {
    return QStringLiteral("import_account/") + (m_reading->format == StatementFormat::csv
                                                    ? csvHeaderKey(m_reading->table.header)
                                                    : formatName(m_reading->format));
}

void ImportScreen::buildForm() {
    m_form = new QWidget;
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* menus = new FlowLayout(nullptr, 12);
    m_account = new LabelledMenu(QStringLiteral("Счёт"), QStringLiteral("import-account"));
    m_account->menu()->setAccessibleName(QStringLiteral("Счёт"));
    connect(m_account->menu(), &QComboBox::currentIndexChanged, this, &ImportScreen::accountChosen);
    menus->addWidget(m_account);
    m_expenseCategory =
        new LabelledMenu(QStringLiteral("Категория расходов"), QStringLiteral("import-expense-category"));
    m_incomeCategory =
        new LabelledMenu(QStringLiteral("Категория доходов"), QStringLiteral("import-income-category"));
    for (LabelledMenu* menu : {m_account, m_expenseCategory, m_incomeCategory}) {
        menu->setFixedWidth(menuWidth);
        menu->label()->setWordWrap(false);
    }
    for (LabelledMenu* menu : {m_expenseCategory, m_incomeCategory}) {
        menu->menu()->setAccessibleName(menu->label()->text());
        menu->menu()->setToolTip(QStringLiteral("Для строк, описание которых раньше не встречалось"));
        connect(menu->menu(), &QComboBox::currentIndexChanged, this, &ImportScreen::restate);
        menus->addWidget(menu);
    }
    column->addLayout(menus);

    if (m_reading->format == StatementFormat::csv) {
        m_mappingBox = new QWidget;
        auto* mapping = new FlowLayout(m_mappingBox, 12);
        mapping->setContentsMargins(0, 0, 0, 0);
        const std::pair<const char*, std::pair<const char*, int CsvMapping::*>> columns[] = {
            {"Дата", {"import-column-day", &CsvMapping::day}},
            {"Сумма", {"import-column-amount", &CsvMapping::amount}},
            {"Расход", {"import-column-debit", &CsvMapping::debit}},
            {"Доход", {"import-column-credit", &CsvMapping::credit}},
            {"Описание", {"import-column-description", &CsvMapping::description}},
            {"Категория", {"import-column-category", &CsvMapping::category}},
        };
        for (const auto& [label, key] : columns) {
            auto* menu = new LabelledMenu(QString::fromUtf8(label), QString::fromLatin1(key.first));
            menu->menu()->setAccessibleName(QStringLiteral("Колонка «%1»").arg(QString::fromUtf8(label)));
            menu->setFixedWidth(menuWidth);
            connect(menu->menu(), &QComboBox::currentIndexChanged, this, [this, menu] {
                menu->menu()->setToolTip(menu->menu()->currentText());
                mappingEdited();
            });
            mapping->addWidget(menu);
            m_columns.append({menu, key.second});
        }
        fillColumnMenus();
        column->addWidget(makeText(QStringLiteral("Колонки файла"), TextStyle::titleSmall));
        // The file as it is, to tell which column is what.
        auto* lines = new QPlainTextEdit;
        lines->setObjectName(QStringLiteral("import-first-lines"));
        lines->setAccessibleName(QStringLiteral("Первые строки файла"));
        lines->setReadOnly(true);
        lines->setFocusPolicy(Qt::NoFocus);
        lines->setLineWrapMode(QPlainTextEdit::NoWrap);
        lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        lines->setPlainText(m_reading->firstLines.join(u'\n'));
        // Every line shown, with room for the theme's padding and the sideways scroll bar.
        lines->ensurePolished(); // the style sheet's font
        const QFontMetrics metrics(lines->font());
        const int shown = int(std::max<qsizetype>(m_reading->firstLines.size(), 1));
        lines->setFixedHeight(metrics.lineSpacing() * shown + 2 * int(lines->document()->documentMargin()) +
                              2 * lines->frameWidth() + 48);
        m_firstLines = lines;
        column->addWidget(lines);
        column->addWidget(buildChoices());
        column->addWidget(m_mappingBox);
    } else {
        column->addWidget(buildChoices());
    }

    // The preview has the window's whole width under the form's column (and does not scroll with it).
    m_previewBox = new QWidget;
    auto* preview = new QVBoxLayout(m_previewBox);
    preview->setContentsMargins(24, 8, 24, 16);
    preview->setSpacing(8);
    m_summary = makeText(QString(), TextStyle::bodyMedium);
    m_summary->setObjectName(QStringLiteral("import-summary"));
    m_summary->setWordWrap(true);
    preview->addWidget(m_summary);

    m_model = new ImportPreviewModel(this);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("import-preview"));
    m_table->setAccessibleName(QStringLiteral("Строки файла"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->setToolTip(QStringLiteral("Пробел отмечает строку, F2 меняет её категорию"));
    m_table->setItemDelegateForColumn(ImportPreviewModel::category,
                                      new ImportCategoryDelegate(
                                          [this](int row) {
                                              QList<std::pair<QString, QString>> entries;
                                              const QString kind = m_shown.value(row).type;
                                              for (const Category& category : m_categories)
                                                  if (!category.archived && category.kind == kind)
                                                      entries.append({category.name, category.id});
                                              return entries;
                                          },
                                          m_table));
    // Only that row changes: the ticks stay as the user left them.
    m_model->categoryChosen = [this](int row, const QString& id) {
        m_categoryChoice.insert(row, id);
        for (const Category& category : m_categories)
            if (category.id == id)
                m_model->setCategory(row, category.name, id);
    };
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(28);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // A reason wider than the last column is read by scrolling sideways, or in its tooltip.
    m_table->setColumnWidth(ImportPreviewModel::tick, 30);
    m_table->setColumnWidth(ImportPreviewModel::day, 104);
    m_table->setColumnWidth(ImportPreviewModel::kind, 70);
    m_table->setColumnWidth(ImportPreviewModel::amount, 124);
    m_table->setColumnWidth(ImportPreviewModel::description, 200);
    m_table->setColumnWidth(ImportPreviewModel::category, 120);
    // At least as wide as the reasons of the rows shown (see restate), and the room left over.
    m_table->setColumnWidth(ImportPreviewModel::note, 420);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setMinimumHeight(160);
    m_table->setWordWrap(false);
    m_table->setTabKeyNavigation(false);
    // Space ticks or unticks the current row, so the preview is worked from the keyboard alone.
    auto* tick = new QShortcut(QKeySequence(Qt::Key_Space), m_table);
    tick->setContext(Qt::WidgetShortcut);
    connect(tick, &QShortcut::activated, this, [this] {
        m_model->toggle(m_table->currentIndex().row());
        showSummary();
    });
    // F2 anywhere on a row changes its category.
    auto* edit = new QShortcut(QKeySequence(Qt::Key_F2), m_table);
    edit->setContext(Qt::WidgetShortcut);
    connect(edit, &QShortcut::activated, this, [this] {
        if (const int row = m_table->currentIndex().row(); row >= 0)
            m_table->edit(m_model->index(row, ImportPreviewModel::category));
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ImportScreen::showSummary);
    preview->addWidget(m_table, 1);

    body()->addWidget(m_form, 1);
    footer()->addWidget(m_previewBox);
    fitPreview();
    setFirstFocus(m_account->menu());
    orderTabStops();
    // The form appears after the file was read, into a page already shown: the keyboard goes to the
    // account once the form is on screen, unless the user already went somewhere on the page.
    QTimer::singleShot(0, m_account->menu(), [this] {
        QWidget* focus = QApplication::focusWidget();
        if (isVisible() && (!focus || !(m_form->isAncestorOf(focus) || m_previewBox->isAncestorOf(focus))))
            m_account->menu()->setFocus(Qt::OtherFocusReason);
    });
}

// What the file cannot decide, beside its lines: the encoding, and for CSV the day order and the header.
QWidget* ImportScreen::buildChoices() {
    auto* box = new QWidget;
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto* menus = new FlowLayout(nullptr, 12);
    rows->addLayout(menus);

    m_encoding = new LabelledMenu(QStringLiteral("Кодировка"), QStringLiteral("import-encoding"));
    fillMenu(m_encoding->menu(),
             {{QStringLiteral("Определить"), QString::number(int(StatementEncoding::detect))},
              {QStringLiteral("UTF-8"), QString::number(int(StatementEncoding::utf8))},
              {QStringLiteral("Windows-1251"), QString::number(int(StatementEncoding::cp1251))},
              {QStringLiteral("Windows-1252"), QString::number(int(StatementEncoding::cp1252))}},
             QString::number(int(m_choices.encoding)));
    connect(m_encoding->menu(), &QComboBox::currentIndexChanged, this, [this] {
        m_choices.encoding = StatementEncoding(m_encoding->menu()->currentData().toString().toInt());
        readFile();
    });
    QList<LabelledMenu*> all{m_encoding};

    if (m_reading->format == StatementFormat::csv) {
        m_dayOrderMenu =
            new LabelledMenu(QStringLiteral("Порядок в датах"), QStringLiteral("import-day-order"));
        fillMenu(m_dayOrderMenu->menu(),
                 {{QStringLiteral("Определить"), QString()},
                  {QStringLiteral("день.месяц.год"), QString::number(int(DayOrder::dayFirst))},
                  {QStringLiteral("месяц/день/год"), QString::number(int(DayOrder::monthFirst))},
                  {QStringLiteral("год-месяц-день"), QString::number(int(DayOrder::yearFirst))}},
                 QString());
        connect(m_dayOrderMenu->menu(), &QComboBox::currentIndexChanged, this, [this] {
            const QString order = m_dayOrderMenu->menu()->currentData().toString();
            m_dayOrder = order.isEmpty() ? std::nullopt : std::optional(DayOrder(order.toInt()));
            remap();
        });
        m_headerLine = new LabelledMenu(QStringLiteral("Строка с названиями колонок"),
                                        QStringLiteral("import-header-line"));
        connect(m_headerLine->menu(), &QComboBox::currentIndexChanged, this, [this] {
            m_choices.headerLine = m_headerLine->menu()->currentData().toString().toInt();
            readFile();
        });
        all << m_dayOrderMenu << m_headerLine;
    }
    for (LabelledMenu* menu : all) {
        menu->setFixedWidth(menuWidth);
        menu->label()->setWordWrap(false);
        menu->menu()->setAccessibleName(menu->label()->text());
        menus->addWidget(menu);
    }
    if (m_headerLine) {
        // Its label and the line's start read in full: two menus wide, in a row of its own.
        m_headerLine->setFixedWidth(2 * menuWidth + 12);
        m_dayOrderNote =
            makeText(QStringLiteral("Даты можно прочитать двояко: выберите порядок"), TextStyle::bodyMedium);
        m_dayOrderNote->setObjectName(QStringLiteral("import-day-order-note"));
        m_dayOrderNote->setWordWrap(true);
        m_dayOrderNote->hide();
        rows->addWidget(m_dayOrderNote);
    }
    fillColumnMenus();
    return box;
}

// The menus that follow the header: the column names and the line the header is on.
void ImportScreen::fillColumnMenus() {
    if (!m_reading || m_reading->format != StatementFormat::csv)
        return;
    QList<std::pair<QString, QString>> entries{{QStringLiteral("—"), noColumn}};
    for (qsizetype i = 0; i < m_reading->table.header.size(); ++i) {
        const QString name = m_reading->table.header[i];
        entries.append({name.isEmpty() ? QStringLiteral("Колонка %1").arg(i + 1) : name, QString::number(i)});
    }
    for (const auto& [menu, field] : m_columns) {
        fillMenu(menu->menu(), entries, QString::number(m_mapping.*field));
        widenPopup(menu->menu());
        // The menu may be narrower than the name chosen in it.
        menu->menu()->setToolTip(menu->menu()->currentText());
    }
    if (m_headerLine) {
        QList<std::pair<QString, QString>> lines;
        for (qsizetype i = 0; i < m_reading->leadLines.size(); ++i)
            lines.append(
                {QStringLiteral("%1: %2").arg(i + 1).arg(m_reading->leadLines[i]), QString::number(i + 1)});
        const QString current = QString::number(m_reading->table.headerLine);
        if (m_reading->table.headerLine > m_reading->leadLines.size())
            lines.append({current, current});
        fillMenu(m_headerLine->menu(), lines, current);
        widenPopup(m_headerLine->menu());
        m_headerLine->menu()->setToolTip(m_headerLine->menu()->currentText());
    }
}

void ImportScreen::fileReadAgain() {
    m_failure->hide();
    if (m_firstLines)
        m_firstLines->setPlainText(m_reading->firstLines.join(u'\n'));
    fillColumnMenus();
    remap();
}

void ImportScreen::fillMenus() {
    if (!m_form)
        return;
    QList<std::pair<QString, QString>> accounts;
    for (const Account& account : m_accounts)
        accounts.append({QStringLiteral("%1 · %2").arg(account.name, account.currencyCode), account.id});
    QString currentAccount = m_account->menu()->currentData().toString();
    if (currentAccount.isEmpty()) {
        const QString remembered = m_providers.preferences()->value(accountPreferenceKey()).toString();
        for (const Account& account : m_accounts)
            if (account.id == remembered)
                currentAccount = remembered;
        if (currentAccount.isEmpty() && !m_accounts.isEmpty())
            currentAccount = m_accounts.front().id;
    }
    fillMenu(m_account->menu(), accounts, currentAccount);
    widenPopup(m_account->menu());

    const auto& read = m_providers.categoryListProvider.read();
    if (!read.hasData())
        return;
    m_categories = *read.data;
    for (const auto& [menu, kind] : {std::pair{m_expenseCategory, QStringLiteral("expense")},
                                     std::pair{m_incomeCategory, QStringLiteral("income")}}) {
        QList<std::pair<QString, QString>> entries;
        for (const Category& category : m_categories)
            if (!category.archived && category.kind == kind)
                entries.append({category.name, category.id});
        const QString current = menu->menu()->currentData().toString();
        fillMenu(menu->menu(), entries,
                 current.isEmpty() && !entries.isEmpty() ? entries.front().second : current);
        widenPopup(menu->menu());
    }
    restate();
}

void ImportScreen::mappingEdited() {
    for (const auto& [menu, field] : m_columns)
        m_mapping.*field = menu->menu()->currentData().toString().toInt();
    remap();
}

void ImportScreen::remap() {
    if (!m_reading)
        return;
    if (m_reading->format != StatementFormat::csv) {
        m_rows = m_reading->rows;
        m_categoryChoice.clear();
        accountChosen();
        return;
    }
    const int generation = ++m_generation;
    checking();
    const CsvMapping mapping = m_mapping;
    using Mapped = std::pair<QList<ImportRow>, bool>;
    whenFinished(
        QtConcurrent::run([reading = m_reading, mapping, order = m_dayOrder] {
            return Mapped(mapCsvRows(reading->table, mapping, order),
                          !order && csvDayOrderUnclear(reading->table, mapping));
        }),
        this,
        [this, generation](const Mapped& mapped) {
            if (generation != m_generation)
                return;
            m_failure->hide();
            if (m_dayOrderNote)
                m_dayOrderNote->setVisible(mapped.second);
            m_rows = mapped.first;
            m_categoryChoice.clear();
            accountChosen();
        },
        [this, generation](const std::exception_ptr& error) {
            if (generation != m_generation)
                return;
            try {
                std::rethrow_exception(error);
            } catch (const StatementException& e) {
                m_failure->setText(QStringLiteral("Выберите колонки: ") + e.cause());
            } catch (...) {
                m_failure->setText(QStringLiteral("Колонки не подходят к файлу"));
            }
            m_failure->show();
            m_checking = false;
            ++m_stateGeneration;
            m_rows.clear();
            m_categoryChoice.clear();
            m_shown.clear();
            m_model->show(&m_shown, {}, {}, {}, {});
            showSummary();
        });
}

std::optional<Account> ImportScreen::chosenAccount() const {
    const QString id = m_account ? m_account->menu()->currentData().toString() : QString();
    for (const Account& account : m_accounts)
        if (account.id == id)
            return account;
    return std::nullopt;
}

void ImportScreen::accountChosen() {
    const auto account = chosenAccount();
    if (!account) {
        restate();
        return;
    }
    const int generation = ++m_generation;
    checking();
    whenFinished(
        m_providers.onDatabase(
            m_providers.transactionsRepositoryProvider,
            [id = account->id](TransactionsRepository& operations) { return operations.importContext(id); }),
        this,
        [this, generation](const ImportContext& context) {
            if (generation != m_generation)
                return;
            m_context = context;
            restate();
        },
        [this, generation](const std::exception_ptr&) {
            if (generation != m_generation)
                return;
            m_checking = false;
            fail(QStringLiteral("список операций не прочитан"));
            showSummary();
        });
}

void ImportScreen::restate() {
    if (!m_model)
        return;
    const auto account = chosenAccount();
    PreviewInputs inputs{m_rows, m_context, m_categories, m_categoryChoice, {}, {}, std::nullopt};
    if (account)
        inputs.currencyCode = account->currencyCode;
    if (m_expenseCategory)
        inputs.expenseFallback = m_expenseCategory->menu()->currentData().toString();
    if (m_incomeCategory)
        inputs.incomeFallback = m_incomeCategory->menu()->currentData().toString();
    const int generation = ++m_stateGeneration;
    checking();
    whenFinished(
        QtConcurrent::run([inputs = std::move(inputs)] {
            return std::make_shared<ImportPreviewStates>(previewStates(inputs));
        }),
        this,
        [this, generation, currency = account ? account->currencyCode : QString()](
            const std::shared_ptr<ImportPreviewStates>& preview) {
            // An answer for choices changed since is dropped: the newer one is on its way.
            if (generation == m_stateGeneration)
                showPreview(std::move(*preview), currency);
        },
        [this, generation](const std::exception_ptr&) {
            if (generation != m_stateGeneration)
                return;
            m_checking = false;
            fail(QStringLiteral("строки не проверены"));
            showSummary();
        });
}

void ImportScreen::checking() {
    m_checking = true;
    showSummary();
}

void ImportScreen::showPreview(ImportPreviewStates&& preview, const QString& currencyCode) {
    m_checking = false;
    m_shown = std::move(preview.shown);
    m_model->show(&m_shown, std::move(preview.states), std::move(preview.categories),
                  std::move(preview.categoryIds), currencyCode);
    // The reason column takes the widest reason of the first refused rows, so one reads in full when
    // scrolled to; measuring every row of a large file would hold the window up.
    const QFontMetrics metrics(m_table->font());
    int widest = 420;
    int measured = 0;
    for (int i = 0; i < m_model->rowCount() && measured < 500; ++i)
        if (m_model->states()[i] != ImportRowState::fresh) {
            ++measured;
            widest = std::max(widest, metrics.horizontalAdvance(
                                          m_model->index(i, ImportPreviewModel::note).data().toString()) +
                                          24);
        }
    m_table->setColumnWidth(ImportPreviewModel::note, std::min(widest, 1600));
    showSummary();
}

void ImportScreen::resizeEvent(QResizeEvent* event) {
    ScreenPage::resizeEvent(event);
    fitPreview();
}

void ImportScreen::fitPreview() {
    // Half the page under the title bar for the preview, the form's column scrolling in the rest.
    if (m_previewBox)
        m_previewBox->setFixedHeight(std::max(220, (height() - metrics::titleBarHeight) / 2));
}

void ImportScreen::showSummary() {
    if (!m_summary || m_writing)
        return;
    if (m_checking) {
        m_summary->setText(QStringLiteral("Проверяю строки…"));
        m_run->setEnabled(false);
        return;
    }
    qsizetype duplicates = 0, unreadable = 0;
    for (ImportRowState state : m_model->states()) {
        duplicates += state == ImportRowState::duplicate;
        unreadable += state == ImportRowState::unreadable;
    }
    const qsizetype chosen = m_model->chosenCount();
    m_summary->setText(QStringLiteral("Будут добавлены: %1. Уже есть в списке: %2. Не прочитаны: %3.%4")
                           .arg(chosen)
                           .arg(duplicates)
                           .arg(unreadable)
                           .arg(duplicates > 0 ? QStringLiteral(" Пробел отмечает строку.") : QString()));
    m_run->setEnabled(chosen > 0 && chosenAccount().has_value());
}

void ImportScreen::runImport() {
    if (m_writing || !m_model || !m_run->isEnabled())
        return;
    const auto account = chosenAccount();
    if (!account)
        return;
    qsizetype skipped = 0;
    for (qsizetype i = 0; i < m_shown.size(); ++i)
        skipped += !m_model->chosen(i) || !m_shown[i].problem.isEmpty();
    // The rows become operations on the database's worker: for a large file that takes longer than the
    // window may wait.
    const auto operationsOf = [rows = m_shown, ticks = m_model->ticks(), categoryIds = m_model->categoryIds(),
                               accountId = account->id] {
        QList<ImportedOperation> chosen;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const ImportRow& row = rows[i];
            if (!ticks.value(i) || !row.problem.isEmpty())
                continue;
            ImportedOperation& operation = chosen.emplace_back();
            operation.line = row.line;
            operation.fitid = row.fitid;
            operation.values.accountId = accountId;
            operation.values.amountMinor = row.amountMinor;
            const QString categoryId = categoryIds.value(i);
            operation.values.categoryId = categoryId.isEmpty() ? std::nullopt : std::optional(categoryId);
            operation.values.description = row.description;
            operation.values.happenedMinute = row.happenedMinute.value_or(0);
            operation.values.happenedOn = row.happenedOn;
            operation.values.type = row.type;
        }
        return chosen;
    };
    if (m_reading->format == StatementFormat::csv)
        m_providers.preferences()->setValue(preferenceKey(), csvMappingText(m_mapping));
    m_providers.preferences()->setValue(accountPreferenceKey(), account->id);

    m_writing = true;
    m_run->setEnabled(false);
    m_form->setEnabled(false);
    m_table->setEnabled(false);
    showProgress(0, m_shown.size() - skipped);
    const QPointer<ImportScreen> screen(this);
    const QFuture<qsizetype> stored = m_providers.onDatabase(
        m_providers.transactionsRepositoryProvider,
        [operationsOf, screen](TransactionsRepository& operations) {
            return operations.importOperations(operationsOf(), [screen](qsizetype done, qsizetype total) {
                QMetaObject::invokeMethod(
                    screen.data(),
                    [screen, done, total] {
                        if (screen)
                            screen->showProgress(done, total);
                    },
                    Qt::QueuedConnection);
            });
        });
    // The lists read again even when the user left this page before the write ended.
    Providers* providers = &m_providers;
    whenFinished(
        stored, &m_providers.transactionListProvider,
        [providers](qsizetype) { providers->invalidate(WriteGroup::operations); },
        [](const std::exception_ptr&) {});
    whenFinished(
        stored, this,
        [this, skipped](qsizetype added) {
            m_writing = false;
            showSnackBar(this, QStringLiteral("Импорт из «%1»: добавлено %2, пропущено %3")
                                   .arg(QFileInfo(m_path).fileName())
                                   .arg(added)
                                   .arg(skipped));
            m_router.pop();
        },
        [this](const std::exception_ptr& error) {
            m_writing = false;
            m_form->setEnabled(true);
            m_table->setEnabled(true);
            QString cause = QStringLiteral("база данных отказала в записи");
            try {
                std::rethrow_exception(error);
            } catch (const OperationSaveException& e) {
                cause = e.message();
            } catch (const std::exception& e) {
                cause += QStringLiteral(" (%1)").arg(QString::fromUtf8(e.what()));
            }
            fail(cause);
            showSummary();
        });
}

void ImportScreen::showProgress(qsizetype done, qsizetype total) {
    if (!m_writing)
        return;
    const int percent = total > 0 ? int(done * 100 / total) : 0;
    m_summary->setText(QStringLiteral("Добавляем строки: %1 из %2 (%3 %)").arg(done).arg(total).arg(percent));
    m_run->setText(QStringLiteral("Импорт… %1 %").arg(percent));
    if (done == total)
        m_run->setText(QStringLiteral("Импортировать"));
}

} // namespace vovavev
