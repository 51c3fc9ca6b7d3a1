#include "features/plan/payment_form_screen.h"

#include "core/calendar_date.h"
#include "core/input_format.h"
#include "core/money.h"
#include "data/database_provider.h"
#include "features/home/list_state.h"
#include "features/plan/plan_screen.h"
#include "features/plan/schedule_editor.h"
#include "features/transactions/operation_form_model.h"
#include "features/transactions/operation_form_widgets.h"
#include "shared/widgets/menu_box.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"
#include "shared/widgets/typed_line_edit.h"
#include "state/when_finished.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <stdexcept>

namespace vovavev {

namespace {

constexpr int titleLimit = 80;
constexpr int commentLimit = 200;

QWidget* block(QWidget* parent, int spacing) {
    auto* widget = new QWidget(parent);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return widget;
}

} // namespace

PaymentFormScreen::PaymentFormScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Платёж")), m_providers(args.providers), m_router(args.router),
      m_today(todayIso(args.providers.clock().now())), m_type(operation_type::expense) {
    setObjectName(QStringLiteral("payment-form-screen"));
    if (args.route.pattern == QLatin1String("/plan/payment/:paymentId"))
        m_paymentId = args.route.parameter(QStringLiteral("paymentId"));
    m_loaded = !m_paymentId;

    QWidget* form = buildForm();
    setMessage({});
    m_schedule->start(planRouteDay(args.route).value_or(m_today));
    m_state = new ListState(form);
    body()->addWidget(m_state, 1);

    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &PaymentFormScreen::save);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &PaymentFormScreen::leave);

    connect(&m_providers.accountListProvider(m_today), &ProviderBase::changed, this,
            &PaymentFormScreen::dataChanged);
    connect(&m_providers.categoryListProvider, &ProviderBase::changed, this, &PaymentFormScreen::dataChanged);
    startLoading();
    dataChanged();
}

QWidget* PaymentFormScreen::buildForm() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(18);

    m_title = new TextField(QStringLiteral("Название"), QStringLiteral("payment-title"), form);
    m_title->edit()->setMaxLength(titleLimit);
    connect(m_title->edit(), &QLineEdit::textChanged, this, [this] {
        if (!m_title->text().trimmed().isEmpty())
            m_title->setErrorText({});
    });
    m_comment = new TextField(QStringLiteral("Комментарий"), QStringLiteral("payment-comment"), form);
    m_comment->edit()->setMaxLength(commentLimit);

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

    QWidget* accountBlock = block(form, 6);
    QLabel* accountLabel = makeText(QStringLiteral("Счёт"), TextStyle::titleSmall, accountBlock);
    m_account = new MenuBox(accountBlock);
    m_account->setFocusPolicy(Qt::StrongFocus);
    accountLabel->setBuddy(m_account);
    m_noAccount = makeText(QStringLiteral("Выберите счёт"), TextStyle::bodyLarge, accountBlock);
    setMuted(m_noAccount);
    connect(m_account, &QComboBox::activated, this, [this](int index) {
        m_pickedAccount = m_account->itemData(index).toString();
        setMessage({});
        showChoices();
    });
    for (QWidget* widget : {static_cast<QWidget*>(accountLabel), static_cast<QWidget*>(m_account),
                            static_cast<QWidget*>(m_noAccount)})
        accountBlock->layout()->addWidget(widget);

    QWidget* categoryBlock = block(form, 6);
    QLabel* categoryLabel = makeText(QStringLiteral("Категория"), TextStyle::titleSmall, categoryBlock);
    m_category = new MenuBox(categoryBlock);
    m_category->setFocusPolicy(Qt::StrongFocus);
    categoryLabel->setBuddy(m_category);
    m_noCategory = makeText(QStringLiteral("Сначала добавьте категорию в Справочнике"), TextStyle::bodyLarge,
                            categoryBlock);
    setMuted(m_noCategory);
    m_categoryError = makeErrorText(QStringLiteral("Выберите категорию"), categoryBlock);
    connect(m_category, &QComboBox::activated, this, [this](int index) {
        m_pickedCategory = m_category->itemData(index).toString();
        setMessage({});
        showChoices();
    });
    for (QWidget* widget : {static_cast<QWidget*>(categoryLabel), static_cast<QWidget*>(m_category),
                            static_cast<QWidget*>(m_noCategory), static_cast<QWidget*>(m_categoryError)})
        categoryBlock->layout()->addWidget(widget);

    m_amount = new TextField(QStringLiteral("Сумма"), QStringLiteral("payment-amount"), form);
    m_amount->setHelperText(QStringLiteral("Пустую сумму вводят при выполнении"));
    m_amount->edit()->setPlaceholderText(QStringLiteral("0,00"));
    m_amount->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    attachMoneyInputFormatter(m_amount->edit());
    connect(m_amount->edit(), &QLineEdit::textEdited, this, [this] { m_amount->setErrorText({}); });
    m_amountSuffix = makeText(QStringLiteral("₽"), TextStyle::bodyLarge, form);
    setMuted(m_amountSuffix);
    auto* amountRow = new QHBoxLayout;
    amountRow->setSpacing(10);
    amountRow->addWidget(m_amount, 1);
    amountRow->addWidget(m_amountSuffix, 0, Qt::AlignTop);
    m_amountSuffix->setContentsMargins(0, 34, 0, 0);

    m_schedule = new ScheduleEditor(QStringLiteral("payment"), m_providers.clock(), form);

    m_messageLabel = makeErrorText({}, form);
    m_messageLabel->setObjectName(QStringLiteral("payment-message"));
    m_messageLabel->hide();
    m_save = makeButton(QStringLiteral("Сохранить"), ButtonStyle::filled, form);
    m_save->setObjectName(QStringLiteral("payment-save"));
    m_save->setToolTip(QStringLiteral("Ctrl+Enter"));
    connect(m_save, &QPushButton::clicked, this, &PaymentFormScreen::save);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_save);
    buttons->addStretch(1);

    column->addWidget(m_title);
    column->addWidget(m_comment);
    column->addWidget(m_typeSwitch);
    column->addWidget(accountBlock);
    column->addWidget(categoryBlock);
    column->addLayout(amountRow);
    column->addWidget(m_schedule);
    column->addWidget(m_messageLabel);
    column->addLayout(buttons);
    column->addStretch(1);
    return form;
}

void PaymentFormScreen::startLoading() {
    if (!m_paymentId)
        return;
    whenFinished(
        m_providers.onDatabase(
            m_providers.planPaymentsRepositoryProvider,
            [id = *m_paymentId](PlanPaymentsRepository& payments) { return payments.find(id); }),
        this,
        [this](const std::optional<PlanPayment>& payment) {
            if (!payment) {
                // Deleted meanwhile: nothing to edit.
                leave();
                return;
            }
            m_title->setText(payment->title);
            m_comment->setText(payment->comment);
            m_type = payment->type;
            m_typeSwitch->setValue(m_type);
            m_pickedAccount = payment->accountId;
            m_pickedCategory = payment->categoryId;
            if (payment->amountMinor)
                m_amount->setText(formatMoneyInputValue(*payment->amountMinor));
            m_schedule->load(payment->planSchedule());
            m_loaded = true;
            dataChanged();
        },
        [this](const std::exception_ptr&) {
            m_failed = true;
            dataChanged();
        });
}

void PaymentFormScreen::dataChanged() {
    const auto& accounts = m_providers.accountListProvider(m_today).read();
    const auto& categories = m_providers.categoryListProvider.read();
    if (m_failed || accounts.hasError() || categories.hasError()) {
        m_state->showText(QStringLiteral("Не удалось открыть список"));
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
    if (!m_shown) {
        m_shown = true;
        m_title->edit()->setFocus();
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

    m_account->clear();
    for (const AccountBalance& balance : m_accounts)
        m_account->addItem(accountEntryText(balance), balance.account.id);
    m_account->setCurrentIndex(chosenAccount ? m_account->findData(chosenAccount->account.id) : -1);
    m_account->setObjectName(QStringLiteral("payment-account-") +
                             (chosenAccount ? chosenAccount->account.id : QString()));
    m_account->setVisible(!m_accounts.isEmpty());
    m_noAccount->setVisible(m_accounts.isEmpty());
    m_amountSuffix->setText(chosenAccount ? currencySuffix(chosenAccount->account.currencyCode)
                                          : QStringLiteral("₽"));

    const Category* chosenCategory = nullptr;
    for (const Category& category : m_categories)
        if (m_pickedCategory && category.id == *m_pickedCategory)
            chosenCategory = &category;
    if (!chosenCategory && !m_categories.isEmpty())
        chosenCategory = &m_categories.first();
    m_category->clear();
    for (const Category& category : m_categories)
        m_category->addItem(category.name, category.id);
    m_category->setCurrentIndex(chosenCategory ? m_category->findData(chosenCategory->id) : -1);
    m_category->setObjectName(QStringLiteral("payment-category-") + m_type + u'-' +
                              (chosenCategory ? chosenCategory->id : QString()));
    m_category->setVisible(!m_categories.isEmpty());
    m_noCategory->setVisible(m_categories.isEmpty());
}

void PaymentFormScreen::save() {
    if (m_saving || m_state->isLoading() || !m_state->shownText().isEmpty())
        return;
    const QString title = m_title->text().trimmed();
    if (title.isEmpty() || title.size() > titleLimit) {
        m_title->setErrorText(QStringLiteral("Укажите название платежа"));
        return;
    }
    const QString amountText = m_amount->text().trimmed();
    std::optional<qint64> amount;
    if (!amountText.isEmpty()) {
        amount = parseMoney(amountText);
        if (!amount || *amount < 1) {
            m_amount->setErrorText(QStringLiteral("Укажите сумму больше нуля"));
            return;
        }
    }
    const int accountIndex = m_account->currentIndex();
    if (m_accounts.isEmpty() || accountIndex < 0) {
        setMessage(QStringLiteral("Выберите счёт"));
        return;
    }
    if (m_categories.isEmpty()) {
        setMessage(QStringLiteral("Сначала добавьте категорию в Справочнике"));
        return;
    }
    const int categoryIndex = m_category->currentIndex();
    if (categoryIndex < 0) {
        setMessage(QStringLiteral("Выберите категорию"));
        return;
    }
    if (m_schedule->weekdaysMissing()) {
        m_schedule->setWeekdayError(true);
        return;
    }
    if (m_schedule->endBeforeStart()) {
        m_schedule->setEndError(true);
        return;
    }
    const PlanSchedule schedule = m_schedule->schedule();
    const QString accountName = m_accounts.value(accountIndex).account.name;
    const QString categoryName = m_categories.value(categoryIndex).name;
    const PlanPaymentValues values{.accountId = m_account->itemData(accountIndex).toString(),
                                   .amountMinor = amount,
                                   .categoryId = m_category->itemData(categoryIndex).toString(),
                                   .comment = m_comment->text(),
                                   .dayOfMonth = schedule.dayOfMonth,
                                   .endOn = schedule.endOn,
                                   .lastDayOfMonth = schedule.lastDayOfMonth,
                                   .schedule = schedule.schedule,
                                   .startOn = schedule.startOn,
                                   .title = title,
                                   .type = m_type,
                                   .weekdays = schedule.weekdays};
    setSaving(true);
    whenFinished(
        m_providers.onDatabase(m_providers.planPaymentsRepositoryProvider,
                               [id = m_paymentId, values](PlanPaymentsRepository& payments) {
                                   if (id)
                                       payments.update(*id, values);
                                   else
                                       payments.insert(values);
                               }),
        this,
        [this] {
            m_providers.planPaymentsDayProvider.invalidate();
            m_providers.upcomingPaymentsProvider.invalidate();
            leave();
        },
        [this, accountName, categoryName, title](const std::exception_ptr& error) {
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
                    m_providers.accountListProvider.invalidate();
                    return;
                }
                if (field == QLatin1String("categoryId")) {
                    setMessage(
                        QStringLiteral("Категория «%1» убрана в архив или удалена. Выберите другую категорию")
                            .arg(categoryName));
                    m_providers.categoryListProvider.invalidate();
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
        m_schedule->setWeekdayError(false);
        m_schedule->setEndError(false);
        setMessage({});
    }
    m_schedule->setSaving(saving);
    for (QWidget* widget : {static_cast<QWidget*>(m_typeSwitch), static_cast<QWidget*>(m_account),
                            static_cast<QWidget*>(m_category), static_cast<QWidget*>(m_save)})
        widget->setEnabled(!saving);
}

void PaymentFormScreen::setMessage(const QString& message) {
    m_message = message;
    const bool onCategory = message == QLatin1String("Выберите категорию");
    m_categoryError->setVisible(onCategory);
    m_messageLabel->setText(onCategory ? QString() : message);
    m_messageLabel->setVisible(!onCategory && !message.isEmpty());
}

void PaymentFormScreen::leave() {
    if (m_router.canPop())
        m_router.pop();
}

} // namespace vovavev
