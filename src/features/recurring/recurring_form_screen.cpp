#include "features/recurring/recurring_form_screen.h"

#include "core/calendar_date.h"
#include "core/money.h"
#include "data/database_provider.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/form_keys.h"
#include "shared/widgets/menu_box.h"
#include "shared/widgets/money_field.h"
#include "shared/widgets/segmented_switch.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

namespace vovavev {

namespace {

// A save refused on rows read afresh; the message goes to the form's error line.
class RuleRefused : public std::runtime_error {
public:
    RuleRefused(bool accountRefused, QString message)
        : std::runtime_error("rule"), account(accountRefused), text(std::move(message)) {}
    bool account; // the account was refused, else the category
    QString text;
};

std::optional<QString> ruleIdOf(const RouteMatch& route) {
    if (!route.pattern.endsWith(QLatin1String(":id")))
        return std::nullopt;
    return route.parameter(QStringLiteral("id"));
}

const QStringList weekdayNames{QStringLiteral("Понедельник"), QStringLiteral("Вторник"),
                               QStringLiteral("Среда"),       QStringLiteral("Четверг"),
                               QStringLiteral("Пятница"),     QStringLiteral("Суббота"),
                               QStringLiteral("Воскресенье")};

// The amount's suffix: the sign, with the code where several currencies share the sign.
QString amountSuffix(const QString& currencyCode) {
    const AppCurrency& currency = currencyByCode(currencyCode);
    return currencySignIsShared(currency.sign) ? currency.sign + u' ' + currency.code : currency.sign;
}

// The element key of a drop-down item, kept in its data under this role.
constexpr int itemKeyRole = Qt::UserRole + 1;

} // namespace

RecurringFormScreen::RecurringFormScreen(const ScreenArgs& args)
    : ScreenPage(ruleIdOf(args.route) ? QStringLiteral("Изменить") : QStringLiteral("Новое правило")),
      m_providers(args.providers), m_router(args.router), m_ruleId(ruleIdOf(args.route)),
      m_today(todayIso(args.providers.clock().now())), m_type(QStringLiteral("expense")),
      m_frequency(recurrence_frequency::monthly), m_startIso(m_today) {
    setObjectName(QStringLiteral("recurring-form-screen"));
    const QDate today = *dateFromIso(m_today);
    m_monthDay = today.day() <= 28 ? today.day() : 0;
    m_weekday = today.dayOfWeek();

    m_form = buildForm();
    m_state = new AsyncStateView(m_form, bodyWidget());
    body()->addWidget(m_state);
    body()->addStretch(1);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &RecurringFormScreen::leave);
    addSaveShortcut(this, [this] { save(); });

    m_accountList = new FamilyWatcher<QString, QList<AccountBalance>>(
        m_providers.clock(), m_providers.accountListProvider, [](const QString& day) { return day; },
        this);
    connect(&m_providers.categoryListProvider, &ProviderBase::changed, this,
            &RecurringFormScreen::dataChanged);
    m_loaded = !m_ruleId;
    loadRule();
    m_accountList->onChange([this](const AsyncValue<QList<AccountBalance>>&) { dataChanged(); });
}

void RecurringFormScreen::showEvent(QShowEvent* event) {
    ScreenPage::showEvent(event);
    if (m_focusPending && m_form->isVisible()) {
        m_focusPending = false;
        QTimer::singleShot(0, this, &RecurringFormScreen::focusTitle);
    }
}

void RecurringFormScreen::focusTitle() {
    m_title->edit()->setFocus(Qt::OtherFocusReason);
}

QWidget* RecurringFormScreen::buildForm() {
    auto* form = new QWidget(bodyWidget());
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(14);

    m_typeSwitch = new SegmentedSwitch(form);
    m_typeSwitch->addSegment(QStringLiteral("rule-type-expense"), QStringLiteral("Расход"),
                             QStringLiteral("expense"));
    m_typeSwitch->addSegment(QStringLiteral("rule-type-income"), QStringLiteral("Доход"),
                             QStringLiteral("income"));
    connect(m_typeSwitch, &SegmentedSwitch::chosen, this, [this](const QString& type) {
        m_type = type;
        m_categoryId.reset();
        m_error.clear();
        rebuild();
    });
    layout->addWidget(m_typeSwitch, 0, Qt::AlignLeft);

    m_title = new TextField(QStringLiteral("Название"), QStringLiteral("rule-title"), form);
    m_title->edit()->setMaxLength(80);
    connect(m_title->edit(), &QLineEdit::textChanged, this, &RecurringFormScreen::rebuild);
    layout->addWidget(m_title);

    m_amount =
        new MoneyField(QStringLiteral("Сумма"), QStringLiteral("rule-amount"), QStringLiteral("RUB"), form);
    connect(m_amount->edit(), &QLineEdit::textEdited, this, [this] {
        m_amountTouched = true;
        rebuild();
    });
    layout->addWidget(m_amount);

    m_description = new TextField(QStringLiteral("Описание"), QStringLiteral("rule-description"), form);
    m_description->edit()->setMaxLength(200);
    layout->addWidget(m_description);

    m_noAccount = makeText(QStringLiteral("Выберите счёт"), TextStyle::bodyLarge, form);
    layout->addWidget(m_noAccount);
    m_account = new LabelledMenu(QStringLiteral("Счёт"), QString(), form);
    connect(m_account->menu(), &QComboBox::activated, this, [this](int index) {
        m_accountId = m_account->menu()->itemData(index).toString();
        rebuild();
    });
    layout->addWidget(m_account);

    m_noCategory =
        makeText(QStringLiteral("Сначала добавьте категорию в Справочнике"), TextStyle::bodyLarge, form);
    layout->addWidget(m_noCategory);
    m_category = new LabelledMenu(QStringLiteral("Категория"), QString(), form);
    connect(m_category->menu(), &QComboBox::activated, this, [this](int index) {
        m_categoryId = m_category->menu()->itemData(index).toString();
        rebuild();
    });
    layout->addWidget(m_category);

    m_frequencySwitch = new SegmentedSwitch(form);
    m_frequencySwitch->addSegment(QStringLiteral("rule-frequency-monthly"), QStringLiteral("Каждый месяц"),
                                  recurrence_frequency::monthly);
    m_frequencySwitch->addSegment(QStringLiteral("rule-frequency-weekly"), QStringLiteral("Каждую неделю"),
                                  recurrence_frequency::weekly);
    connect(m_frequencySwitch, &SegmentedSwitch::chosen, this, [this](const QString& frequency) {
        m_frequency = frequency;
        rebuild();
    });
    layout->addWidget(m_frequencySwitch, 0, Qt::AlignLeft);

    m_day = new LabelledMenu(QStringLiteral("День месяца"), QStringLiteral("rule-day"), form);
    for (int day = 1; day <= 28; ++day) {
        m_day->menu()->addItem(QString::number(day), day);
        m_day->menu()->setItemData(day - 1, QStringLiteral("month-day-%1").arg(day), itemKeyRole);
    }
    m_day->menu()->addItem(QStringLiteral("Последний день месяца"), 0);
    m_day->menu()->setItemData(28, QStringLiteral("month-day-last"), itemKeyRole);
    connect(m_day->menu(), &QComboBox::activated, this, [this](int index) {
        m_monthDay = m_day->menu()->itemData(index).toInt();
        rebuild();
    });
    layout->addWidget(m_day);

    m_weekdayMenu = new LabelledMenu(QStringLiteral("День недели"), QStringLiteral("rule-weekday"), form);
    for (int day = 1; day <= 7; ++day)
        m_weekdayMenu->menu()->addItem(weekdayNames[day - 1], day);
    connect(m_weekdayMenu->menu(), &QComboBox::activated, this, [this](int index) {
        m_weekday = m_weekdayMenu->menu()->itemData(index).toInt();
        rebuild();
    });
    layout->addWidget(m_weekdayMenu);

    m_start = new CalendarDayField(QStringLiteral("Дата"), QStringLiteral("rule-start"), form);
    m_start->setClock(&m_providers.clock());
    connect(m_start, &CalendarDayField::dayChanged, this, [this](const std::optional<QString>& day) {
        if (day)
            m_startIso = *day;
        rebuild();
    });
    layout->addWidget(m_start);

    m_errorLine = makeErrorText({}, form);
    layout->addWidget(m_errorLine);
    m_save = makeButton(QStringLiteral("Сохранить"), ButtonStyle::filled, form);
    m_save->setObjectName(QStringLiteral("rule-save"));
    m_save->setToolTip(QStringLiteral("Ctrl+Enter"));
    connect(m_save, &QPushButton::clicked, this, &RecurringFormScreen::save);
    layout->addWidget(m_save, 0, Qt::AlignLeft);
    return form;
}

void RecurringFormScreen::loadRule() {
    if (!m_ruleId)
        return;
    const QString id = *m_ruleId;
    whenFinished(
        m_providers.onDatabase(m_providers.recurringRepositoryProvider,
                               [id](RecurringRepository& rules) { return rules.find(id); }),
        this,
        [this](const std::optional<RecurringRuleDetails>& rule) {
            if (!rule) {
                showSnackBar(this, QStringLiteral("Правило уже удалено"));
                leave();
                return;
            }
            m_title->setText(rule->title);
            m_amount->setAmount(rule->amountMinor);
            m_description->setText(rule->description);
            m_startIso = rule->startOn;
            m_type = rule->type;
            m_frequency = rule->frequency;
            m_accountId = rule->accountId;
            m_categoryId = rule->categoryId;
            m_monthDay = rule->lastDayOfMonth ? 0 : rule->dayOfMonth.value_or(1);
            m_weekday = rule->weekday.value_or(1);
            m_loaded = true;
            dataChanged();
        },
        [this](const std::exception_ptr&) {
            showSnackBar(this, QStringLiteral("Не удалось открыть правило"));
            leave();
        });
}

void RecurringFormScreen::dataChanged() {
    const auto& accounts = m_accountList->read();
    const auto& categories = m_providers.categoryListProvider.read();
    if (!accounts.hasData() && accounts.hasError()) {
        m_state->showFailure(accounts.error);
        return;
    }
    if (!categories.hasData() && categories.hasError()) {
        m_state->showFailure(categories.error);
        return;
    }
    if (!m_loaded || !accounts.hasData() || !categories.hasData()) {
        m_state->showLoading();
        return;
    }
    m_state->showContent();
    m_accounts.clear();
    for (const AccountBalance& balance : *accounts.data)
        m_accounts.append(balance.account);
    m_categories = *categories.data;
    rebuild();
    if (m_focusPending && isVisible()) {
        m_focusPending = false;
        focusTitle();
    }
}

QList<Account> RecurringFormScreen::offeredAccounts() const {
    QList<Account> offered;
    for (const Account& account : m_accounts)
        if (!account.archived || account.id == m_accountId)
            offered.append(account);
    return offered;
}

QList<Category> RecurringFormScreen::offeredCategories() const {
    QList<Category> offered;
    for (const Category& category : m_categories)
        if (category.kind == m_type && (!category.archived || category.id == m_categoryId))
            offered.append(category);
    return offered;
}

std::optional<Account> RecurringFormScreen::shownAccount() const {
    const QList<Account> offered = offeredAccounts();
    for (const Account& account : offered)
        if (account.id == m_accountId)
            return account;
    return offered.isEmpty() ? std::nullopt : std::optional(offered.first());
}

std::optional<Category> RecurringFormScreen::shownCategory() const {
    const QList<Category> offered = offeredCategories();
    for (const Category& category : offered)
        if (category.id == m_categoryId)
            return category;
    return offered.isEmpty() ? std::nullopt : std::optional(offered.first());
}

void RecurringFormScreen::rebuild() {
    m_typeSwitch->setValue(m_type);
    m_frequencySwitch->setValue(m_frequency);

    const QList<Account> accounts = offeredAccounts();
    const std::optional<Account> account = shownAccount();
    m_noAccount->setVisible(accounts.isEmpty());
    m_account->setVisible(!accounts.isEmpty());
    QList<std::pair<QString, QString>> accountEntries;
    for (const Account& a : accounts)
        accountEntries.append({a.name, a.id});
    fillMenu(m_account->menu(), accountEntries, account ? std::optional(account->id) : std::nullopt);
    m_account->menu()->setObjectName(QStringLiteral("rule-account-") + (account ? account->id : QString()));
    const QString currency = account ? account->currencyCode : QStringLiteral("RUB");
    m_amount->setCurrency(currency);
    setSuffix(m_amount->edit(), amountSuffix(currency));

    const QList<Category> categories = offeredCategories();
    const std::optional<Category> category = shownCategory();
    m_noCategory->setVisible(categories.isEmpty());
    m_category->setVisible(!categories.isEmpty());
    QList<std::pair<QString, QString>> categoryEntries;
    for (const Category& c : categories)
        categoryEntries.append({c.name, c.id});
    fillMenu(m_category->menu(), categoryEntries, category ? std::optional(category->id) : std::nullopt);
    m_category->menu()->setObjectName(QStringLiteral("rule-category-") + m_type + QLatin1Char('-') +
                                      (category ? category->id : QString()));

    const bool monthly = m_frequency == recurrence_frequency::monthly;
    m_day->setVisible(monthly);
    m_weekdayMenu->setVisible(!monthly);
    m_day->menu()->setCurrentIndex(m_day->menu()->findData(m_monthDay));
    m_weekdayMenu->menu()->setCurrentIndex(m_weekdayMenu->menu()->findData(m_weekday));
    m_start->setValue(m_startIso);

    m_amount->setErrorText(m_amountTouched ? amountError().value_or(QString()) : QString());
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty());
    m_save->setEnabled(!m_saving);
}

std::optional<QString> RecurringFormScreen::amountError() const {
    const QString text = m_amount->text().trimmed();
    // An amount beyond what may be entered anywhere is named as such, not as a missing one.
    if (moneyTextTooLarge(text))
        return kAmountTooLargeMessage;
    const std::optional<qint64> amount = parseMoney(text);
    if (!amount || *amount < 1)
        return QStringLiteral("Укажите сумму больше нуля");
    return std::nullopt;
}

void RecurringFormScreen::save() {
    if (m_saving || !m_form->isVisible())
        return;
    const std::optional<qint64> amount = parseMoney(m_amount->text().trimmed());
    const std::optional<Account> account = shownAccount();
    const std::optional<Category> category = shownCategory();
    if (const std::optional<QString> error = amountError())
        m_error = *error;
    else if (offeredCategories().isEmpty())
        m_error = QStringLiteral("Сначала добавьте категорию в Справочнике");
    else if (!category)
        m_error = QStringLiteral("Выберите категорию");
    else if (!account)
        m_error = QStringLiteral("Выберите счёт");
    else if (m_title->text().trimmed().isEmpty())
        return;
    else
        m_error.clear();
    if (!m_error.isEmpty()) {
        rebuild();
        return;
    }

    const bool monthly = m_frequency == recurrence_frequency::monthly;
    RecurringRuleValues values;
    values.accountId = account->id;
    values.amountMinor = *amount;
    values.categoryId = category->id;
    values.dayOfMonth = monthly && m_monthDay != 0 ? std::optional(m_monthDay) : std::nullopt;
    values.description = m_description->text();
    values.frequency = m_frequency;
    values.lastDayOfMonth = monthly && m_monthDay == 0;
    values.startOn = m_startIso;
    values.title = m_title->text();
    values.type = m_type;
    values.weekday = monthly ? std::nullopt : std::optional(m_weekday);

    // What the form offered may have changed since it was read: a chosen account or category that has
    // been archived (unless it was archived already when offered) or deleted meanwhile is refused.
    const bool accountArchived = account->archived;
    const bool categoryArchived = category->archived;
    const QString accountName = account->name;
    const QString categoryName = category->name;
    std::shared_ptr<AccountsRepository> accounts = m_providers.accountsRepositoryProvider.shared();
    std::shared_ptr<CategoriesRepository> categories = m_providers.categoriesRepositoryProvider.shared();
    const std::optional<QString> id = m_ruleId;
    const QString today = todayIso(m_providers.clock().now());

    m_saving = true;
    m_error.clear();
    rebuild();
    writeOnDatabase(
        this, m_providers, m_providers.recurringRepositoryProvider,
        [=](RecurringRepository& rules) {
            const std::optional<Account> storedAccount = accounts->find(values.accountId);
            if (!storedAccount || (storedAccount->archived && !accountArchived))
                throw RuleRefused(true,
                                  QStringLiteral("Счёт «") + accountName +
                                      QStringLiteral("» удалён или убран в архив. Выберите другой счёт"));
            const std::optional<Category> storedCategory = categories->find(values.categoryId);
            if (!storedCategory || (storedCategory->archived && !categoryArchived) ||
                storedCategory->kind != values.type)
                throw RuleRefused(
                    false, QStringLiteral("Категория «") + categoryName +
                               QStringLiteral("» удалена или убрана в архив. Выберите другую категорию"));
            if (id)
                rules.update(*id, values, today);
            else
                rules.create(values, today);
        },
        {WriteGroup::operations, {}},
        [this] {
            m_saving = false;
            m_providers.invalidate(WriteGroup::recurring);
            leave();
        },
        [this](const std::exception_ptr& error) {
            m_saving = false;
            try {
                std::rethrow_exception(error);
            } catch (const RuleRefused& refused) {
                m_error = refused.text;
                // Offer what there is now, without the refused choice, so that the next save cannot
                // pass it on as one archived before the form opened.
                if (refused.account) {
                    m_accountId.reset();
                    m_providers.invalidate(WriteGroup::accounts);
                } else {
                    m_categoryId.reset();
                    m_providers.invalidate(WriteGroup::categories);
                }
            } catch (...) {
                m_error = QStringLiteral("Не удалось сохранить правило");
            }
            rebuild();
        });
}

void RecurringFormScreen::leave() {
    // Only while the form is what the user sees: a late answer must not close another section's page.
    if (m_router.currentPage() == this)
        m_router.pop();
}

} // namespace vovavev
