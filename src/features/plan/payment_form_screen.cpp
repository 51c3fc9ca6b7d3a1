#include "features/plan/payment_form_screen.h"

#include "core/money.h"
#include "data/database_provider.h"
#include "features/plan/plan_form.h"
#include "features/plan/schedule_editor.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/form_keys.h"
#include "shared/widgets/menu_box.h"
#include "shared/widgets/money_field.h"
#include "shared/widgets/note_field.h"
#include "shared/widgets/segmented_switch.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace vovavev {

PaymentFormScreen::PaymentFormScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Платёж")), m_providers(args.providers), m_router(args.router),
      m_paymentId(
          planFormId(args.route, QLatin1String("/plan/payment/:paymentId"), QStringLiteral("paymentId"))),
      m_type(operation_type::expense) {
    setObjectName(QStringLiteral("payment-form-screen"));
    m_loaded = !m_paymentId;

    QWidget* form = buildForm();
    setMessage({});
    m_schedule->start(planFormDay(args.route, m_providers.clock()));
    m_state = new AsyncStateView(form);
    body()->addWidget(m_state);
    body()->addStretch(1);
    addSaveShortcut(this, [this] { save(); });

    m_accountList = new FamilyWatcher<QString, QList<AccountBalance>>(
        m_providers.clock(), m_providers.accountListProvider, [](const QString& today) { return today; },
        this);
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
    m_comment = makePlanNoteField(QStringLiteral("Комментарий"), QStringLiteral("payment-comment"), form);

    m_typeSwitch = new SegmentedSwitch(form);
    m_typeSwitch->setObjectName(QStringLiteral("payment-type"));
    m_typeSwitch->addSegment(QStringLiteral("payment-type-expense"), QStringLiteral("Расход"),
                             operation_type::expense);
    m_typeSwitch->addSegment(QStringLiteral("payment-type-income"), QStringLiteral("Доход"),
                             operation_type::income);
    m_typeSwitch->setValue(m_type);
    m_typeSwitch->setMaximumWidth(360);
    connect(m_typeSwitch, &SegmentedSwitch::chosen, this, [this](const QString& type) {
        m_type = type;
        m_pickedCategory.reset();
        setMessage({});
        dataChanged();
    });

    m_account = new LabelledMenu(QStringLiteral("Счёт"), QStringLiteral("payment-account-"), form);
    m_noAccount = makeText(QStringLiteral("Выберите счёт"), TextStyle::bodyLarge, m_account);
    setMuted(m_noAccount);
    m_account->layout()->addWidget(m_noAccount);
    connect(m_account->menu(), &QComboBox::activated, this, [this](int index) {
        m_pickedAccount = m_account->menu()->itemData(index).toString();
        setMessage({});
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
        m_pickedCategory = m_category->menu()->itemData(index).toString();
        setMessage({});
        showChoices();
    });

    m_amount = new MoneyField(QStringLiteral("Сумма"), QStringLiteral("payment-amount"),
                              QStringLiteral("RUB"), form);
    m_amount->setHelperText(QStringLiteral("Пустую сумму вводят при выполнении"));
    m_amount->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(m_amount->edit(), &QLineEdit::textEdited, this, [this] { m_amount->setErrorText({}); });

    m_schedule = new ScheduleEditor(QStringLiteral("payment"), m_providers.clock(), form);

    m_message = makeErrorText({}, form);
    m_message->setObjectName(QStringLiteral("payment-message"));
    m_message->setWordWrap(true);
    m_save = makeButton(QStringLiteral("Сохранить"), ButtonStyle::filled, form);
    m_save->setObjectName(QStringLiteral("payment-save"));
    m_save->setToolTip(QStringLiteral("Ctrl+Enter"));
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
    readPlanItem(
        this, m_router, m_providers, m_providers.planPaymentsRepositoryProvider, *m_paymentId,
        QStringLiteral("Платёж уже удалён"),
        [this](const PlanPayment& payment) {
            m_title->setText(payment.title);
            m_comment->setText(payment.comment);
            m_type = payment.type;
            m_typeSwitch->setValue(m_type);
            m_pickedAccount = payment.accountId;
            m_pickedCategory = payment.categoryId;
            if (payment.amountMinor)
                m_amount->setAmount(*payment.amountMinor);
            m_schedule->load(payment.planSchedule());
            m_loaded = true;
            dataChanged();
        },
        [this](const std::exception_ptr& error) {
            m_loadError = error;
            dataChanged();
        });
}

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
    m_accounts.clear();
    for (const AccountBalance& balance : *accounts.data)
        if (paymentAccountAllowed(balance.account.archived, balance.account.type))
            m_accounts.append(balance);
    m_categories.clear();
    for (const Category& category : *categories.data)
        if (!category.archived && category.kind == m_type)
            m_categories.append(category);
    showChoices();
    m_state->showContent();
    if (!m_focused) {
        m_focused = true;
        setFirstFocus(m_title->edit());
    }
}

void PaymentFormScreen::showChoices() {
    // The pick while it is still offered, else the first cash account, else the first account.
    const AccountBalance* chosenAccount = nullptr;
    for (const AccountBalance& balance : m_accounts)
        if (m_pickedAccount && balance.account.id == *m_pickedAccount)
            chosenAccount = &balance;
    for (const AccountBalance& balance : m_accounts)
        if (!chosenAccount && balance.account.type == account_type::cash)
            chosenAccount = &balance;
    if (!chosenAccount && !m_accounts.isEmpty())
        chosenAccount = &m_accounts.first();
    QList<std::pair<QString, QString>> accountEntries;
    for (const AccountBalance& balance : m_accounts)
        accountEntries.append({balance.account.name + QStringLiteral(" · ") +
                                   formatAccountMoney(balance.balanceMinor, balance.account.currencyCode),
                               balance.account.id});
    const QString accountId = chosenAccount ? chosenAccount->account.id : QString();
    fillMenu(m_account->menu(), accountEntries, accountId);
    m_account->menu()->setObjectName(QStringLiteral("payment-account-") + accountId);
    m_account->menu()->setVisible(!m_accounts.isEmpty());
    m_noAccount->setVisible(m_accounts.isEmpty());
    showPaymentCurrency(m_amount,
                        chosenAccount ? chosenAccount->account.currencyCode : QStringLiteral("RUB"));

    const Category* chosenCategory = nullptr;
    for (const Category& category : m_categories)
        if (m_pickedCategory && category.id == *m_pickedCategory)
            chosenCategory = &category;
    if (!chosenCategory && !m_categories.isEmpty())
        chosenCategory = &m_categories.first();
    QList<std::pair<QString, QString>> categoryEntries;
    for (const Category& category : m_categories)
        categoryEntries.append({category.name, category.id});
    const QString categoryId = chosenCategory ? chosenCategory->id : QString();
    fillMenu(m_category->menu(), categoryEntries, categoryId);
    m_category->menu()->setObjectName(QStringLiteral("payment-category-") + m_type + u'-' + categoryId);
    m_category->menu()->setVisible(!m_categories.isEmpty());
    m_noCategory->setVisible(m_categories.isEmpty());
}

std::optional<std::optional<qint64>> PaymentFormScreen::checkedAmount() {
    // Empty: the amount is asked for when the payment is done.
    if (m_amount->text().trimmed().isEmpty())
        return std::optional<qint64>();
    if (const std::optional<qint64> amount = checkedPaymentAmount(m_amount))
        return amount;
    return std::nullopt;
}

void PaymentFormScreen::save() {
    if (m_saving || m_state->isLoading() || !m_state->shownText().isEmpty())
        return;
    const std::optional<QString> title =
        checkedPlanTitle(m_title, QStringLiteral("Укажите название платежа"));
    if (!title)
        return;
    const std::optional<std::optional<qint64>> amount = checkedAmount();
    if (!amount)
        return;
    const int accountIndex = m_account->menu()->currentIndex();
    if (m_accounts.isEmpty() || accountIndex < 0) {
        setMessage(QStringLiteral("Выберите счёт"));
        return;
    }
    if (m_categories.isEmpty()) {
        setMessage(QStringLiteral("Сначала добавьте категорию в Справочнике"));
        return;
    }
    const int categoryIndex = m_category->menu()->currentIndex();
    if (categoryIndex < 0) {
        setMessage(QStringLiteral("Выберите категорию"));
        return;
    }
    if (!m_schedule->check())
        return;
    const PlanSchedule schedule = m_schedule->schedule();
    const QString accountName = m_accounts.value(accountIndex).account.name;
    const QString categoryName = m_categories.value(categoryIndex).name;
    const PlanPaymentValues values{.accountId = m_account->menu()->itemData(accountIndex).toString(),
                                   .amountMinor = *amount,
                                   .categoryId = m_category->menu()->itemData(categoryIndex).toString(),
                                   .comment = m_comment->text(),
                                   .dayOfMonth = schedule.dayOfMonth,
                                   .endOn = schedule.endOn,
                                   .lastDayOfMonth = schedule.lastDayOfMonth,
                                   .schedule = schedule.schedule,
                                   .startOn = schedule.startOn,
                                   .title = *title,
                                   .type = m_type,
                                   .weekdays = schedule.weekdays};
    setSaving(true);
    savePlanItem(
        this, m_router, m_providers, m_providers.planPaymentsRepositoryProvider, m_paymentId, values, {},
        [this, accountName, categoryName, title = *title](const std::exception_ptr& error) {
            setSaving(false);
            // The account or category went out of use after the form opened: say which, and offer the
            // lists as they are now. Nothing was written.
            try {
                std::rethrow_exception(error);
            } catch (const std::invalid_argument& refused) {
                const QString field = QString::fromUtf8(refused.what());
                if (field == QLatin1String("accountId")) {
                    setMessage(QStringLiteral("Счёт «%1» убран в архив или удалён. Выберите другой счёт")
                                   .arg(accountName));
                    m_providers.invalidate(WriteGroup::accounts);
                    return;
                }
                if (field == QLatin1String("categoryId")) {
                    setMessage(
                        QStringLiteral("Категория «%1» убрана в архив или удалена. Выберите другую категорию")
                            .arg(categoryName));
                    m_providers.invalidate(WriteGroup::categories);
                    return;
                }
            } catch (...) {
            }
            setMessage(
                QStringLiteral("Не удалось сохранить платёж «%1»: %2").arg(title, failureMessage(error)));
        });
}

void PaymentFormScreen::setSaving(bool saving) {
    m_saving = saving;
    if (saving) {
        m_title->setErrorText({});
        m_amount->setErrorText({});
        m_schedule->clearErrors();
        setMessage({});
    }
    m_schedule->setSaving(saving);
    for (QWidget* widget : {static_cast<QWidget*>(m_typeSwitch), static_cast<QWidget*>(m_account),
                            static_cast<QWidget*>(m_category), static_cast<QWidget*>(m_save)})
        widget->setEnabled(!saving);
}

void PaymentFormScreen::setMessage(const QString& message) {
    const bool onCategory = message == QLatin1String("Выберите категорию");
    m_categoryError->setVisible(onCategory);
    m_message->setText(onCategory ? QString() : message);
    m_message->setVisible(!onCategory && !message.isEmpty());
}

} // namespace vovavev
