/*
 * Builds and runs the form that creates an account or edits one. Widget signals write into
 * m_model, and the show functions and refreshSave() then redraw errors, banks, blocks and the save
 * button from it, so the rules stay in the model and the page only mirrors them. buildForm() must
 * run first, since the rest touches its widgets. load() then starts a fresh account or reads a
 * stored one, and both go through fill(). Database writes answer later through callbacks, and
 * m_busy lets only one of them run at a time.
 */
#include "features/accounts/account_form_screen.h"

#include "core/input_format.h"
#include "core/money.h"
#include "data/database_provider.h"
#include "features/accounts/account_texts.h"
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

// The id of the account to edit, or none for a new account. The route's pattern decides, not the
// parameter: only a pattern ending in ":id" yields one.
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
    // The order matters: showBanks() and load() use the widgets made here. For a new account
    // load() fills the form at once, inside the constructor.
    buildForm();
    watchEdits(this);
    // The signal reports later changes only, so the direct call after it shows whatever state the
    // provider already has.
    connect(&m_providers.bankListProvider, &ProviderBase::changed, this, &AccountFormScreen::showBanks);
    showBanks();
    load();
}

void AccountFormScreen::buildForm() {
    m_form = new QWidget(bodyWidget());
    m_state = new AsyncStateView(m_form, bodyWidget());
    // The state view wraps the whole form, so the fields stay out of sight from showLoading()
    // until fill() calls showContent().
    body()->addWidget(m_state);
    // A stretch at the end lets the column take the full height, so wrapping rows get what they need.
    body()->addStretch(1);
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(20);

    m_name = new TextField(QStringLiteral("Название"), QStringLiteral("account-name"), m_form);
    attachSentenceCapitalization(m_name->edit());
    // textEdited comes before textChanged, so each shows the errors once the model has both.
    connect(m_name->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.draft.name = text;
        showErrors();
        refreshSave();
    });
    // textEdited comes from the user's typing but not from a programmatic setText, so filling the
    // form does not mark the name as touched. editingFinished also covers Enter pressed without
    // any typing.
    const auto touchName = [this] {
        m_model.touchName();
        showErrors();
    };
    connect(m_name->edit(), &QLineEdit::textEdited, this, touchName);
    connect(m_name->edit(), &QLineEdit::editingFinished, this, touchName);
    column->addWidget(m_name);
    column->addWidget(makeLengthCounter(m_name->edit(), 40, m_form));

    auto* type = new LabelledMenu(QStringLiteral("Тип"), QStringLiteral("account-type"), m_form);
    m_type = type->menu();
    for (const QString& key : accountTypes())
        m_type->addItem(accountTypeName(key), key);
    // Connected after the items are added, because the first item added to an empty box can change
    // its current index, and this handler uses the blocks and the save button created further
    // down.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] {
        m_model.draft.type = m_type->currentData().toString();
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
    // activated comes only from the user's own choice, so showBanks() can rebuild the menu without
    // calling back here.
    connect(m_bankPick, &QComboBox::activated, this, [this](int index) {
        // The id has to be read before showBanks(), which clears the items that the index refers
        // to.
        m_model.chooseBank(m_bankPick->itemData(index).toString());
        showBanks();
        refreshSave();
    });
    // Wraps only the labelled menu, so while the banks load or fail, the field for a new bank
    // stays usable.
    m_banksState = new AsyncStateView(bankPick, m_bankBlock);
    m_banksState->setCompact(true);
    bankColumn->addWidget(m_banksState);
    auto* newBankRow = new QHBoxLayout;
    newBankRow->setSpacing(12);
    m_newBank = new TextField(QStringLiteral("Банк"), QStringLiteral("account-bank-name"), m_bankBlock);
    m_newBank->edit()->setMaxLength(40);
    attachSentenceCapitalization(m_newBank->edit());
    connect(m_newBank->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.setNewBankText(text);
        showErrors();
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
    // Takes the height of whatever stands first in the text field's own layout, above the edit,
    // and adds 6. If that item's hint is 18 high, the button starts 24 down. The layout must exist
    // and have a first item.
    addColumn->addSpacing(m_newBank->layout()->itemAt(0)->sizeHint().height() + 6);
    addColumn->addWidget(m_addBank);
    addColumn->addStretch(1);
    newBankRow->addLayout(addColumn);
    bankColumn->addLayout(newBankRow);
    column->addWidget(m_bankBlock);

    auto* currency = new LabelledMenu(QStringLiteral("Валюта"), QStringLiteral("account-currency"), m_form);
    m_currency = currency->menu();
    m_currency->setMaxVisibleItems(12);
    for (const AppCurrency& offered : appCurrencies())
        m_currency->addItem(offered.name + QStringLiteral(" (") + offered.code + QLatin1Char(')'),
                            offered.code);
    column->addWidget(currency);

    m_opening = new MoneyField(QStringLiteral("Начальный остаток"), QStringLiteral("account-opening"),
                               QStringLiteral("RUB"), m_form);
    m_opening->setHelperText(QStringLiteral("Сколько уже было на счёте до первой операции в приложении"));
    // Connected once the menu is filled and m_opening exists, because the handler passes the
    // currency straight to that field.
    connect(m_currency, &QComboBox::currentIndexChanged, this, [this] {
        m_model.currencyCode = m_currency->currentData().toString();
        m_opening->setCurrency(m_model.currencyCode);
    });
    connect(m_opening->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.draft.openingText = text;
        showErrors();
        refreshSave();
    });
    column->addWidget(m_opening);

    auto* colorBlock = new QWidget(m_form);
    auto* colorColumn = new QVBoxLayout(colorBlock);
    colorColumn->setContentsMargins(0, 0, 0, 0);
    colorColumn->setSpacing(6);
    colorColumn->addWidget(makeText(QStringLiteral("Цвет"), TextStyle::titleSmall, colorBlock));
    m_colors = new ColorDots(QStringLiteral("account-color-"), colorBlock);
    connect(m_colors, &ColorDots::colorChosen, this, [this](const QString& key) { m_model.color = key; });
    colorColumn->addWidget(m_colors);
    column->addWidget(colorBlock);

    m_depositBlock = new QWidget(m_form);
    auto* depositColumn = new QVBoxLayout(m_depositBlock);
    depositColumn->setContentsMargins(0, 0, 0, 0);
    depositColumn->setSpacing(20);
    m_rate = new TextField(QStringLiteral("Ставка"), QStringLiteral("account-rate"), m_depositBlock);
    // The filter returns the tidied text, or none to refuse the change. It sets the error text
    // either way, so the next accepted keystroke clears an earlier refusal. showErrors() does not
    // touch this field.
    attachTypingFilter(m_rate->edit(), CheckingFilter([this](const QString& text) {
                           const std::optional<QString> tidied = formatRateInput(text);
                           m_rate->setErrorText(tidied ? QString() : rateRefusal(text));
                           return tidied;
                       }));
    attachSuffix(m_rate->edit(), QStringLiteral("%"));
    connect(m_rate->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.draft.rateText = text;
        refreshSave();
    });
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
        // Both fields share one handler that reads both days, because the end date is checked
        // against the opening date: changing either can raise or clear the error.
        connect(field, &CalendarDayField::dayChanged, this, [this] {
            m_model.draft.openedOn = m_opened->value();
            m_model.draft.maturityOn = m_maturity->value();
            showErrors();
            refreshSave();
        });
        days->addWidget(field, 1, Qt::AlignTop);
    }
    depositColumn->addLayout(days);
    column->addWidget(m_depositBlock);

    m_save = makeButton(QStringLiteral("Сохранить"), ButtonStyle::filled, m_form);
    m_save->setObjectName(QStringLiteral("account-save"));
    connect(m_save, &QPushButton::clicked, this, &AccountFormScreen::save);
    // The shortcut calls save() directly, past the disabled state of the button, so save() has to
    // check m_loaded and m_busy itself.
    addSaveShortcut(this, [this] { save(); });
    column->addSpacing(4);
    column->addWidget(m_save, 0, Qt::AlignLeft);

    // Each call begins with the widget the one before ended with. Qt links the chain pair by pair,
    // so a new field must be put in at its place in this sequence.
    setTabOrder(m_name->edit(), m_type);
    setTabOrder(m_type, m_bankPick);
    setTabOrder(m_bankPick, m_newBank->edit());
    setTabOrder(m_newBank->edit(), m_addBank);
    setTabOrder(m_addBank, m_currency);
    setTabOrder(m_currency, m_opening->edit());
}

void AccountFormScreen::load() {
    if (!m_accountId) {
        fill(AccountFormModel::fresh(m_depositRoute));
        setFirstFocus(m_name->edit());
        return;
    }
    m_state->showLoading();
    // The database function captures a copy of the id and not the page, so it does not depend on
    // the page still being there.
    const QString id = *m_accountId;
    whenFinished(
        m_providers.onDatabase(m_providers.accountsRepositoryProvider,
                               [id](AccountsRepository& accounts) { return accounts.find(id); }),
        this,
        [this](const std::optional<Account>& account) {
            // The list the user came from can be older than the database, so a missing account is
            // an expected answer: a message, then back.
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

// Loads the account into the model first, then into the widgets. The handlers run during this, but
// m_loaded is still false on a first fill, so the save button stays disabled until the last line.
void AccountFormScreen::fill(const Account& account) {
    m_model.fill(account);
    // Each widget passes its change back to the model, which is what the copy is for.
    const AccountFormModel filled = m_model;
    m_name->setText(filled.draft.name);
    // findData gives -1 for a type the menu does not list, and max turns that into 0, the first
    // entry. The currency below works the same way.
    m_type->setCurrentIndex(std::max(0, m_type->findData(filled.draft.type)));
    // Set before the opening balance, so the money field has its currency by the time the text
    // arrives.
    m_currency->setCurrentIndex(std::max(0, m_currency->findData(filled.currencyCode)));
    m_opening->setText(filled.draft.openingText);
    m_colors->setColor(filled.color);
    m_rate->setText(filled.draft.rateText);
    // Here the copy matters most. Setting the opening day runs the shared handler, which also
    // writes the still empty end day into m_model; the end day set next comes from the copy and
    // puts it right.
    m_opened->setValue(filled.draft.openedOn);
    m_maturity->setValue(filled.draft.maturityOn);
    m_loaded = true;
    m_state->showContent();
    // A menu whose index did not change sends no signal, so the blocks, banks, errors and button
    // are all refreshed explicitly.
    showType();
    showBanks();
    showErrors();
    refreshSave();
}

// Only visibility changes. A rate or a date typed earlier stays in its hidden field and is there
// again when the user returns to the deposit type.
void AccountFormScreen::showType() {
    m_bankBlock->setVisible(m_model.showsBank());
    m_depositBlock->setVisible(m_model.showsDeposit());
}

// Redraws the bank part from the provider and the model. It is called after every change that may
// affect the chosen bank, so it must stay cheap to repeat and free of side effects on the user's
// choice.
void AccountFormScreen::showBanks() {
    const auto& state = m_providers.bankListProvider.read();
    // Without data the model keeps the list it had, so a reload or failure does not empty the menu
    // by itself.
    if (state.hasData())
        m_model.setBanks(*state.data);
    const QList<BankName>& banks = m_model.banks();
    // The menu only when there are banks to choose from; in its place the progress or the failure.
    m_banksState->setVisible(!m_banksState->show(state) || !banks.isEmpty());
    m_newBank->setLabel(m_model.newBankLabel());

    // Clearing and refilling moves the current index several times; blocked until the end of the
    // function, none of it looks like a choice to a listener.
    const QSignalBlocker blocker(m_bankPick);
    m_bankPick->clear();
    for (const BankName& bank : banks)
        m_bankPick->addItem(bank.name, bank.id);
    // The items were added in the order of m_model.banks(), so the model's index is the menu's
    // index too. It is set after the items, since adding them can select the first one, while -1
    // must leave the placeholder showing.
    const int chosen = m_model.chosenBankIndex();
    m_bankPick->setCurrentIndex(chosen);
    m_bankPick->setPlaceholderText(m_model.bankPlaceholder());
    // The object name follows the choice: "bank-pick-" without a bank, "bank-pick-b7" for a bank
    // with the id b7. The check for a negative index also guards at().
    m_bankPick->setObjectName(QStringLiteral("bank-pick-") + (chosen < 0 ? QString() : banks.at(chosen).id));
}

// An empty string clears a field's error, so each call shows the present state in full and leaves
// no stale message.
void AccountFormScreen::showErrors() {
    m_name->setErrorText(m_model.nameError().value_or(QString()));
    m_newBank->setErrorText(m_model.newBankError.value_or(QString()));
    m_opening->setErrorText(m_model.openingError().value_or(QString()));
    m_maturity->setErrorText(m_model.maturityError());
}

// Runs from the button and from Enter in the field. The model may answer none after choosing an
// existing bank of that name, which is why the menu is redrawn on that path as well.
void AccountFormScreen::addBank() {
    const std::optional<QString> name = m_model.bankToAdd();
    showErrors();
    if (!name) {
        showBanks();
        refreshSave();
        return;
    }
    // The add button is not disabled during a write, so this keeps a second press from making the
    // bank twice.
    if (m_busy)
        return;
    m_busy = true;
    refreshSave();
    writeOnDatabase(
        this, m_providers, m_providers.accountsRepositoryProvider,
        [name = *name](AccountsRepository& accounts) { return accounts.addBank(name); },
        {WriteGroup::banks, QStringLiteral("Не удалось добавить банк")},
        [this](const BankName& bank) {
            m_busy = false;
            // The model takes the bank before the field is cleared, because clearing sends
            // textChanged and its handler redraws from the model.
            m_model.bankAdded(bank);
            m_newBank->edit()->clear();
            showBanks();
            refreshSave();
        },
        [this](const std::exception_ptr&) {
            // The typed name stays in the field, so the user can simply try again.
            m_busy = false;
            refreshSave();
        });
}

void AccountFormScreen::refreshSave() {
    m_save->setEnabled(m_loaded && !m_busy && m_model.canSave());
}

void AccountFormScreen::save() {
    if (!m_loaded || m_busy)
        return;
    // This can also choose a bank or set an error, so both are redrawn before the early return.
    const std::optional<AccountSave> toSave = m_model.toSave();
    showBanks();
    showErrors();
    if (!toSave)
        return;

    // A missing account is a result and not an exception, so it gets its own message and closes
    // the page, while a failure keeps the form open.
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
        [save = *toSave, accountId](AccountsRepository& accounts) {
            Result result;
            // The bank comes first, so it exists by the time the account that names it is written.
            if (save.newBank)
                result.bank = accounts.addBank(save.values.bankName);
            if (accountId) {
                // Read again at the moment of saving, because the account may have been deleted
                // while the form was open; the update then works from the stored state, not the
                // one loaded earlier.
                const std::optional<Account> account = accounts.find(*accountId);
                if (!account) {
                    result.outcome = Outcome::missing;
                    return result;
                }
                accounts.update(*account, save.values);
            } else {
                accounts.create(save.values);
            }
            return result;
        },
        {},
        [this](const Result& result) {
            m_busy = false;
            // Handled before the outcome is looked at, because the bank was added even when the
            // account turned out to be missing.
            if (result.bank) {
                m_model.chooseBank(result.bank->id);
                m_providers.invalidate(WriteGroup::banks);
            }
            if (result.outcome == Outcome::missing) {
                showSnackBar(this, QStringLiteral("Счёт уже удалён"));
                leave();
                return;
            }
            // Reached only when the account was written; the missing case has returned above.
            m_providers.invalidate(WriteGroup::accounts);
            leave();
        },
        [this](const std::exception_ptr& error) {
            m_busy = false;
            refreshSave();
            // An exception_ptr shows its type only when rethrown, so this sorts a refusal by the
            // account rules from any other failure.
            try {
                std::rethrow_exception(error);
            } catch (const AccountSaveException&) {
                // The form's own checks explain every rule; the refusal itself stays quiet.
            } catch (...) {
                showSnackBar(this, QStringLiteral("Не удалось сохранить счёт"));
            }
        });
}

// Every call comes from a database answer, so the user may have moved on in the meantime.
void AccountFormScreen::leave() {
    // Only while the form is what the user sees: a late answer must not close another section's page.
    if (m_router.currentPage() == this)
        m_router.pop();
}

} // namespace vovavev
