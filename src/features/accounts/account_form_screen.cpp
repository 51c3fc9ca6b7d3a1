#include "features/accounts/account_form_screen.h"

#include "core/input_format.h"
#include "core/money.h"
#include "data/database_provider.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/color_dots.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/form_keys.h"
#include "shared/widgets/menu_box.h"
#include "shared/widgets/money_field.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"
#include "shared/widgets/typed_line_edit.h"
#include "state/when_finished.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

namespace {

// Why the rate field refused what was typed.
QString rateRefusal(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char(' ')).remove(QLatin1Char('%')).replace(QLatin1Char('.'), QLatin1Char(','));
    const QStringList pieces = digits.split(QLatin1Char(','));
    if (pieces.size() == 2 && pieces.at(1).size() > 2)
        return QStringLiteral("Не больше двух знаков после запятой");
    return QStringLiteral("Ставка — число от 0 до 100 %");
}

} // namespace

namespace {

std::optional<QString> accountIdOf(const RouteMatch& route) {
    if (!route.pattern.endsWith(QLatin1String(":id")))
        return std::nullopt;
    return route.parameter(QStringLiteral("id"));
}

} // namespace

AccountFormScreen::AccountFormScreen(const ScreenArgs& args)
    : ScreenPage(accountIdOf(args.route) ? QStringLiteral("Счёт")
                 : args.route.pattern.startsWith(QLatin1String("/more/deposits"))
                     ? QStringLiteral("Новый депозит")
                     : QStringLiteral("Новый счёт")),
      m_providers(args.providers), m_router(args.router), m_accountId(accountIdOf(args.route)),
      m_depositRoute(args.route.pattern.startsWith(QLatin1String("/more/deposits"))) {
    buildForm();
    connect(&m_providers.bankListProvider, &ProviderBase::changed, this, &AccountFormScreen::showBanks);
    showBanks();
    load();
}

void AccountFormScreen::buildForm() {
    m_form = new QWidget(bodyWidget());
    m_state = new AsyncStateView(m_form, bodyWidget());
    body()->addWidget(m_state);
    // A stretch at the end lets the column take the full height, so wrapping rows get what they need.
    body()->addStretch(1);
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(20);

    m_name = new TextField(QStringLiteral("Название"), QStringLiteral("account-name"), m_form);
    attachSentenceCapitalization(m_name->edit());
    connect(m_name->edit(), &QLineEdit::textEdited, this, [this] {
        m_nameTouched = true;
        checkName();
    });
    connect(m_name->edit(), &QLineEdit::editingFinished, this, [this] {
        m_nameTouched = true;
        checkName();
    });
    connect(m_name->edit(), &QLineEdit::textChanged, this, &AccountFormScreen::refreshSave);
    column->addWidget(m_name);
    column->addWidget(makeLengthCounter(m_name->edit(), 40, m_form));

    auto* type = new LabelledMenu(QStringLiteral("Тип"), QStringLiteral("account-type"), m_form);
    m_type = type->menu();
    for (const QString& type : accountTypes())
        m_type->addItem(accountTypeName(type), type);
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] {
        showType();
        showBanks();
        refreshSave();
    });
    column->addWidget(type);

    // The bank: an existing one from the menu, or a new name typed into the field.
    m_bankBlock = new QWidget(m_form);
    auto* bankColumn = new QVBoxLayout(m_bankBlock);
    bankColumn->setContentsMargins(0, 0, 0, 0);
    bankColumn->setSpacing(12);
    auto* bankPick = new LabelledMenu(QStringLiteral("Банк"), QStringLiteral("bank-pick-"), m_bankBlock);
    m_bankPick = bankPick->menu();
    connect(m_bankPick, &QComboBox::activated, this, [this](int index) {
        chooseBank(m_bankPick->itemData(index).toString());
        refreshSave();
    });
    m_banksState = new AsyncStateView(bankPick, m_bankBlock);
    m_banksState->setCompact(true);
    bankColumn->addWidget(m_banksState);
    auto* newBankRow = new QHBoxLayout;
    newBankRow->setSpacing(12);
    m_newBank = new TextField(QStringLiteral("Банк"), QStringLiteral("account-bank-name"), m_bankBlock);
    m_newBank->edit()->setMaxLength(40);
    attachSentenceCapitalization(m_newBank->edit());
    connect(m_newBank->edit(), &QLineEdit::textChanged, this, [this] {
        checkNewBank();
        showBanks();
        refreshSave();
    });
    connect(m_newBank->edit(), &QLineEdit::returnPressed, this, &AccountFormScreen::addBank);
    m_addBank = makeButton(QStringLiteral("Добавить"), ButtonStyle::tonal, m_bankBlock);
    m_addBank->setObjectName(QStringLiteral("account-bank-add"));
    connect(m_addBank, &QPushButton::clicked, this, &AccountFormScreen::addBank);
    newBankRow->addWidget(m_newBank, 1);
    // Level with the line edit, not with the error text under it.
    auto* addColumn = new QVBoxLayout;
    addColumn->addSpacing(m_newBank->layout()->itemAt(0)->sizeHint().height() + 6);
    addColumn->addWidget(m_addBank);
    addColumn->addStretch(1);
    newBankRow->addLayout(addColumn);
    bankColumn->addLayout(newBankRow);
    column->addWidget(m_bankBlock);

    auto* currency = new LabelledMenu(QStringLiteral("Валюта"), QStringLiteral("account-currency"), m_form);
    m_currency = currency->menu();
    m_currency->setMaxVisibleItems(12);
    for (const AppCurrency& currency : appCurrencies())
        m_currency->addItem(currency.name + QStringLiteral(" (") + currency.code + QLatin1Char(')'),
                            currency.code);
    column->addWidget(currency);

    m_opening = new MoneyField(QStringLiteral("Начальный остаток"), QStringLiteral("account-opening"),
                               QStringLiteral("RUB"), m_form);
    m_opening->setHelperText(QStringLiteral("Сколько уже было на счёте до первой операции в приложении"));
    connect(m_currency, &QComboBox::currentIndexChanged, this,
            [this] { m_opening->setCurrency(currencyCode()); });
    connect(m_opening->edit(), &QLineEdit::textChanged, this, [this] {
        m_opening->setErrorText(moneyTextTooLarge(m_opening->text()) ? kAmountTooLargeMessage : QString());
        refreshSave();
    });
    column->addWidget(m_opening);

    auto* colorBlock = new QWidget(m_form);
    auto* colorColumn = new QVBoxLayout(colorBlock);
    colorColumn->setContentsMargins(0, 0, 0, 0);
    colorColumn->setSpacing(6);
    colorColumn->addWidget(makeText(QStringLiteral("Цвет"), TextStyle::titleSmall, colorBlock));
    m_colors = new ColorDots(QStringLiteral("account-color-"), colorBlock);
    colorColumn->addWidget(m_colors);
    column->addWidget(colorBlock);

    m_depositBlock = new QWidget(m_form);
    auto* depositColumn = new QVBoxLayout(m_depositBlock);
    depositColumn->setContentsMargins(0, 0, 0, 0);
    depositColumn->setSpacing(20);
    m_rate = new TextField(QStringLiteral("Ставка"), QStringLiteral("account-rate"), m_depositBlock);
    attachTypingFilter(m_rate->edit(), CheckingFilter([this](const QString& text) {
                           const std::optional<QString> tidied = formatRateInput(text);
                           m_rate->setErrorText(tidied ? QString() : rateRefusal(text));
                           return tidied;
                       }));
    attachSuffix(m_rate->edit(), QStringLiteral("%"));
    connect(m_rate->edit(), &QLineEdit::textChanged, this, &AccountFormScreen::refreshSave);
    depositColumn->addWidget(m_rate);
    auto* days = new QHBoxLayout;
    days->setSpacing(16);
    m_opened = new CalendarDayField(QStringLiteral("Дата открытия"), QStringLiteral("account-opened"),
                                    m_depositBlock);
    m_maturity = new CalendarDayField(QStringLiteral("Дата окончания"), QStringLiteral("account-maturity"),
                                      m_depositBlock);
    for (CalendarDayField* field : {m_opened, m_maturity}) {
        field->setHintText(QStringLiteral("22.10.2026"));
        field->setClearable(true);
        field->setClock(&m_providers.clock());
        connect(field, &CalendarDayField::dayChanged, this, [this] {
            checkDays();
            refreshSave();
        });
        days->addWidget(field, 1, Qt::AlignTop);
    }
    depositColumn->addLayout(days);
    column->addWidget(m_depositBlock);

    m_save = makeButton(QStringLiteral("Сохранить"), ButtonStyle::filled, m_form);
    m_save->setObjectName(QStringLiteral("account-save"));
    connect(m_save, &QPushButton::clicked, this, &AccountFormScreen::save);
    addSaveShortcut(this, [this] { save(); });
    column->addSpacing(4);
    column->addWidget(m_save, 0, Qt::AlignLeft);

    setTabOrder(m_name->edit(), m_type);
    setTabOrder(m_type, m_bankPick);
    setTabOrder(m_bankPick, m_newBank->edit());
    setTabOrder(m_newBank->edit(), m_addBank);
    setTabOrder(m_addBank, m_currency);
    setTabOrder(m_currency, m_opening->edit());
}

void AccountFormScreen::load() {
    if (!m_accountId) {
        Account fresh;
        fresh.type = m_depositRoute ? QString(account_type::deposit) : QString(account_type::cash);
        fresh.currencyCode = QStringLiteral("RUB");
        fresh.currencySign = QStringLiteral("₽");
        fresh.color = m_depositRoute ? QStringLiteral("teal") : QStringLiteral("green");
        fill(fresh);
        setFirstFocus(m_name->edit());
        return;
    }
    m_state->showLoading();
    const QString id = *m_accountId;
    whenFinished(
        m_providers.onDatabase(m_providers.accountsRepositoryProvider,
                               [id](AccountsRepository& accounts) { return accounts.find(id); }),
        this,
        [this](const std::optional<Account>& account) {
            if (!account) {
                showSnackBar(this, QStringLiteral("Счёт уже удалён"));
                leave();
                return;
            }
            fill(*account);
            setFirstFocus(m_name->edit());
        },
        [this](const std::exception_ptr&) {
            showSnackBar(this, QStringLiteral("Не удалось открыть счёт"));
            leave();
        });
}

void AccountFormScreen::fill(const Account& account) {
    m_name->setText(account.name);
    m_type->setCurrentIndex(std::max(0, int(accountTypes().indexOf(account.type))));
    m_currency->setCurrentIndex(std::max(0, m_currency->findData(currencyByCode(account.currencyCode).code)));
    m_opening->setAmount(account.openingMinor);
    m_colors->setColor(accountColorKeys().contains(account.color) ? account.color : QStringLiteral("green"));
    m_rate->setText(account.annualRateBps ? rateFieldText(*account.annualRateBps) : QString());
    m_opened->setValue(account.openedOn);
    m_maturity->setValue(account.maturityOn);
    m_chosenBankId = account.bankId;
    m_loaded = true;
    m_state->showContent();
    showType();
    showBanks();
    checkDays();
    refreshSave();
}

AccountDraft AccountFormScreen::draft() const {
    return {.name = m_name->text(),
            .type = m_type->currentData().toString(),
            .openingText = m_opening->text(),
            .chosenBankId = m_chosenBankId,
            .newBankText = m_newBank->text(),
            .rateText = m_rate->text(),
            .openedOn = m_opened->value(),
            .maturityOn = m_maturity->value()};
}

QString AccountFormScreen::currencyCode() const {
    return m_currency->currentData().toString();
}

void AccountFormScreen::showType() {
    const QString type = m_type->currentData().toString();
    m_bankBlock->setVisible(type != account_type::cash);
    m_depositBlock->setVisible(type == account_type::deposit);
}

void AccountFormScreen::showBanks() {
    const auto& state = m_providers.bankListProvider.read();
    if (state.hasData())
        m_banks = *state.data;
    // The menu only when there are banks to choose from; in its place the progress or the failure.
    m_banksState->setVisible(!m_banksState->show(state) || !m_banks.isEmpty());
    // Two fields both labelled "Банк" read as one repeated; beside the menu the field is for a new bank.
    m_newBank->setLabel(m_banks.isEmpty() ? QStringLiteral("Банк") : QStringLiteral("Новый банк"));

    const QSignalBlocker blocker(m_bankPick);
    m_bankPick->clear();
    int chosen = -1;
    for (const BankName& bank : m_banks) {
        if (m_chosenBankId && bank.id == *m_chosenBankId)
            chosen = m_bankPick->count();
        m_bankPick->addItem(bank.name, bank.id);
    }
    m_bankPick->setCurrentIndex(chosen);
    const bool deposit = m_type->currentData().toString() == account_type::deposit;
    m_bankPick->setPlaceholderText(
        chosen < 0 && m_newBank->text().isEmpty()
            ? (deposit ? QStringLiteral("Укажите банк депозита") : QStringLiteral("Укажите название банка"))
            : QString());
    m_bankPick->setObjectName(QStringLiteral("bank-pick-") + (chosen < 0 ? QString() : *m_chosenBankId));
}

void AccountFormScreen::chooseBank(const std::optional<QString>& bankId) {
    m_chosenBankId = bankId;
    showBanks();
}

std::optional<BankName> AccountFormScreen::bankNamed(const QString& name) const {
    for (const BankName& bank : m_banks)
        if (bankNamesMatch(name, bank.name))
            return bank;
    return std::nullopt;
}

void AccountFormScreen::checkNewBank() {
    m_newBank->setErrorText(bankNamed(m_newBank->text()) ? QStringLiteral("Такой банк уже есть") : QString());
}

void AccountFormScreen::addBank() {
    const QString name = m_newBank->text().trimmed();
    if (name.isEmpty()) {
        m_newBank->setErrorText(QStringLiteral("Укажите название банка"));
        return;
    }
    if (const std::optional<BankName> existing = bankNamed(name)) {
        chooseBank(existing->id);
        m_newBank->setErrorText(QStringLiteral("Такой банк уже есть"));
        refreshSave();
        return;
    }
    if (m_busy)
        return;
    m_busy = true;
    refreshSave();
    writeOnDatabase(
        this, m_providers, m_providers.accountsRepositoryProvider,
        [name](AccountsRepository& accounts) { return accounts.addBank(name); },
        {WriteGroup::banks, QStringLiteral("Не удалось добавить банк")},
        [this](const BankName& bank) {
            m_busy = false;
            m_chosenBankId = bank.id;
            if (!bankNamed(bank.name))
                m_banks.append(bank);
            m_newBank->edit()->clear();
            showBanks();
            refreshSave();
        },
        [this](const std::exception_ptr&) {
            m_busy = false;
            refreshSave();
        });
}

void AccountFormScreen::checkName() {
    m_name->setErrorText(
        m_nameTouched && m_name->text().trimmed().isEmpty() ? QStringLiteral("Укажите название") : QString());
}

void AccountFormScreen::checkDays() {
    m_maturity->setErrorText(depositDaysInverted(m_opened->value(), m_maturity->value())
                                 ? std::optional(QStringLiteral("Дата окончания раньше даты открытия"))
                                 : std::nullopt);
}

void AccountFormScreen::refreshSave() {
    m_save->setEnabled(m_loaded && !m_busy && accountDraftCanSave(draft()));
}

void AccountFormScreen::save() {
    const AccountDraft form = draft();
    if (!m_loaded || m_busy || !accountDraftCanSave(form))
        return;
    const bool deposit = form.type == account_type::deposit;
    AccountValues values{.annualRateBps = deposit ? parseRateBps(form.rateText) : std::nullopt,
                         .bankName = {},
                         .color = m_colors->color(),
                         .currencyCode = currencyCode(),
                         .maturityOn = deposit ? form.maturityOn : std::nullopt,
                         .name = form.name,
                         .openedOn = deposit ? form.openedOn : std::nullopt,
                         .openingMinor = parseMoney(form.openingText).value_or(0),
                         .type = form.type};

    // The bank: the chosen one while the field is empty, else the bank the field names, made if new.
    bool newBank = false;
    if (form.type != account_type::cash) {
        const QString typed = form.newBankText.trimmed();
        if (typed.isEmpty()) {
            for (const BankName& bank : m_banks)
                if (m_chosenBankId && bank.id == *m_chosenBankId)
                    values.bankName = bank.name;
        } else if (const std::optional<BankName> existing = bankNamed(typed)) {
            chooseBank(existing->id);
            values.bankName = existing->name;
        } else {
            values.bankName = typed;
            newBank = true;
        }
        if (values.bankName.isEmpty()) {
            m_newBank->setErrorText(QStringLiteral("Укажите название банка"));
            return;
        }
    }

    enum class Outcome { saved, missing };
    struct Result {
        Outcome outcome = Outcome::saved;
        std::optional<BankName> bank;
    };
    m_busy = true;
    refreshSave();
    const std::optional<QString> accountId = m_accountId;
    writeOnDatabase(
        this, m_providers, m_providers.accountsRepositoryProvider,
        [values, newBank, accountId](AccountsRepository& accounts) {
            Result result;
            if (newBank)
                result.bank = accounts.addBank(values.bankName);
            if (accountId) {
                const std::optional<Account> account = accounts.find(*accountId);
                if (!account) {
                    result.outcome = Outcome::missing;
                    return result;
                }
                accounts.update(*account, values);
            } else {
                accounts.create(values);
            }
            return result;
        },
        {},
        [this](const Result& result) {
            m_busy = false;
            if (result.bank) {
                m_chosenBankId = result.bank->id;
                m_providers.invalidate(WriteGroup::banks);
            }
            if (result.outcome == Outcome::missing) {
                showSnackBar(this, QStringLiteral("Счёт уже удалён"));
                leave();
                return;
            }
            m_providers.invalidate(WriteGroup::accounts);
            leave();
        },
        [this](const std::exception_ptr& error) {
            m_busy = false;
            refreshSave();
            try {
                std::rethrow_exception(error);
            } catch (const AccountSaveException&) {
                // The form's own checks explain every rule; the refusal itself stays quiet.
            } catch (...) {
                showSnackBar(this, QStringLiteral("Не удалось сохранить счёт"));
            }
        });
}

void AccountFormScreen::leave() {
    // Only while the form is what the user sees: a late answer must not close another section's page.
    if (m_router.currentPage() == this)
        m_router.pop();
}

} // namespace vovavev
