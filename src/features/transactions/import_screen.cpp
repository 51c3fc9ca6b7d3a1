#include "features/transactions/import_screen.h"

#include "core/calendar_date.h"
#include "core/money.h"
#include "data/accounts_repository.h"
#include "data/database_provider.h"
#include "data/statement_file.h"
#include "data/storage_failure.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/menu_box.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/text.h"
#include "shared/widgets/theme.h"
#include "state/when_finished.h"

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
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
// The choice of a group's menu that sends its rows nowhere.
const QString noAccount = QStringLiteral("-");

// "1 строка", "3 строки", "5 строк".
QString rowsText(qsizetype count) {
    const qsizetype tens = count % 100, ones = count % 10;
    const char* word = tens >= 11 && tens <= 14 ? "строк"
                       : ones == 1              ? "строка"
                       : ones >= 2 && ones <= 4 ? "строки"
                                                : "строк";
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(word));
}

// What a group's menu is called: the file's name of the account, or the currency of its rows.
QString groupLabel(const ImportGroup& group, StatementFormat format) {
    const QString currency =
        group.currencyCode.isEmpty() ? QString() : QStringLiteral(" · ") + group.currencyCode;
    if (group.accountName.isEmpty())
        return group.currencyCode.isEmpty() ? QStringLiteral("Счёт для строк без валюты")
                                            : QStringLiteral("Счёт для строк в ") + group.currencyCode;
    if (format == StatementFormat::qif)
        return QStringLiteral("Счёт «%1»").arg(group.accountName) + currency;
    return QStringLiteral("Счёт %1").arg(group.accountName) + currency;
}
// Three menus to a row in the page's column, each label on one line.
constexpr int menuWidth = 212;
// The column menus and the day order, four to a row: the form's fields and the first rows of the
// preview fit a 1280x800 window together.
constexpr int columnMenuWidth = 156;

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

// Where the rows of a group go, as its menu says: an account, or nowhere and why.
struct PreviewTarget {
    std::optional<Account> account;
    QString refusal; // for rows of a group that goes nowhere; empty: they stay as they are
};

// The preview's rows, states and categories for one set of choices: worked out away from the window's
// thread, as a large file over a large ledger takes a while.
struct PreviewInputs {
    ImportRows rows;
    QList<qint32> rowGroup;       // each row's target; empty: every row goes to the first
    QList<PreviewTarget> targets; // one per group (or the one account menu's)
    QStringList groupNames;       // the file's names of the groups' accounts
    QList<Account> accounts;      // the ledger's, for a transfer's other account
    QHash<qsizetype, qsizetype> mirrors;
    QHash<QString, ImportContext> contexts; // account id -> its stored operations
    QList<Category> categories;
    QHash<qsizetype, QString> choice; // row -> category chosen in the preview
    QString expenseFallback;
    QString incomeFallback;
};

} // namespace

struct ImportPreviewStates {
    ImportRows shown; // the rows as the chosen accounts take them: the file's, with problems set on them
    QList<ImportRowState> states;
    QStringList categories;
    QStringList categoryIds;
    QHash<qsizetype, QString> transferTo; // row -> the other account of a transfer stored as one
    QHash<qsizetype, QString> notes;      // rows offered unticked, and why
};

namespace {

const PreviewTarget& targetOf(const PreviewInputs& in, qsizetype row) {
    static const PreviewTarget nowhere;
    const qint32 group = in.rowGroup.isEmpty() ? 0 : in.rowGroup.value(row, -1);
    return group < 0 || group >= in.targets.size() ? nowhere : in.targets[group];
}

// A transfer of the file is stored as one when its other account is there in the same currency: one of
// the file's accounts (as its menu sends it) or else a ledger account of that name. Its other side in
// the other account's entries is then the same transfer. Without the other account the row is offered
// unticked, as a plain expense or income.
void resolveTransfers(const PreviewInputs& in, ImportPreviewStates& out) {
    const ImportRows& rows = out.shown;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.role(i) != ImportRowRole::transfer || !rows.readable(i))
            continue;
        const QString transferAccount = rows.transferAccount(i).toString();
        const std::optional<Account>& own = targetOf(in, i).account;
        if (!own)
            continue;
        if (const auto mirror = in.mirrors.constFind(i);
            mirror != in.mirrors.constEnd() && out.transferTo.contains(*mirror)) {
            out.shown.setProblem(i,
                                 QStringLiteral("тот же перевод, что в строке %1").arg(rows.line(*mirror)));
            continue;
        }
        std::optional<Account> other;
        bool inFile = false;
        for (qsizetype g = 0; g < in.groupNames.size() && !inFile; ++g)
            if (in.groupNames[g].compare(transferAccount, Qt::CaseInsensitive) == 0) {
                inFile = true;
                other = in.targets.value(g).account;
            }
        if (!inFile)
            for (const Account& account : in.accounts)
                if (!other && account.name.compare(transferAccount, Qt::CaseInsensitive) == 0)
                    other = account;
        if (!other)
            out.notes.insert(i, QStringLiteral("перевод на счёт «%1», которого нет").arg(transferAccount));
        else if (other->id == own->id)
            out.notes.insert(i, QStringLiteral("перевод на тот же счёт «%1»").arg(other->name));
        else if (other->currencyCode != own->currencyCode)
            out.notes.insert(
                i, QStringLiteral("перевод на счёт «%1» в %2").arg(other->name, other->currencyCode));
        else
            out.transferTo.insert(i, other->id);
    }
}

ImportPreviewStates previewStates(const PreviewInputs& in) {
    ImportPreviewStates out;
    // The rows are shared with the page's; the problems set here are kept beside them.
    out.shown = in.rows;
    // A row in another currency than its account's cannot go there as it is; a row of a group that goes
    // nowhere says why.
    for (qsizetype i = 0; i < in.rows.size(); ++i) {
        if (!in.rows.readable(i))
            continue;
        const PreviewTarget& target = targetOf(in, i);
        const QStringView currency = in.rows.currencyCode(i);
        if (!target.account) {
            if (!target.refusal.isEmpty())
                out.shown.setProblem(i, target.refusal);
        } else if (!currency.isEmpty() && currency != target.account->currencyCode) {
            out.shown.setProblem(
                i, QStringLiteral("валюта %1, а счёт в %2").arg(currency, target.account->currencyCode));
        }
    }
    resolveTransfers(in, out);

    // Each account's rows against that account's stored operations.
    if (in.targets.size() <= 1) {
        const std::optional<Account>& account = in.targets.value(0).account;
        out.states =
            importRowStates(out.shown, account ? in.contexts.value(account->id).keys : ImportLedgerKeys{});
    } else {
        out.states.fill(ImportRowState::unreadable, out.shown.size());
        QHash<QString, QList<qsizetype>> byAccount;
        for (qsizetype i = 0; i < out.shown.size(); ++i)
            if (const auto& account = targetOf(in, i).account; account && out.shown.readable(i))
                byAccount[account->id].append(i);
        for (auto it = byAccount.cbegin(); it != byAccount.cend(); ++it) {
            const QList<ImportRowState> states =
                importRowStates(out.shown, *it, in.contexts.value(it.key()).keys);
            for (qsizetype k = 0; k < it->size(); ++k)
                out.states[(*it)[k]] = states[k];
        }
    }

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
    // The category of a description is the ledger's, whichever account holds it.
    static const QHash<QString, QString> noneUsed;
    const QHash<QString, QString>& lastCategory =
        in.contexts.isEmpty() ? noneUsed : in.contexts.cbegin()->lastCategory;
    const ImportRows& rows = out.shown;
    const auto categoryOf = [&](qsizetype index) -> QString {
        // The one chosen in the preview while it still fits the row; then the file's own category, the
        // last one used with the description, the default of the kind.
        const QString& type = rows.type(index);
        if (const auto it = in.choice.constFind(index); it != in.choice.constEnd() && fits(*it, type))
            return *it;
        if (const QStringView name = rows.categoryName(index); !name.isEmpty())
            if (const auto it = byName.constFind(type + u'\n' + name.toString().toCaseFolded());
                it != byName.constEnd())
                return *it;
        if (const auto it =
                lastCategory.constFind(descriptionCategoryKey(type, rows.description(index).toString()));
            it != lastCategory.constEnd() && fits(*it, type))
            return *it;
        return type == QLatin1String("income") ? in.incomeFallback : in.expenseFallback;
    };
    out.categories.reserve(out.shown.size());
    out.categoryIds.reserve(out.shown.size());
    for (qsizetype i = 0; i < out.shown.size(); ++i) {
        // A transfer keeps no category.
        const QString id = rows.readable(i) && !out.transferTo.contains(i) ? categoryOf(i) : QString();
        out.categories.append(id.isEmpty() ? QString() : names.value(id));
        out.categoryIds.append(id);
    }
    return out;
}

} // namespace

// How the rows go: each row's currency (by its group; rowGroup empty or -1: the first one), the rows
// stored as transfers, and the rows offered unticked with the reason.
struct ImportPreviewTargets {
    QList<qint32> rowGroup;
    QStringList groupCurrency;
    QSet<qsizetype> transfers;
    QHash<qsizetype, QString> notes;
};

// The rows as they will be stored; a tick chooses a row (fresh rows start ticked, duplicates not).
class ImportPreviewModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The order here is the order on screen, and the titles in headerData() have to follow it. The
    // last name is the number of columns, so a new column goes before it.
    enum Column { tick, day, kind, amount, description, category, note, columns };

    // Called with the row and the category id chosen for it in the preview.
    std::function<void(int, const QString&)> categoryChosen;

    void show(const ImportRows* rows, QList<ImportRowState> states, QStringList categories,
              QStringList categoryIds, ImportPreviewTargets targets = {}) {
        beginResetModel();
        m_rows = rows;
        m_states = std::move(states);
        m_categories = std::move(categories);
        m_categoryIds = std::move(categoryIds);
        m_targets = std::move(targets);
        m_chosen.fill(false, m_states.size());
        for (qsizetype i = 0; i < m_states.size(); ++i)
            m_chosen[i] = m_states[i] == ImportRowState::fresh && !m_targets.notes.contains(i);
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

    // Flips the tick of a row. The row is -1 when the table has no current index, and an
    // unreadable row can never be ticked; both are ignored. The signal covers the whole row,
    // because its text colour depends on the tick as well.
    void toggle(int row) {
        if (row < 0 || row >= m_states.size() || m_states[row] == ImportRowState::unreadable)
            return;
        m_chosen[row] = !m_chosen[row];
        emit dataChanged(index(row, 0), index(row, columns - 1));
    }

    // A table has no nested rows, so a valid parent gets 0 here and in columnCount().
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
        const ImportRows& rows = *m_rows;
        const qsizetype at = index.row();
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
        case day: {
            const QString happenedOn = rows.happenedOn(at);
            return happenedOn.isEmpty() ? QString() : formatCalendarDate(happenedOn);
        }
        case kind:
            if (rows.type(at).isEmpty())
                return QString();
            if (m_targets.transfers.contains(index.row()))
                return QStringLiteral("Перевод");
            return rows.isExpense(at) ? QStringLiteral("Расход") : QStringLiteral("Доход");
        case amount:
            return rows.type(at).isEmpty()
                       ? QString()
                       : formatAccountMoney(rows.amountMinor(at), currencyOf(index.row()));
        case description:
            return rows.description(at).toString();
        case category:
            return state == ImportRowState::unreadable ? QString() : m_categories.value(index.row());
        case note:
            if (state == ImportRowState::unreadable)
                return QStringLiteral("Строка %1: %2").arg(rows.line(at)).arg(rows.problem(at));
            if (state == ImportRowState::duplicate)
                return QStringLiteral("Уже есть в списке");
            return m_targets.notes.value(index.row());
        default:
            return {};
        }
    }

private:
    QString currencyOf(int row) const {
        const qint32 group = m_targets.rowGroup.value(row, -1);
        return m_targets.groupCurrency.value(std::max(group, 0));
    }

    const ImportRows* m_rows = nullptr;
    QList<ImportRowState> m_states;
    QStringList m_categories;
    QStringList m_categoryIds;
    QList<bool> m_chosen;
    ImportPreviewTargets m_targets;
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

// The path comes from the route's "file" parameter, decoded in full so that spaces and other
// escaped characters are restored. The button starts disabled, and showSummary() enables it once
// there is something to add.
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
    // Return and the keypad's Enter are different keys in Qt, so each gets a shortcut. The context
    // lets them work wherever the focus is inside the page. They call runImport() past the button,
    // which is why that method checks whether the button is enabled.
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
                m_groups = {};
                m_mirrors.clear();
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

// Tells of a failure twice: the label stays on the page, while the snack bar is a passing notice.
// The file line goes back to the bare name, as it may still say that the file is being read.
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
            m_accountsRead = true;
            fillMenus();
            remap();
        },
        [this](const std::exception_ptr&) { fail(QStringLiteral("список счетов не прочитан")); });
    connect(&m_providers.categoryListProvider, &ProviderBase::changed, this, &ImportScreen::fillMenus);
}

// The key depends on the file's header, so files whose headers give the same key share one
// remembered mapping. It needs m_reading to be set.
QString ImportScreen::preferenceKey() const {
    return QStringLiteral("import_mapping/") + csvHeaderKey(m_reading->table.header);
}

// A CSV by its header, other files by their format: a statement of the same kind goes where the last
// one went, so importing at once does not bring a card's statement into the first account.
// Within it, each account and currency of the file has its own: a second import of a statement of two
// accounts sends each where the first did.
QString ImportScreen::accountPreferenceKey(qsizetype group) const {
    QString key = QStringLiteral("import_account/") + (m_reading->format == StatementFormat::csv
                                                           ? csvHeaderKey(m_reading->table.header)
                                                           : formatName(m_reading->format));
    if (group < 0 || group >= m_groups.groups.size())
        return key;
    const ImportGroup& g = m_groups.groups[group];
    if (g.accountName.isEmpty() && g.currencyCode.isEmpty())
        return key;
    // Hashed: the file's names may hold anything, the settings' keys may not.
    const QString named = g.bankId + QChar(0x1F) + g.accountName + QChar(0x1F) + g.currencyCode;
    return key + u'/' +
           QString::fromLatin1(
               QCryptographicHash::hash(named.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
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
    // A file of several accounts or currencies: a menu for each, in place of the one account menu (and
    // above the rest, as it is).
    m_groupBox = new QWidget;
    m_groupMenusLayout = new FlowLayout(m_groupBox, 12);
    m_groupMenusLayout->setContentsMargins(0, 0, 0, 0);
    m_groupBox->hide();
    column->addWidget(m_groupBox);
    column->addLayout(menus);
    m_accountNote = makeText(QString(), TextStyle::bodyMedium);
    m_accountNote->setObjectName(QStringLiteral("import-account-note"));
    m_accountNote->setWordWrap(true);
    m_accountNote->hide();
    column->addWidget(m_accountNote);
    m_openingBox = new QWidget;
    auto* openings = new QVBoxLayout(m_openingBox);
    openings->setContentsMargins(0, 0, 0, 0);
    openings->setSpacing(4);
    m_openingBox->hide();
    column->addWidget(m_openingBox);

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
            menu->setFixedWidth(columnMenuWidth);
            connect(menu->menu(), &QComboBox::currentIndexChanged, this, [this, menu] {
                menu->menu()->setToolTip(menu->menu()->currentText());
                mappingEdited();
            });
            mapping->addWidget(menu);
            m_columns.append({menu, key.second});
        }
        fillColumnMenus();
        // The choices, the columns, then the file as it is under them (to tell which column is what,
        // scrolled to in a small window): the fields first, where the keyboard goes.
        column->addWidget(buildChoices());
        column->addWidget(makeText(QStringLiteral("Колонки файла"), TextStyle::titleSmall));
        mapping->addWidget(m_dayOrderMenu);
        column->addWidget(m_mappingBox);
        column->addWidget(m_dayOrderNote);
        m_fieldsEnd = m_mappingBox;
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
    } else {
        // The encoding beside the account's menus.
        buildChoices(menus);
        m_fieldsEnd = m_openingBox;
    }
    // The form's lines stay together at the top of a tall column.
    column->addStretch(1);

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
                                              const QString kind = row >= 0 && row < m_shown.size()
                                                                       ? m_shown.type(row)
                                                                       : QString();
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
    m_table->setColumnWidth(ImportPreviewModel::kind, 80);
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
        if (isVisible() && (!focus || !(m_form->isAncestorOf(focus) || m_previewBox->isAncestorOf(focus)))) {
            QWidget* first = m_account->menu();
            for (LabelledMenu* menu : std::as_const(m_groupMenus))
                if (menu && m_several && first == m_account->menu())
                    first = menu->menu();
            first->setFocus(Qt::OtherFocusReason);
        }
    });
}

// What the file cannot decide, beside its lines: the encoding, and for CSV the day order and the header.
QWidget* ImportScreen::buildChoices(FlowLayout* beside) {
    QWidget* box = beside ? nullptr : new QWidget;
    FlowLayout* menus = beside;
    if (!menus) {
        menus = new FlowLayout(box, 12);
        menus->setContentsMargins(0, 0, 0, 0);
    }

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
        all << m_headerLine;
    }
    for (LabelledMenu* menu : all) {
        menu->setFixedWidth(menuWidth);
        menu->label()->setWordWrap(false);
        menu->menu()->setAccessibleName(menu->label()->text());
        menus->addWidget(menu);
    }
    if (m_headerLine) {
        // Its label and the line's start read in full: two menus wide, beside the encoding.
        m_headerLine->setFixedWidth(2 * menuWidth + 12);
        // The day order goes with the columns, the day's among them.
        m_dayOrderMenu->setFixedWidth(2 * columnMenuWidth + 12);
        m_dayOrderMenu->label()->setWordWrap(false);
        m_dayOrderMenu->menu()->setAccessibleName(m_dayOrderMenu->label()->text());
        m_dayOrderNote =
            makeText(QStringLiteral("Даты можно прочитать двояко: выберите порядок"), TextStyle::bodyMedium);
        m_dayOrderNote->setObjectName(QStringLiteral("import-day-order-note"));
        m_dayOrderNote->setWordWrap(true);
        m_dayOrderNote->hide();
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
    buildAccountMenus();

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

// Reads all the column menus, not just the one that changed, so m_mapping always agrees with the
// form.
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
        regroup();
        accountChosen();
        return;
    }
    const int generation = ++m_generation;
    checking();
    const CsvMapping mapping = m_mapping;
    using Mapped = std::pair<ImportRows, bool>;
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
            if (m_dayOrderNote) {
                m_dayOrderNote->setVisible(mapped.second);
                fitPreview();
            }
            m_rows = mapped.first;
            m_categoryChoice.clear();
            regroup();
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
            regroup();
            m_shown.clear();
            m_model->show(&m_shown, {}, {}, {});
            showSummary();
        });
}

std::optional<Account> ImportScreen::accountChosenIn(const LabelledMenu* menu) const {
    if (!menu)
        return std::nullopt;
    const QString id = menu->menu()->currentData().toString();
    for (const Account& account : m_accounts)
        if (account.id == id)
            return account;
    return std::nullopt;
}

std::optional<Account> ImportScreen::chosenAccount() const {
    return accountChosenIn(m_account);
}

std::optional<Account> ImportScreen::groupAccount(qsizetype group) const {
    return m_several ? accountChosenIn(m_groupMenus.value(group)) : chosenAccount();
}

std::optional<Account> ImportScreen::rowAccount(qsizetype row) const {
    if (!m_several)
        return chosenAccount();
    const qint32 group = m_groups.rowGroup.value(row, -1);
    return group < 0 ? std::nullopt : groupAccount(group);
}

void ImportScreen::regroup() {
    m_groups = importGroups(m_rows);
    m_mirrors = m_reading && m_reading->format == StatementFormat::qif ? mirroredTransfers(m_rows)
                                                                       : QHash<qsizetype, qsizetype>();
    buildAccountMenus();
}

void ImportScreen::buildAccountMenus() {
    if (!m_form || !m_accountsRead || !m_reading)
        return;
    // The accounts that can take each group: of its currency, or any when the file names none.
    const qsizetype count = m_groups.groups.size();
    QList<QList<std::pair<QString, QString>>> fitting(count);
    qsizetype withAccounts = 0;
    QString shape;
    for (qsizetype g = 0; g < count; ++g) {
        const ImportGroup& group = m_groups.groups[g];
        shape += group.bankId + QChar(0x1F) + group.accountName + QChar(0x1F) + group.currencyCode;
        for (const Account& account : m_accounts)
            if (group.currencyCode.isEmpty() || account.currencyCode == group.currencyCode) {
                fitting[g].append(
                    {QStringLiteral("%1 · %2").arg(account.name, account.currencyCode), account.id});
                shape += QChar(0x1F) + account.id;
            }
        shape += QChar(0x1E);
        withAccounts += !fitting[g].isEmpty();
    }
    const bool several = withAccounts > 1;
    shape += several ? u'+' : u'-';

    // One menu: every account, as for a file of one account (a row of another currency is refused there).
    QList<std::pair<QString, QString>> all;
    for (const Account& account : m_accounts)
        all.append({QStringLiteral("%1 · %2").arg(account.name, account.currencyCode), account.id});
    m_singleGroup = -1;
    for (qsizetype g = 0; g < count && m_singleGroup < 0; ++g)
        if (!fitting[g].isEmpty())
            m_singleGroup = g;
    if (m_singleGroup < 0 && count > 0)
        m_singleGroup = 0;
    QString current = m_account->menu()->currentData().toString();
    const QString key = accountPreferenceKey(m_singleGroup);
    if (key != m_appliedKey) {
        // Where the last file of this account went, once its groups are known.
        m_appliedKey = key;
        // A file of an account not seen before goes where the last file of its kind went.
        QString remembered = m_providers.preferences()->value(key).toString();
        if (remembered.isEmpty())
            remembered = m_providers.preferences()->value(accountPreferenceKey(-1)).toString();
        for (const Account& account : m_accounts)
            if (account.id == remembered)
                current = remembered;
    }
    if (current.isEmpty() && m_singleGroup >= 0 && !fitting[m_singleGroup].isEmpty())
        current = fitting[m_singleGroup].front().second;
    if (current.isEmpty() && !m_accounts.isEmpty())
        current = m_accounts.front().id;
    fillMenu(m_account->menu(), all, current);
    widenPopup(m_account->menu());

    if (shape != m_groupShape) {
        m_groupShape = shape;
        const bool hadFocus = QApplication::focusWidget() == m_account->menu() ||
                              std::any_of(m_groupMenus.cbegin(), m_groupMenus.cend(), [](LabelledMenu* menu) {
                                  return menu && QApplication::focusWidget() == menu->menu();
                              });
        qDeleteAll(m_groupMenus);
        m_groupMenus.clear();
        m_several = several;
        if (several) {
            m_groupMenus.fill(nullptr, count);
            for (qsizetype g = 0; g < count; ++g) {
                if (fitting[g].isEmpty())
                    continue;
                const QString label = groupLabel(m_groups.groups[g], m_reading->format);
                // Numbered as they show, the groups no account can take left out.
                const qsizetype number =
                    std::count_if(m_groupMenus.cbegin(), m_groupMenus.cend(), [](auto* m) { return m; }) + 1;
                auto* menu = new LabelledMenu(label, QStringLiteral("import-account-%1").arg(number));
                // Two to a row, the file's account numbers read in full.
                menu->setFixedWidth((3 * menuWidth + 12) / 2);
                menu->label()->setWordWrap(false);
                menu->menu()->setAccessibleName(label);
                QList<std::pair<QString, QString>> entries = fitting[g];
                entries.append({QStringLiteral("Не импортировать"), noAccount});
                // Not remembered: the account of the file's name for it, or the first of its currency.
                QString chosen = entries.front().second;
                for (const Account& account : m_accounts)
                    if (!m_groups.groups[g].accountName.isEmpty() &&
                        account.name.compare(m_groups.groups[g].accountName, Qt::CaseInsensitive) == 0 &&
                        std::any_of(entries.cbegin(), entries.cend(),
                                    [&](const auto& entry) { return entry.second == account.id; }))
                        chosen = account.id;
                const QString remembered =
                    m_providers.preferences()->value(accountPreferenceKey(g)).toString();
                for (const auto& entry : std::as_const(entries))
                    if (entry.second == remembered)
                        chosen = remembered;
                fillMenu(menu->menu(), entries, chosen);
                widenPopup(menu->menu());
                connect(menu->menu(), &QComboBox::currentIndexChanged, this, &ImportScreen::accountChosen);
                m_groupMenusLayout->addWidget(menu);
                m_groupMenus[g] = menu;
            }
        }
        m_account->setVisible(!several);
        m_groupBox->setVisible(several);
        LabelledMenu* first = nullptr;
        for (LabelledMenu* menu : std::as_const(m_groupMenus))
            if (menu && !first)
                first = menu;
        // The keyboard follows only when it was on the account menu (or nowhere), not from a choice
        // the user is making elsewhere on the page.
        if (hadFocus || !QApplication::focusWidget())
            setFirstFocus(first ? first->menu() : m_account->menu());
    }
    showAccountNotes();
}

// What the file leaves to the accounts: the groups no account can take, and the currency the file does
// not name.
void ImportScreen::showAccountNotes() {
    if (!m_accountNote)
        return;
    QStringList lines;
    QStringList unnamed; // the currencies of the accounts the rows without one go to
    for (qsizetype g = 0; g < m_groups.groups.size(); ++g) {
        const ImportGroup& group = m_groups.groups[g];
        bool fits = group.currencyCode.isEmpty();
        for (const Account& account : m_accounts)
            fits = fits || account.currencyCode == group.currencyCode;
        if (!fits) {
            lines.append(
                group.rows == 1
                    ? QStringLiteral("Нет счёта в %1: эта строка не импортируется").arg(group.currencyCode)
                    : QStringLiteral("Нет счёта в %1: эти %2 не импортируются")
                          .arg(group.currencyCode, rowsText(group.rows)));
            continue;
        }
        if (group.currencyCode.isEmpty())
            if (const auto account = groupAccount(g); account && !unnamed.contains(account->currencyCode))
                unnamed.append(account->currencyCode);
    }
    if (unnamed.size() == 1)
        lines.append(QStringLiteral("В файле не указана валюта: суммы будут записаны в валюте счёта, %1")
                         .arg(unnamed[0]));
    else if (unnamed.size() > 1)
        lines.append(
            QStringLiteral("В файле не указана валюта: суммы будут записаны в валюте выбранного счёта"));
    m_accountNote->setText(lines.join(u'\n'));
    m_accountNote->setVisible(!lines.isEmpty());
    fitPreview();
}

void ImportScreen::accountChosen() {
    showAccountNotes();
    QStringList ids;
    for (qsizetype g = 0; g < std::max<qsizetype>(m_groups.groups.size(), 1); ++g)
        if (const auto account = m_several ? groupAccount(g) : chosenAccount();
            account && !ids.contains(account->id))
            ids.append(account->id);
    if (ids.isEmpty()) {
        restate();
        return;
    }
    const int generation = ++m_generation;
    checking();
    whenFinished(
        m_providers.onDatabase(m_providers.transactionsRepositoryProvider,
                               [ids](TransactionsRepository& operations) {
                                   QHash<QString, ImportContext> contexts;
                                   for (const QString& id : ids)
                                       contexts.insert(id, operations.importContext(id));
                                   return contexts;
                               }),
        this,
        [this, generation](const QHash<QString, ImportContext>& contexts) {
            if (generation != m_generation)
                return;
            m_contexts = contexts;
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
    PreviewInputs inputs;
    inputs.rows = m_rows;
    inputs.mirrors = m_mirrors;
    inputs.accounts = m_accounts;
    inputs.contexts = m_contexts;
    inputs.categories = m_categories;
    inputs.choice = m_categoryChoice;
    ImportPreviewTargets targets;
    if (!m_several) {
        const std::optional<Account> account = chosenAccount();
        inputs.targets.append({account, QString()});
        targets.groupCurrency.append(account ? account->currencyCode : QString());
    } else {
        inputs.rowGroup = m_groups.rowGroup;
        targets.rowGroup = m_groups.rowGroup;
        for (qsizetype g = 0; g < m_groups.groups.size(); ++g) {
            const ImportGroup& group = m_groups.groups[g];
            const std::optional<Account> account = groupAccount(g);
            inputs.targets.append({account, m_groupMenus.value(g)
                                                ? QStringLiteral("счёт не выбран: «Не импортировать»")
                                                : QStringLiteral("нет счёта в %1").arg(group.currencyCode)});
            targets.groupCurrency.append(account ? account->currencyCode : group.currencyCode);
        }
    }
    for (const ImportGroup& group : std::as_const(m_groups.groups))
        inputs.groupNames.append(group.accountName);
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
        [this, generation,
         targets = std::move(targets)](const std::shared_ptr<ImportPreviewStates>& preview) {
            // An answer for choices changed since is dropped: the newer one is on its way.
            if (generation == m_stateGeneration)
                showPreview(std::move(*preview), ImportPreviewTargets(targets));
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

void ImportScreen::showPreview(ImportPreviewStates&& preview, ImportPreviewTargets&& targets) {
    m_checking = false;
    m_shown = std::move(preview.shown);
    m_transferTo = std::move(preview.transferTo);
    m_rowNotes = std::move(preview.notes);
    for (auto it = m_transferTo.cbegin(); it != m_transferTo.cend(); ++it)
        targets.transfers.insert(it.key());
    targets.notes = m_rowNotes;
    m_model->show(&m_shown, std::move(preview.states), std::move(preview.categories),
                  std::move(preview.categoryIds), std::move(targets));
    m_trades = 0;
    for (qsizetype i = 0; i < m_shown.size(); ++i)
        m_trades += m_shown.role(i) == ImportRowRole::trade;
    showOpenings();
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

// An account's opening balance the file gives: offered, ticked when the account has none yet.
void ImportScreen::showOpenings() {
    if (!m_openingBox)
        return;
    QList<std::pair<ImportedOpening, QString>> offers; // and the text
    QSet<QString> offered;
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        if (m_shown.role(i) != ImportRowRole::opening || m_shown.type(i).isEmpty())
            continue;
        const std::optional<Account> account = rowAccount(i);
        if (!account || offered.contains(account->id))
            continue;
        offered.insert(account->id);
        const qint64 amount = m_shown.isExpense(i) ? -m_shown.amountMinor(i) : m_shown.amountMinor(i);
        offers.append({ImportedOpening{account->id, amount},
                       QStringLiteral("Начальный остаток счёта «%1»: %2 — установить")
                           .arg(account->name, formatAccountMoney(amount, account->currencyCode))});
    }
    bool same = offers.size() == m_openings.size();
    for (qsizetype k = 0; same && k < offers.size(); ++k)
        same = offers[k].first == m_openings[k].second;
    if (same)
        return;
    for (const auto& [box, opening] : std::as_const(m_openings))
        delete box;
    m_openings.clear();
    for (const auto& [opening, text] : std::as_const(offers)) {
        auto* box = new QCheckBox(text);
        box->setObjectName(QStringLiteral("import-opening-%1").arg(m_openings.size() + 1));
        bool empty = true;
        for (const Account& account : m_accounts)
            if (account.id == opening.accountId)
                empty = account.openingMinor == 0;
        box->setChecked(empty);
        connect(box, &QCheckBox::toggled, this, &ImportScreen::showSummary);
        m_openingBox->layout()->addWidget(box);
        m_openings.append({box, opening});
    }
    m_openingBox->setVisible(!m_openings.isEmpty());
    fitPreview();
}

void ImportScreen::resizeEvent(QResizeEvent* event) {
    ScreenPage::resizeEvent(event);
    fitPreview();
}

void ImportScreen::fitPreview() {
    // The preview takes what the form's fields leave under the title bar (at least its first rows, at
    // most all but a few lines of the form); the form's column scrolls in the rest.
    if (!m_previewBox || !m_fieldsEnd)
        return;
    const int page = height() - metrics::titleBarHeight;
    bodyWidget()->layout()->activate();
    const int fields = m_fieldsEnd->mapTo(bodyWidget(), QPoint(0, m_fieldsEnd->height())).y() + 16;
    m_previewBox->setFixedHeight(std::clamp(page - fields, 200, std::max(200, page - 160)));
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
    const qsizetype trades = m_trades;
    m_summary->setText(
        QStringLiteral("Будут добавлены: %1. Уже есть в списке: %2. Не прочитаны: %3.%4%5")
            .arg(chosen)
            .arg(duplicates)
            .arg(unreadable)
            .arg(trades > 0 ? QStringLiteral(" %1 — операции с ценными бумагами, не импортируются.")
                                  .arg(rowsText(trades))
                            : QString())
            .arg(duplicates > 0 || !m_rowNotes.isEmpty() ? QStringLiteral(" Пробел отмечает строку.")
                                                         : QString()));
    const bool opening = std::any_of(m_openings.cbegin(), m_openings.cend(),
                                     [](const auto& offer) { return offer.first->isChecked(); });
    bool anyAccount = chosenAccount().has_value();
    for (qsizetype g = 0; m_several && g < m_groups.groups.size(); ++g)
        anyAccount = anyAccount || groupAccount(g).has_value();
    m_run->setEnabled((chosen > 0 || opening) && anyAccount);
}

void ImportScreen::runImport() {
    if (m_writing || !m_model || !m_run->isEnabled())
        return;
    // Each row's account: the one menu's, or its group's.
    QStringList groupAccounts;
    if (!m_several) {
        const std::optional<Account> account = chosenAccount();
        if (!account)
            return;
        groupAccounts.append(account->id);
    } else {
        for (qsizetype g = 0; g < m_groups.groups.size(); ++g) {
            const std::optional<Account> account = groupAccount(g);
            groupAccounts.append(account ? account->id : QString());
        }
    }
    const QList<qint32> rowGroup = m_several ? m_groups.rowGroup : QList<qint32>();
    const auto accountAt = [groupAccounts, rowGroup](qsizetype row) {
        return rowGroup.isEmpty() ? groupAccounts.value(0) : groupAccounts.value(rowGroup.value(row, -1));
    };
    qsizetype skipped = 0, chosenCount = 0;
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const bool taken = m_model->chosen(i) && m_shown.readable(i) && !accountAt(i).isEmpty();
        skipped += !taken;
        chosenCount += taken;
    }
    // The rows become operations on the database's worker: for a large file that takes longer than the
    // window may wait.
    const auto operationsOf = [rows = m_shown, ticks = m_model->ticks(), categoryIds = m_model->categoryIds(),
                               transferTo = m_transferTo, accountAt] {
        QList<ImportedOperation> chosen;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QString accountId = accountAt(i);
            if (!ticks.value(i) || !rows.readable(i) || accountId.isEmpty())
                continue;
            const ImportRow row = rows[i];
            ImportedOperation& operation = chosen.emplace_back();
            operation.line = row.line;
            operation.fitid = row.fitid;
            operation.values.accountId = accountId;
            operation.values.amountMinor = row.amountMinor;
            operation.values.description = row.description;
            operation.values.happenedMinute = row.happenedMinute.value_or(0);
            operation.values.happenedOn = row.happenedOn;
            if (const auto to = transferTo.constFind(i); to != transferTo.constEnd()) {
                // Money out of this account goes to the other one; money in came from it.
                const bool out = row.type == QLatin1String(operation_type::expense);
                operation.values.type = QString(operation_type::transfer);
                operation.values.accountId = out ? accountId : *to;
                operation.values.toAccountId = out ? *to : accountId;
            } else {
                const QString categoryId = categoryIds.value(i);
                operation.values.categoryId = categoryId.isEmpty() ? std::nullopt : std::optional(categoryId);
                operation.values.type = row.type;
            }
        }
        return chosen;
    };
    QList<ImportedOpening> openings;
    for (const auto& [box, opening] : std::as_const(m_openings))
        if (box->isChecked())
            openings.append(opening);
    if (m_reading->format == StatementFormat::csv)
        m_providers.preferences()->setValue(preferenceKey(), csvMappingText(m_mapping));
    if (!m_several) {
        if (const auto account = chosenAccount())
            m_providers.preferences()->setValue(accountPreferenceKey(m_singleGroup), account->id);
    } else {
        for (qsizetype g = 0; g < m_groupMenus.size(); ++g)
            if (m_groupMenus[g])
                m_providers.preferences()->setValue(accountPreferenceKey(g),
                                                    m_groupMenus[g]->menu()->currentData().toString());
    }

    m_writing = true;
    m_run->setEnabled(false);
    m_form->setEnabled(false);
    m_table->setEnabled(false);
    showProgress(0, chosenCount);
    const QPointer<ImportScreen> screen(this);
    const QFuture<qsizetype> stored =
        m_providers.onDatabase(m_providers.transactionsRepositoryProvider,
                               [operationsOf, openings, screen](TransactionsRepository& operations) {
                                   return operations.importOperations(
                                       operationsOf(), openings, [screen](qsizetype done, qsizetype total) {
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
        [providers, accountsToo = !openings.isEmpty()](qsizetype) {
            providers->invalidate(WriteGroup::operations);
            // The opening amounts set are the accounts' own.
            if (accountsToo)
                providers->invalidate(WriteGroup::accounts);
        },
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
            // A full disk or a locked file is named as the backup paths name it, with the data folder.
            QString cause = storageErrorText(error);
            try {
                std::rethrow_exception(error);
            } catch (const OperationSaveException& e) {
                cause = e.message();
            } catch (...) {
            }
            fail(cause);
            showSummary();
        });
}

// Writes the progress into the summary line and onto the button. A message that arrives after the
// write has ended is ignored, so it cannot overwrite the summary.
void ImportScreen::showProgress(qsizetype done, qsizetype total) {
    if (!m_writing)
        return;
    // The percentage is cut down to a whole number: 150 of 400 gives 37. A total of 0 gives 0
    // instead of dividing by it.
    const int percent = total > 0 ? int(done * 100 / total) : 0;
    m_summary->setText(QStringLiteral("Добавляем строки: %1 из %2 (%3 %)").arg(done).arg(total).arg(percent));
    m_run->setText(QStringLiteral("Импорт… %1 %").arg(percent));
    // The last step gives the button its usual caption back.
    if (done == total)
        m_run->setText(QStringLiteral("Импортировать"));
}

} // namespace vovavev
