/*
 * Runs the form of one planned payment, new or existing. The fields write each change into
 * m_model, which holds the values, picks and errors, and showErrors() and showChoices() copy its
 * state back to the widgets. dataChanged() is the one place that decides between failure, progress
 * and the form itself, from the payment, the account list and the category list. save() asks the
 * model for checked values and hands them to the database; a failed save returns through
 * saveFailed(), which unlocks the form and shows the reason.
 */
#include "features/plan/payment_form_screen.h"

#include "core/calendar_date.h"
#include "core/money.h"
#include "data/database_provider.h"
#include "features/plan/plan_form.h"
#include "features/plan/schedule_editor.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/form_keys.h"
#include "shared/widgets/menu_box.h"
#include "shared/widgets/money_field.h"
#include "shared/widgets/note_field.h"
#include "shared/widgets/refused_reference.h"
#include "shared/widgets/segmented_switch.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

PaymentFormScreen::PaymentFormScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Платёж")), m_providers(args.providers), m_router(args.router),
      m_paymentId(
          planFormId(args.route, QLatin1String("/plan/payment/:paymentId"), QStringLiteral("paymentId"))) {
    setObjectName(QStringLiteral("payment-form-screen"));
    watchEdits(this);
    // A new payment has nothing to read, so it counts as loaded from the start.
    m_loaded = !m_paymentId;
    // The model must be started before buildForm(), which takes the type and the schedule from it.
    m_model.start(planFormDay(args.route, m_providers.clock()), today());

    QWidget* form = buildForm();
    showErrors();
    m_state = new AsyncStateView(form);
    body()->addWidget(m_state);
    body()->addStretch(1);
    addSaveShortcut(this, [this] { save(); });

    // dataChanged() uses both m_state and m_accountList, so the two must exist before anything
    // that can call it is connected or loaded.
    m_accountList = new FamilyWatcher<QString, QList<AccountBalance>>(
        m_providers.clock(), m_providers.accountListProvider, [](const QString& day) { return day; }, this);
    connect(&m_providers.categoryListProvider, &ProviderBase::changed, this, &PaymentFormScreen::dataChanged);
    load();
    m_accountList->onChange([this](const AsyncValue<QList<AccountBalance>>&) { dataChanged(); });
}

QWidget* PaymentFormScreen::buildForm() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(18);

    m_title = makePlanTitleField(QStringLiteral("payment-title"), form);
    // textChanged also fires when load() sets the text, so the model receives the stored title by
    // the same path as a typed one.
    connect(m_title->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.title.set(text);
        showErrors();
    });
    m_comment = makePlanNoteField(QStringLiteral("Комментарий"), QStringLiteral("payment-comment"), form);
    connect(m_comment->edit(), &QPlainTextEdit::textChanged, this,
            [this] { m_model.comment = m_comment->text(); });

    m_typeSwitch = new SegmentedSwitch(form);
    m_typeSwitch->setObjectName(QStringLiteral("payment-type"));
    m_typeSwitch->addSegment(QStringLiteral("payment-type-expense"), QStringLiteral("Расход"),
                             operation_type::expense);
    m_typeSwitch->addSegment(QStringLiteral("payment-type-income"), QStringLiteral("Доход"),
                             operation_type::income);
    m_typeSwitch->setValue(m_model.type);
    m_typeSwitch->setMaximumWidth(360);
    // The new type has its own categories, so the lists are filled again after the model has
    // forgotten the old pick.
    connect(m_typeSwitch, &SegmentedSwitch::chosen, this, [this](const QString& type) {
        m_model.chooseType(type);
        showErrors();
        dataChanged();
    });

    m_account = new LabelledMenu(QStringLiteral("Счёт"), QStringLiteral("payment-account-"), form);
    m_noAccount = makeText(QStringLiteral("Выберите счёт"), TextStyle::bodyLarge, m_account);
    setMuted(m_noAccount);
    m_account->layout()->addWidget(m_noAccount);
    // activated comes only from the user's choice, not from a change made in code. showChoices()
    // can therefore refill the menu from here without calling this handler again.
    connect(m_account->menu(), &QComboBox::activated, this, [this](int index) {
        m_model.chooseAccount(m_account->menu()->itemData(index).toString());
        showErrors();
        showChoices();
    });

    m_category = new LabelledMenu(QStringLiteral("Категория"), QStringLiteral("payment-category-"), form);
    m_noCategory = makeText(QStringLiteral("Сначала добавьте категорию в Справочнике"), TextStyle::bodyLarge,
                            m_category);
    setMuted(m_noCategory);
    m_categoryError = makeErrorText(QStringLiteral("Выберите категорию"), m_category);
    m_category->layout()->addWidget(m_noCategory);
    m_category->layout()->addWidget(m_categoryError);
    connect(m_category->menu(), &QComboBox::activated, this, [this](int index) {
        m_model.chooseCategory(m_category->menu()->itemData(index).toString());
        showErrors();
        showChoices();
    });

    // RUB is only the starting currency; showChoices() replaces it with the currency the model
    // gives.
    m_amount = new MoneyField(QStringLiteral("Сумма"), QStringLiteral("payment-amount"),
                              QStringLiteral("RUB"), form);
    m_amount->setHelperText(QStringLiteral("Пустую сумму вводят при выполнении"));
    m_amount->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(m_amount->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.setAmountText(text);
        showErrors();
    });

    // The editor is given the model's own schedule, which is why refresh() elsewhere needs no
    // values.
    m_schedule = new ScheduleEditor(QStringLiteral("payment"), m_providers.clock(), m_model.schedule, form);

    m_message = makeErrorText({}, form);
    m_message->setObjectName(QStringLiteral("payment-message"));
    m_message->setWordWrap(true);
    m_save = makeButton(QStringLiteral("Сохранить"), ButtonStyle::filled, form);
    m_save->setObjectName(QStringLiteral("payment-save"));
    m_save->setToolTip(QStringLiteral("Ctrl+Enter"));
    // The button and the shortcut share save(), so both pass the same checks.
    connect(m_save, &QPushButton::clicked, this, &PaymentFormScreen::save);

    column->addWidget(m_title);
    column->addWidget(m_comment);
    column->addWidget(m_typeSwitch);
    column->addWidget(m_account);
    column->addWidget(m_category);
    column->addWidget(m_amount);
    column->addWidget(m_schedule);
    column->addWidget(m_message);
    column->addSpacing(4);
    column->addWidget(m_save, 0, Qt::AlignLeft);
    return form;
}

void PaymentFormScreen::load() {
    if (!m_paymentId)
        return;
    // The payment may arrive before or after the two lists. Whichever comes last lets
    // dataChanged() show the form.
    readPlanItem(
        this, m_router, m_providers, m_providers.planPaymentsRepositoryProvider, *m_paymentId,
        QStringLiteral("Платёж уже удалён"),
        [this](const PlanPayment& payment) {
            m_model.fill(payment, today());
            // Setting the amount field fires textChanged, which writes to m_model.amountText. The
            // copy keeps the argument apart from the string being changed.
            const QString amountText = m_model.amountText;
            m_title->setText(m_model.title.text);
            m_comment->setText(m_model.comment);
            m_typeSwitch->setValue(m_model.type);
            m_amount->setText(amountText);
            m_schedule->refresh();
            // Set only after the fields are filled, because dataChanged() shows the form as soon
            // as this is true and both lists have data.
            m_loaded = true;
            dataChanged();
        },
        [this](const std::exception_ptr& error) {
            m_loadError = error;
            dataChanged();
        });
}

// Failure is tested before progress, so one failed read is shown at once even while another is
// still running. If several failed, the payment's error comes first, then that of the accounts,
// then that of the categories.
void PaymentFormScreen::dataChanged() {
    const auto& accounts = m_accountList->read();
    const auto& categories = m_providers.categoryListProvider.read();
    if (m_loadError || accounts.hasError() || categories.hasError()) {
        m_state->showFailure(m_loadError           ? m_loadError
                             : accounts.hasError() ? accounts.error
                                                   : categories.error);
        return;
    }
    if (!m_loaded || !accounts.hasData() || !categories.hasData()) {
        m_state->showLoading();
        return;
    }
    // The model must have both lists before showChoices() asks it for the chosen account and
    // category, since a pick counts only while it is on offer.
    m_model.setAccounts(*accounts.data);
    m_model.setCategories(*categories.data);
    showChoices();
    m_state->showContent();
    // Only the first showing sets the focus; a later change in the lists must not pull the cursor
    // out of the field the user is in.
    if (!m_focused) {
        m_focused = true;
        setFirstFocus(m_title->edit());
    }
}

// Refills both menus from the model, which also settles what is chosen: a pick that is no longer
// offered gives way to the model's default. An empty list hides its menu and shows a hint in its
// place.
void PaymentFormScreen::showChoices() {
    const QList<AccountBalance>& accounts = m_model.accounts();
    const std::optional<AccountBalance> chosenAccount = m_model.chosenAccount();
    QList<std::pair<QString, QString>> accountEntries;
    for (const AccountBalance& balance : accounts)
        accountEntries.append({balance.account.name + QStringLiteral(" · ") +
                                   formatAccountMoney(balance.balanceMinor, balance.account.currencyCode),
                               balance.account.id});
    // With no account to choose, the id is empty and no entry stands for a choice.
    const QString accountId = chosenAccount ? chosenAccount->account.id : QString();
    fillMenu(m_account->menu(), accountEntries, accountId);
    // The name carries the chosen id, so it changes with the choice: id "7" gives
    // "payment-account-7".
    m_account->menu()->setObjectName(QStringLiteral("payment-account-") + accountId);
    m_account->menu()->setVisible(!accounts.isEmpty());
    m_noAccount->setVisible(accounts.isEmpty());
    // The currency belongs to the account, so it is set again after each change of account or
    // list.
    showPaymentCurrency(m_amount, m_model.currencyCode());

    const QList<Category> categories = m_model.categories();
    const std::optional<Category> chosenCategory = m_model.chosenCategory();
    QList<std::pair<QString, QString>> categoryEntries;
    for (const Category& category : categories)
        categoryEntries.append({category.name, category.id});
    const QString categoryId = chosenCategory ? chosenCategory->id : QString();
    fillMenu(m_category->menu(), categoryEntries, categoryId);
    m_category->menu()->setObjectName(QStringLiteral("payment-category-") + m_model.type + u'-' + categoryId);
    m_category->menu()->setVisible(!categories.isEmpty());
    m_noCategory->setVisible(categories.isEmpty());
}

// Copies every error from the model, including the absent ones, so an error that has been cleared
// also disappears from its field.
void PaymentFormScreen::showErrors() {
    m_title->setErrorText(m_model.title.error.value_or(QString()));
    m_amount->setErrorText(m_model.amountError.value_or(QString()));
    m_categoryError->setVisible(m_model.categoryError().has_value());
    m_message->setText(m_model.lineMessage());
    m_message->setVisible(!m_model.lineMessage().isEmpty());
    m_schedule->refresh();
}

void PaymentFormScreen::save() {
    // The shortcut works without the button, so a running save, a form still loading or a text in
    // its place has to be stopped here.
    if (m_saving || m_state->isLoading() || !m_state->shownText().isEmpty())
        return;
    // values() either returns the checked values or leaves an error in the model. showErrors()
    // therefore runs before the early return, or the user would not see why nothing was saved.
    const std::optional<PlanPaymentValues> values = m_model.values(today());
    showErrors();
    if (!values)
        return;
    setSaving(true);
    // The id goes along as it is, empty for a new payment. The values were taken before the write
    // began.
    savePlanItem(this, m_router, m_providers, m_providers.planPaymentsRepositoryProvider, m_paymentId,
                 *values, {}, [this](const std::exception_ptr& error) { saveFailed(error); });
}

void PaymentFormScreen::saveFailed(const std::exception_ptr& error) {
    // Unlocks the form first, so the user can correct the choice and save again.
    setSaving(false);
    // The account or category went out of use after the form opened: say which, and offer the lists as
    // they are now. Nothing was written.
    if (const auto reference = rereadRefusedList(m_providers, error))
        m_model.refused(*reference);
    else
        m_model.failed(failureMessage(error));
    showErrors();
}

// Starting a save also clears the errors of the previous try; ending one leaves them alone, so
// saveFailed() can set its own message afterwards.
void PaymentFormScreen::setSaving(bool saving) {
    m_saving = saving;
    if (saving) {
        m_model.clearErrors();
        showErrors();
    }
    m_schedule->setSaving(saving);
    // The casts give the list one element type, which the loop needs because the four widgets have
    // different classes.
    for (QWidget* widget : {static_cast<QWidget*>(m_typeSwitch), static_cast<QWidget*>(m_account),
                            static_cast<QWidget*>(m_category), static_cast<QWidget*>(m_save)})
        widget->setEnabled(!saving);
}

// The clock is read on each call, so a form left open past midnight is checked against the new day
// when it is saved.
QString PaymentFormScreen::today() const {
    return todayIso(m_providers.clock().now());
}

} // namespace vovavev
