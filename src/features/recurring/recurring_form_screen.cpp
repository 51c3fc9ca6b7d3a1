/*
 * Builds the form for a new or an existing recurring rule and keeps it in step with a form model.
 * Most handlers store the user's change in the model and then call rebuild(), which sets the
 * choices, visibility, suffix and errors from it again; the typed texts are left alone there. The
 * form appears only when the accounts, the categories and, for an existing rule, the rule itself
 * have arrived, in whatever order, each arrival going through dataChanged(). Saving takes checked
 * values from the model, allows one write at a time, and either leaves the page or shows the error
 * and stays.
 */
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
#include "shared/widgets/refused_reference.h"
#include "shared/widgets/segmented_switch.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace vovavev {

namespace {

// The route's pattern decides, not its path: only a pattern ending in ":id" edits a rule, and
// without an id the form creates one.
std::optional<QString> ruleIdOf(const RouteMatch& route) {
    if (!route.pattern.endsWith(QLatin1String(":id")))
        return std::nullopt;
    return route.parameter(QStringLiteral("id"));
}

// Starts with Monday at index 0, while the model's weekdays run from 1 to 7, so a weekday's name
// is at its number minus one.
const QStringList weekdayNames{QStringLiteral("Понедельник"), QStringLiteral("Вторник"),
                               QStringLiteral("Среда"),       QStringLiteral("Четверг"),
                               QStringLiteral("Пятница"),     QStringLiteral("Суббота"),
                               QStringLiteral("Воскресенье")};

// The amount's suffix: the sign, with the code where several currencies share the sign.
QString amountSuffix(const QString& currencyCode) {
    // For example, if "$" is shared, the code USD gives "$ USD"; a sign with a single owner stands
    // alone.
    const AppCurrency& currency = currencyByCode(currencyCode);
    return currencySignIsShared(currency.sign) ? currency.sign + u' ' + currency.code : currency.sign;
}

// The element key of a drop-down item, kept in its data under this role.
constexpr int itemKeyRole = Qt::UserRole + 1;

} // namespace

// The model is ready before buildForm() because the form's handlers write to it. The order below
// matters too: dataChanged() uses m_state and m_accountList, so both exist before anything is
// connected to it.
RecurringFormScreen::RecurringFormScreen(const ScreenArgs& args)
    : ScreenPage(ruleIdOf(args.route) ? QStringLiteral("Изменить") : QStringLiteral("Новое правило")),
      m_providers(args.providers), m_router(args.router), m_ruleId(ruleIdOf(args.route)),
      m_model(todayIso(args.providers.clock().now())) {
    setObjectName(QStringLiteral("recurring-form-screen"));

    m_form = buildForm();
    m_state = new AsyncStateView(m_form, bodyWidget());
    body()->addWidget(m_state);
    body()->addStretch(1);

    watchEdits(this);
    addEscapeLeaves(this, [this] { leave(); });
    addSaveShortcut(this, [this] { save(); });

    // The account list is keyed by the day itself, so the key function hands the day through
    // unchanged.
    m_accountList = new FamilyWatcher<QString, QList<AccountBalance>>(
        m_providers.clock(), m_providers.accountListProvider, [](const QString& day) { return day; }, this);
    connect(&m_providers.categoryListProvider, &ProviderBase::changed, this,
            &RecurringFormScreen::dataChanged);
    // A new rule has nothing to read and counts as loaded at once; loadRule() then returns
    // immediately and only the two lists are waited for.
    m_loaded = !m_ruleId;
    loadRule();
    m_accountList->onChange([this](const AsyncValue<QList<AccountBalance>>&) { dataChanged(); });
}

// Focus goes to the title once, when the page and the form are both visible. If the page is shown
// first, the form is still hidden here and dataChanged() does it later. Whichever comes first
// clears the flag, so a later reload of the lists does not pull the focus out of another field.
void RecurringFormScreen::showEvent(QShowEvent* event) {
    ScreenPage::showEvent(event);
    if (m_focusPending && m_form->isVisible()) {
        m_focusPending = false;
        // A zero timer puts the focus off until the event loop runs again, after the show event
        // has been handled.
        QTimer::singleShot(0, this, &RecurringFormScreen::focusTitle);
    }
}

void RecurringFormScreen::focusTitle() {
    m_title->edit()->setFocus(Qt::OtherFocusReason);
}

// The handlers connected here call rebuild(), which touches the widgets of the whole form. Nothing
// may therefore set off a handler before the last widget, m_save, has been created.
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
        m_model.chooseType(type);
        rebuild();
    });
    layout->addWidget(m_typeSwitch, 0, Qt::AlignLeft);

    m_title = new TextField(QStringLiteral("Название"), QStringLiteral("rule-title"), form);
    m_title->edit()->setMaxLength(80);
    connect(m_title->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.title = text;
        rebuild();
    });
    layout->addWidget(m_title);

    m_amount =
        new MoneyField(QStringLiteral("Сумма"), QStringLiteral("rule-amount"), QStringLiteral("RUB"), form);
    // textChanged also fires when loadRule() sets the text, so this handler only copies it.
    // textEdited below fires for typing alone, which is why a loaded amount is not marked as
    // touched and a typed one is.
    connect(m_amount->edit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model.amountText = text; });
    connect(m_amount->edit(), &QLineEdit::textEdited, this, [this] {
        m_model.setAmountText(m_amount->text());
        rebuild();
    });
    layout->addWidget(m_amount);

    m_description = new TextField(QStringLiteral("Описание"), QStringLiteral("rule-description"), form);
    m_description->edit()->setMaxLength(200);
    connect(m_description->edit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model.description = text; });
    layout->addWidget(m_description);

    m_noAccount = makeText(QStringLiteral("Выберите счёт"), TextStyle::bodyLarge, form);
    layout->addWidget(m_noAccount);
    m_account = new LabelledMenu(QStringLiteral("Счёт"), QString(), form);
    // QComboBox::activated comes only from the user's choice. rebuild() can refill the menu and
    // set its current item without being called again from here.
    connect(m_account->menu(), &QComboBox::activated, this, [this](int index) {
        // The item's data is the account's id, as paired in rebuild(); names are only shown.
        m_model.accountId = m_account->menu()->itemData(index).toString();
        rebuild();
    });
    layout->addWidget(m_account);

    m_noCategory =
        makeText(QStringLiteral("Сначала добавьте категорию в Справочнике"), TextStyle::bodyLarge, form);
    layout->addWidget(m_noCategory);
    m_category = new LabelledMenu(QStringLiteral("Категория"), QString(), form);
    connect(m_category->menu(), &QComboBox::activated, this, [this](int index) {
        m_model.categoryId = m_category->menu()->itemData(index).toString();
        rebuild();
    });
    layout->addWidget(m_category);

    m_frequencySwitch = new SegmentedSwitch(form);
    m_frequencySwitch->addSegment(QStringLiteral("rule-frequency-monthly"), QStringLiteral("Каждый месяц"),
                                  recurrence_frequency::monthly);
    m_frequencySwitch->addSegment(QStringLiteral("rule-frequency-weekly"), QStringLiteral("Каждую неделю"),
                                  recurrence_frequency::weekly);
    connect(m_frequencySwitch, &SegmentedSwitch::chosen, this, [this](const QString& frequency) {
        m_model.frequency = frequency;
        rebuild();
    });
    layout->addWidget(m_frequencySwitch, 0, Qt::AlignLeft);

    m_day = new LabelledMenu(QStringLiteral("День месяца"), QStringLiteral("rule-day"), form);
    // Offers the days that every month has. Day n stands at index n - 1, so day 1 is item 0 and
    // day 28 is item 27, which leaves index 28 for the last day of the month, stored as 0.
    for (int day = 1; day <= 28; ++day) {
        m_day->menu()->addItem(QString::number(day), day);
        m_day->menu()->setItemData(day - 1, QStringLiteral("month-day-%1").arg(day), itemKeyRole);
    }
    m_day->menu()->addItem(QStringLiteral("Последний день месяца"), 0);
    m_day->menu()->setItemData(28, QStringLiteral("month-day-last"), itemKeyRole);
    connect(m_day->menu(), &QComboBox::activated, this, [this](int index) {
        m_model.monthDay = m_day->menu()->itemData(index).toInt();
        rebuild();
    });
    layout->addWidget(m_day);

    m_weekdayMenu = new LabelledMenu(QStringLiteral("День недели"), QStringLiteral("rule-weekday"), form);
    // The item's data is the weekday's number, 1 for Monday to 7 for Sunday, and this number is
    // what the model keeps.
    for (int day = 1; day <= 7; ++day)
        m_weekdayMenu->menu()->addItem(weekdayNames[day - 1], day);
    connect(m_weekdayMenu->menu(), &QComboBox::activated, this, [this](int index) {
        m_model.weekday = m_weekdayMenu->menu()->itemData(index).toInt();
        rebuild();
    });
    layout->addWidget(m_weekdayMenu);

    m_start = new CalendarDayField(QStringLiteral("Дата"), QStringLiteral("rule-start"), form);
    m_start->setClock(&m_providers.clock());
    // A field without a day leaves the model's start day as it was, and rebuild() then puts that
    // day back into the field.
    connect(m_start, &CalendarDayField::dayChanged, this, [this](const std::optional<QString>& day) {
        if (day)
            m_model.startOn = *day;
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
    // Copied so that the database work holds its own id and does not reach into the screen.
    const QString id = *m_ruleId;
    whenFinished(
        m_providers.onDatabase(m_providers.recurringRepositoryProvider,
                               [id](RecurringRepository& rules) { return rules.find(id); }),
        this,
        [this](const std::optional<RecurringRuleDetails>& rule) {
            // The rule can be gone by the time it is read; there is nothing to edit then, so the
            // page closes with a message.
            if (!rule) {
                showSnackBar(this, QStringLiteral("Правило уже удалено"));
                leave();
                return;
            }
            m_model.fill(*rule);
            // Setting a field's text runs its textChanged handler, which writes to m_model, and
            // the title's handler calls rebuild() as well. Reading from a copy keeps the remaining
            // texts as they were loaded, whatever these handlers change in between.
            const RecurringFormModel filled = m_model;
            m_title->setText(filled.title);
            m_amount->setText(filled.amountText);
            m_description->setText(filled.description);
            // Set only after the fields are filled, so that dataChanged() cannot show a
            // half-filled form. The call below shows it at once if both lists are already there,
            // otherwise the last list to arrive does.
            m_loaded = true;
            dataChanged();
        },
        [this](const std::exception_ptr&) {
            showSnackBar(this, QStringLiteral("Не удалось открыть правило"));
            leave();
        });
}

// Runs on each change of the accounts or categories and after the rule was read. A failure takes
// the place of the form only while that list has no data at all: if a reload fails but earlier
// data is kept, the form stays open with it.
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
    QList<Account> plain;
    // The form needs the accounts alone, so the balances are dropped.
    for (const AccountBalance& balance : *accounts.data)
        plain.append(balance.account);
    m_model.setAccounts(plain);
    m_model.setCategories(*categories.data);
    rebuild();
    if (m_focusPending && isVisible()) {
        m_focusPending = false;
        focusTitle();
    }
}

// Goes one way, from the model to the widgets, and can be repeated at any time. Title, amount and
// description are not written here, as it also runs while the user types in them.
void RecurringFormScreen::rebuild() {
    m_typeSwitch->setValue(m_model.type);
    m_frequencySwitch->setValue(m_model.frequency);

    const QList<Account> accounts = m_model.offeredAccounts();
    const std::optional<Account> account = m_model.shownAccount();
    // With nothing to offer, the message takes the place of the menu; the categories below work
    // the same way.
    m_noAccount->setVisible(accounts.isEmpty());
    m_account->setVisible(!accounts.isEmpty());
    QList<std::pair<QString, QString>> accountEntries;
    for (const Account& a : accounts)
        accountEntries.append({a.name, a.id});
    fillMenu(m_account->menu(), accountEntries, account ? std::optional(account->id) : std::nullopt);
    // The key carries the shown account's id and so changes with the pick: id "a1" gives
    // "rule-account-a1". The category's key has the type in it too.
    m_account->menu()->setObjectName(QStringLiteral("rule-account-") + (account ? account->id : QString()));
    const QString currency = m_model.currencyCode();
    m_amount->setCurrency(currency);
    setSuffix(m_amount->edit(), amountSuffix(currency));

    const QList<Category> categories = m_model.offeredCategories();
    const std::optional<Category> category = m_model.shownCategory();
    m_noCategory->setVisible(categories.isEmpty());
    m_category->setVisible(!categories.isEmpty());
    QList<std::pair<QString, QString>> categoryEntries;
    for (const Category& c : categories)
        categoryEntries.append({c.name, c.id});
    fillMenu(m_category->menu(), categoryEntries, category ? std::optional(category->id) : std::nullopt);
    m_category->menu()->setObjectName(QStringLiteral("rule-category-") + m_model.type + QLatin1Char('-') +
                                      (category ? category->id : QString()));

    const bool monthly = m_model.monthly();
    // Only the menu of the chosen frequency is visible, but both are set, so switching back and
    // forth keeps each one's day.
    m_day->setVisible(monthly);
    m_weekdayMenu->setVisible(!monthly);
    // Looks the day up by its data, not its position: day 15 is found at index 14, and 0 at index
    // 28, the last day of the month.
    m_day->menu()->setCurrentIndex(m_day->menu()->findData(m_model.monthDay));
    m_weekdayMenu->menu()->setCurrentIndex(m_weekdayMenu->menu()->findData(m_model.weekday));
    m_start->setValue(m_model.startOn);

    m_amount->setErrorText(m_model.shownAmountError().value_or(QString()));
    m_errorLine->setText(m_model.error);
    m_errorLine->setVisible(!m_model.error.isEmpty());
    m_save->setEnabled(!m_saving);
}

void RecurringFormScreen::save() {
    // Ctrl+Enter does not depend on the button, so it is stopped here during a write and while the
    // loading or failure view hides the form.
    if (m_saving || !m_form->isVisible())
        return;
    const std::optional<RecurringRuleValues> values = m_model.values();
    // values() has left its error in the model, and rebuild() is what brings it to the screen.
    if (!values) {
        rebuild();
        return;
    }
    const std::optional<QString> id = m_ruleId;
    const QString today = todayIso(m_providers.clock().now());
    // Set before rebuild(), which disables the button by this flag; the error of an earlier try
    // goes away in the same step.
    m_saving = true;
    m_model.error.clear();
    rebuild();
    writeOnDatabase(
        this, m_providers, m_providers.recurringRepositoryProvider,
        [id, values = *values, today](RecurringRepository& rules) {
            // The id, the values and the day are copies taken before the write began, so later
            // edits in the form do not reach it.
            if (id)
                rules.update(*id, values, today);
            else
                rules.create(values, today);
        },
        {WriteGroup::operations, {}},
        [this] {
            m_saving = false;
            // The recurring rules are invalidated here in addition to the operations group named
            // in the call above, and before the page is left.
            m_providers.invalidate(WriteGroup::recurring);
            leave();
        },
        [this](const std::exception_ptr& error) { saveFailed(error); });
}

// Ends with an error in the model in both cases: refused() names the account or category that was
// turned down, and any other failure gets the general message. The rest of the form is kept for
// another try.
void RecurringFormScreen::saveFailed(const std::exception_ptr& error) {
    m_saving = false;
    // What was picked is forgotten and the lists are read again, so that the next save cannot pass the
    // refused pick on as one the rule already had.
    if (const auto reference = rereadRefusedList(m_providers, error))
        m_model.refused(*reference);
    else
        m_model.error = QStringLiteral("Не удалось сохранить правило");
    // Shows the error, and enables the button again because m_saving is already false.
    rebuild();
}

void RecurringFormScreen::leave() {
    // Only while the form is what the user sees: a late answer must not close another section's page.
    if (m_router.currentPage() == this)
        m_router.pop();
}

} // namespace vovavev
