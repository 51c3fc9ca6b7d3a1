/*
 * Builds and runs the form that adds, changes or repeats one operation. Its state lives in
 * m_model: a widget signal changes the model, then rebuild() writes the whole model back to the
 * widgets, so the widgets are not kept in step with each other directly. Accounts, categories,
 * hints and, for a change or a repeat, the stored operation arrive asynchronously and lead to
 * dataChanged(), which fills the model once and shows the form when the required pieces are in.
 * save() turns the model into a draft and writes it through the transactions repository; saved()
 * then closes the page or readies it for the next operation. m_loaded guards the filling against
 * running twice, and m_saving guards the write.
 */
#include "features/transactions/operation_form_screen.h"

#include "core/calendar_date.h"
#include "core/input_format.h"
#include "core/operation_stamp.h"
#include "data/database_provider.h"
#include "data/transactions_repository.h"
#include "features/transactions/operation_form_widgets.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/chips.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/form_keys.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/starter_categories.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"
#include "shared/widgets/typed_line_edit.h"
#include "state/when_finished.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace vovavev {

namespace {

// Used for both the field's maximum length and the counter. QLineEdit and QString::size() count
// the same UTF-16 units, so the counter reaches 200 exactly when the field stops taking text. The
// counter's first text in buildDescriptionBlock() spells the number out and has to change with it.
constexpr int descriptionLimit = 200;

// Keeps menu keys well formed when nothing is chosen: without a deposit bank the key reads
// "operation-deposit-null".
QString keyPart(const std::optional<QString>& part) {
    return part.value_or(QStringLiteral("null"));
}

// Minute of the local day, 0 to 1439, with the seconds dropped: 14:05 gives 14 * 60 + 5 = 845. The
// conversion to local time comes first, so a moment held in UTC still gives the minute on the
// user's clock.
int minuteOf(const QDateTime& moment) {
    const QTime time = moment.toLocalTime().time();
    return time.hour() * 60 + time.minute();
}

// Shows the frame of the amount field as focused while its borderless edit has the focus.
class FocusFrame final : public QObject {
public:
    // The edit is the parent, so the filter goes away together with it and the caller need not
    // keep a pointer.
    FocusFrame(QLineEdit* edit, QFrame* frame) : QObject(edit), m_frame(frame) {
        edit->installEventFilter(this);
        // The edit loses the focus while the frame around it is being destroyed; restyling the frame then
        // would leave the style sheet's cache holding it after it is gone.
        connect(frame, &QObject::destroyed, this, [this] { m_frame = nullptr; });
    }

protected:
    // Both focus events set the same property: true on FocusIn, false on FocusOut. Other events
    // pass without touching the frame.
    bool eventFilter(QObject*, QEvent* event) override {
        if (m_frame && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            setStyleProperty(m_frame, "focused", event->type() == QEvent::FocusIn);
        // False lets the edit go on to handle the event itself; returning true for a focus event
        // would keep it from the edit.
        return false;
    }

private:
    // Not owned. Null once the frame is destroyed, so it is tested before each use.
    QFrame* m_frame;
};

// A bare widget with a vertical layout and no margins. With a null parent the result belongs to
// nobody until the caller adds it to a layout that sits in a widget.
QWidget* column(QWidget* parent, int spacing) {
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

} // namespace

// Turns a route into a request. The pattern with an id means a change and yields the id alone,
// ignoring the query, because type, day and places then come from the stored operation. Other
// routes mean a new operation, and query values that are missing or unusable are dropped without
// an error.
OperationFormRequest OperationFormRequest::fromRoute(const RouteMatch& route) {
    OperationFormRequest request;
    if (route.pattern == QLatin1String("/transactions/:id")) {
        request.operationId = route.parameter(QStringLiteral("id"));
        return request;
    }
    // Only income and transfer are taken over. Another value, or none, leaves the type the request
    // starts with.
    const QString type = route.queryValue(QStringLiteral("type")).value_or(QString());
    if (type == operation_type::income || type == operation_type::transfer)
        request.type = type;
    // A parameter that is present but empty, as in "account=", counts as absent, so later code can
    // test the optional alone.
    const auto nonEmpty = [&](const QString& name) -> std::optional<QString> {
        const auto value = route.queryValue(name);
        if (!value || value->isEmpty())
            return std::nullopt;
        return value;
    };
    request.accountId = nonEmpty(QStringLiteral("account"));
    request.repeatId = nonEmpty(QStringLiteral("repeat"));
    // Anchored, so the whole value must have this shape; a day or month with one digit is refused
    // before isIsoDay() is asked. Static, so the expression is built once.
    static const QRegularExpression dayPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
    // A day that fails either check is left unset, and nowStamp() and save() then fall back to
    // today.
    if (const auto day = nonEmpty(QStringLiteral("day"));
        day && dayPattern.match(*day).hasMatch() && isIsoDay(*day))
        request.day = day;
    return request;
}

// The base class is constructed before m_request exists, so the title has to look at the route
// pattern itself instead of asking the request.
OperationFormScreen::OperationFormScreen(const ScreenArgs& args)
    : ScreenPage(args.route.pattern == QLatin1String("/transactions/:id") ? QStringLiteral("Изменить")
                                                                          : QStringLiteral("Новая операция")),
      m_providers(args.providers), m_router(args.router),
      m_request(OperationFormRequest::fromRoute(args.route)) {
    setObjectName(QStringLiteral("operation-form-screen"));
    m_model.type = m_request.type;
    m_model.whenText = nowStamp();

    m_form = buildForm();
    m_state = new AsyncStateView(m_form);
    body()->addWidget(m_state);
    body()->addStretch(1);

    watchEdits(this);
    addEscapeLeaves(this, [this] {
        // Escape leaves only while this page is the current one and there is a page to return to;
        // otherwise it does nothing, unlike close(), which falls back to the list.
        if (m_router.currentPage() == this && m_router.canPop())
            m_router.pop();
    });
    // Qt has separate codes for the main Return key and the Enter key of the numeric keypad, so
    // each gets its own shortcut.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        // Limits the shortcut to focus within this page, so Ctrl+Enter elsewhere in the window
        // does not save this form.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { save(false); });
    }

    // Accounts are read under a key that is the day handed in from the clock, passed through
    // unchanged. dataChanged() and finishOpening() both dereference this watcher, so it has to
    // exist before anything is connected that can call them.
    m_accounts = new FamilyWatcher<QString, QList<AccountBalance>>(
        m_providers.clock(), m_providers.accountListProvider, [](const QString& today) { return today; },
        this);
    connect(&m_providers.categoryListProvider, &ProviderBase::changed, this,
            &OperationFormScreen::dataChanged);
    connect(&m_providers.operationFormHintsProvider, &ProviderBase::changed, this,
            &OperationFormScreen::dataChanged);
    startOpening();
    m_accounts->onChange([this](const AsyncValue<QList<AccountBalance>>&) { dataChanged(); });
}

// Creates the widgets for all three types at once; rebuild() later shows the ones that fit, so
// switching the type does not recreate the pickers. The handlers share one pattern: pass the
// choice to the model, which may clear what depends on it, then rebuild. A handler that left out
// rebuild() would leave cleared choices on screen.
QWidget* OperationFormScreen::buildForm() {
    auto* form = column(nullptr, metrics::blockSpacing - 4);
    // The cast holds because column() installs a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(form->layout());
    layout->setContentsMargins(0, 8, 0, 0);

    m_type = new SegmentedSwitch(form);
    m_type->addSegment(QStringLiteral("operation-type-expense"), QStringLiteral("Расход"),
                       operation_type::expense);
    m_type->addSegment(QStringLiteral("operation-type-income"), QStringLiteral("Доход"),
                       operation_type::income);
    m_type->addSegment(QStringLiteral("operation-type-transfer"), QStringLiteral("Перевод"),
                       operation_type::transfer);
    connect(m_type, &SegmentedSwitch::chosen, this, [this](const QString& type) {
        m_model.chooseType(type, m_providers.clock().now());
        rebuild();
    });
    layout->addWidget(m_type);
    layout->addWidget(buildAmountBlock());

    // Where the money comes from or goes to.
    auto* places = new Card(form);
    places->body()->setSpacing(20);
    // One chip serves both directions: rebuild() changes its text to the withdrawal wording for
    // income and hides it for a transfer.
    m_funding = new ChoiceChip(QStringLiteral("Пополнить депозит"), places);
    m_funding->setObjectName(QStringLiteral("operation-funding"));
    m_funding->setIcon(QIcon());
    // clicked, not toggled: rebuild() calls setChecked(), which emits toggled but not clicked, so
    // showing the state does not come back here as a user's choice.
    connect(m_funding, &QAbstractButton::clicked, this, [this](bool on) {
        m_model.setFunding(on);
        rebuild();
    });
    auto* fundingRow = new QHBoxLayout;
    fundingRow->setContentsMargins(0, 0, 0, 0);
    fundingRow->addWidget(m_funding);
    fundingRow->addStretch(1);
    places->body()->addLayout(fundingRow);

    m_main = new PlacePicker(QStringLiteral("Откуда"), QStringLiteral("operation-bank"), places);
    connect(m_main, &PlacePicker::bankChosen, this, [this](const QString& key) {
        m_model.chooseMainBank(key);
        rebuild();
    });
    connect(m_main, &PlacePicker::accountChosen, this, [this](const QString& id) {
        m_model.chooseMainAccount(id);
        rebuild();
    });
    places->body()->addWidget(m_main);
    places->body()->addWidget(buildFundingBlock());

    m_destination = new PlacePicker(QStringLiteral("Куда"), QStringLiteral("operation-to-bank"), places);
    m_destination->setAccountLabel(QStringLiteral("Счёт"));
    connect(m_destination, &PlacePicker::bankChosen, this, [this](const QString& key) {
        m_model.chooseDestinationBank(key);
        rebuild();
    });
    connect(m_destination, &PlacePicker::accountChosen, this, [this](const QString& id) {
        m_model.chooseDestinationAccount(id);
        rebuild();
    });
    places->body()->addWidget(m_destination);
    layout->addWidget(places);

    layout->addWidget(buildCategoryBlock());

    m_when = new TextField(QStringLiteral("Дата и время"), QStringLiteral("operation-when"), form);
    m_when->edit()->setReadOnly(true);
    // Shown, not typed: Tab goes past it.
    m_when->edit()->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(m_when);
    layout->addWidget(buildDescriptionBlock());

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(12);
    m_save = makeButton(QStringLiteral("Сохранить"), ButtonStyle::filled, form);
    m_save->setObjectName(QStringLiteral("operation-save"));
    m_save->setToolTip(QStringLiteral("Ctrl+Enter"));
    // The lambda swallows the checked flag of clicked(bool); connected directly, that flag would
    // arrive as the `another` argument of save().
    connect(m_save, &QPushButton::clicked, this, [this] { save(false); });
    m_saveAnother = makeButton(QStringLiteral("Сохранить и ещё"), ButtonStyle::tonal, form);
    m_saveAnother->setObjectName(QStringLiteral("operation-save-another"));
    connect(m_saveAnother, &QPushButton::clicked, this, [this] { save(true); });
    buttons->addWidget(m_save);
    buttons->addWidget(m_saveAnother);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return form;
}

// The edit has no border of its own; the frame around it draws the field, so the focus and error
// looks are properties of the frame. The suffix starts with a fixed sign and takes the currency of
// the model's amount account in rebuild().
QWidget* OperationFormScreen::buildAmountBlock() {
    auto* block = column(nullptr, 6);
    auto* label = makeText(QStringLiteral("Сумма"), TextStyle::titleSmall, block);
    m_amountFrame = new QFrame(block);
    m_amountFrame->setProperty("fieldFrame", true);
    m_amount = new QLineEdit(m_amountFrame);
    m_amount->setObjectName(QStringLiteral("operation-amount"));
    m_amount->setAccessibleName(QStringLiteral("Сумма"));
    m_amount->setPlaceholderText(QStringLiteral("0,00"));
    m_amount->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; "
                                           "font-size: 32px; font-weight: 600; }"));
    attachMoneyInputFormatter(m_amount);
    new FocusFrame(m_amount, m_amountFrame);
    label->setBuddy(m_amount);
    m_amountSuffix = makeText(QStringLiteral("₽"), TextStyle::headlineSmall, m_amountFrame);
    setMuted(m_amountSuffix);
    auto* row = new QHBoxLayout(m_amountFrame);
    row->setContentsMargins(16, 10, 18, 10);
    row->setSpacing(12);
    row->addWidget(m_amount, 1);
    row->addWidget(m_amountSuffix);
    m_amountError = makeErrorText({}, block);
    m_amountError->setObjectName(QStringLiteral("operation-amount-error"));
    block->layout()->addWidget(label);
    block->layout()->addWidget(m_amountFrame);
    block->layout()->addWidget(m_amountError);
    // textChanged also fires when rebuild() sets the text. The model already holds that text then,
    // so the comparison ends the handler instead of starting another rebuild.
    connect(m_amount, &QLineEdit::textChanged, this, [this] {
        // Read the field, not the signal: a refused edit has been put back by now.
        if (m_amount->text() == m_model.amountText)
            return;
        m_model.setAmountText(m_amount->text());
        rebuild();
    });
    return block;
}

// Takes the place of the main picker while funding is on. The deposit is chosen first; after that
// the switch decides whether the other side is picked in m_side or in m_cashBlock. Both write the
// same side choice of the model, so rebuild() shows at most one of them.
QWidget* OperationFormScreen::buildFundingBlock() {
    m_fundingBlock = column(nullptr, 20);
    auto* layout = m_fundingBlock->layout();

    m_deposit =
        new PlacePicker(QStringLiteral("Депозит"), QStringLiteral("operation-deposit-bank"), m_fundingBlock);
    m_deposit->setAccountLabel(QStringLiteral("Депозит"));
    connect(m_deposit, &PlacePicker::bankChosen, this, [this](const QString& key) {
        m_model.chooseDepositBank(key);
        rebuild();
    });
    connect(m_deposit, &PlacePicker::accountChosen, this, [this](const QString& id) {
        m_model.chooseDeposit(id);
        rebuild();
    });
    layout->addWidget(m_deposit);

    m_cashless = new SegmentedSwitch(m_fundingBlock);
    m_cashless->setObjectName(QStringLiteral("operation-cashless"));
    m_cashless->addSegment(QStringLiteral("operation-cashless-cash"), QStringLiteral("Наличные"),
                           QStringLiteral("cash"));
    m_cashless->addSegment(QStringLiteral("operation-cashless-bank"), QStringLiteral("Безнал"),
                           QStringLiteral("cashless"));
    m_cashless->setMaximumWidth(320);
    connect(m_cashless, &SegmentedSwitch::chosen, this, [this](const QString& value) {
        // The segment values are plain strings that rebuild() has to repeat exactly in setValue();
        // a value other than "cashless" is read as cash.
        m_model.setCashless(value == QLatin1String("cashless"));
        rebuild();
    });
    layout->addWidget(m_cashless);

    m_side = new PlacePicker(QStringLiteral("Откуда"), QStringLiteral("operation-side-bank"), m_fundingBlock);
    m_side->setAccountLabel(QStringLiteral("Счёт"));
    connect(m_side, &PlacePicker::bankChosen, this, [this](const QString& key) {
        m_model.chooseSideBank(key);
        rebuild();
    });
    connect(m_side, &PlacePicker::accountChosen, this, [this](const QString& id) {
        m_model.chooseSideAccount(id);
        rebuild();
    });
    layout->addWidget(m_side);

    m_cashBlock = column(m_fundingBlock, 6);
    m_cashAccountLabel = makeText(QStringLiteral("Счёт"), TextStyle::bodySmall, m_cashBlock);
    m_cashBalance = makeText({}, TextStyle::bodyLarge, m_cashBlock);
    m_cashBalance->setObjectName(QStringLiteral("operation-cash-balance"));
    m_cashAccount = new MenuBox(QStringLiteral("operation-cash-account"), m_cashBlock);
    m_cashAccount->setPlaceholderText(QStringLiteral("Выберите счёт"));
    m_cashAccountLabel->setBuddy(m_cashAccount);
    m_cashError = makeErrorText(QStringLiteral("Выберите счёт"), m_cashBlock);
    for (QWidget* widget : {static_cast<QWidget*>(m_cashAccountLabel), static_cast<QWidget*>(m_cashBalance),
                            static_cast<QWidget*>(m_cashAccount), static_cast<QWidget*>(m_cashError)})
        m_cashBlock->layout()->addWidget(widget);
    // activated fires only for the user's own choice, so filling the menu in rebuild() does not
    // loop back here. The item data carries the account id, the second half of each pair rebuild()
    // puts in.
    connect(m_cashAccount, &QComboBox::activated, this, [this](int index) {
        m_model.chooseSideAccount(m_cashAccount->itemData(index).toString());
        rebuild();
    });
    layout->addWidget(m_cashBlock);
    return m_fundingBlock;
}

// Holds two alternatives, the chips with their error and a hint card for an empty catalogue.
// rebuildCategories() shows exactly one of them, depending on whether the model offers a category
// for the type.
QWidget* OperationFormScreen::buildCategoryBlock() {
    m_categoryBlock = column(nullptr, 10);
    auto* layout = m_categoryBlock->layout();

    m_categoryList = column(m_categoryBlock, 10);
    m_categoryList->layout()->addWidget(makeText(QStringLiteral("Категория"), TextStyle::titleSmall));
    m_categories = new ChoiceChips(m_categoryList);
    connect(m_categories, &ChoiceChips::selectionChanged, this, [this](const QVariant& value) {
        // An invalid value means that no chip is selected, so the category is cleared instead of
        // keeping the last one.
        if (value.isValid())
            m_model.categoryId = value.toString();
        else
            m_model.categoryId.reset();
        rebuild();
    });
    m_categoryList->layout()->addWidget(m_categories);
    m_categoryError = makeErrorText(QStringLiteral("Выберите категорию"), m_categoryList);
    m_categoryList->layout()->addWidget(m_categoryError);
    layout->addWidget(m_categoryList);

    m_catalogHint = new Card(m_categoryBlock);
    auto* hintBody = static_cast<Card*>(m_catalogHint)->body();
    hintBody->setSpacing(12);
    auto* hint = makeText(QStringLiteral("Сначала добавьте категорию в Справочнике"), TextStyle::bodyLarge);
    hintBody->addWidget(hint);
    m_openCatalog = makeButton(QStringLiteral("Справочник"), ButtonStyle::outlined);
    m_openCatalog->setObjectName(QStringLiteral("operation-open-catalog"));
    connect(m_openCatalog, &QPushButton::clicked, this,
            [this] { m_router.push(QStringLiteral("/catalog")); });
    // A new ledger has no categories at all: one press gives it the common ones, without leaving the form.
    auto* hintButtons = new QWidget(m_catalogHint);
    auto* hintRow = new FlowLayout(hintButtons, 8);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->addWidget(new StarterCategoriesButton(m_providers, hintButtons));
    hintRow->addWidget(m_openCatalog);
    hintBody->addWidget(hintButtons);
    layout->addWidget(m_catalogHint);
    return m_categoryBlock;
}

QWidget* OperationFormScreen::buildDescriptionBlock() {
    auto* block = column(nullptr, 6);
    m_description = new TextField(QStringLiteral("Описание"), QStringLiteral("operation-description"), block);
    m_description->edit()->setMaxLength(descriptionLimit);
    m_descriptionCounter = makeText(QStringLiteral("0/200"), TextStyle::bodySmall, block);
    m_descriptionCounter->setAlignment(Qt::AlignRight);
    m_suggestions = new QWidget(block);
    // Not stored anywhere: the constructor installs the layout on m_suggestions, and
    // rebuildSuggestions() reaches it through layout().
    new FlowLayout(m_suggestions, 8);
    block->layout()->addWidget(m_description);
    block->layout()->addWidget(m_descriptionCounter);
    block->layout()->addWidget(m_suggestions);
    // Sentence capitalisation: the first letter typed into an empty field becomes a capital.
    connect(m_description->edit(), &QLineEdit::textEdited, this, [this](const QString& typed) {
        if (typed.size() == 1 && typed.at(0).isLower()) {
            // setText() emits textChanged but not textEdited, so the capital reaches the model
            // through the handler below while this one is not entered again.
            m_description->edit()->setText(typed.toUpper());
            m_description->edit()->setCursorPosition(1);
        }
    });
    // Listens to textChanged so that text set by code, such as the capital above, is stored as
    // well. Equal text means rebuild() has just written it, and there is nothing to do.
    connect(m_description->edit(), &QLineEdit::textChanged, this, [this] {
        if (m_description->text() == m_model.descriptionText)
            return;
        m_model.descriptionText = m_description->text();
        rebuild();
    });
    return block;
}

// The stamp of an operation entered now: the day the form was opened for if a new operation was
// given one, today otherwise, with the current minute. Opened for an earlier day at 14:05, it
// formats that day with minute 845.
QString OperationFormScreen::nowStamp() const {
    const QDateTime now = m_providers.clock().now();
    const QString day = !isChange() && m_request.day ? *m_request.day : todayIso(now);
    return formatOperationStamp(day, minuteOf(now));
}

// Starts reading the stored operation that a change or a repeat is filled from; a blank new
// operation needs none. The id is captured by value, so the repository call does not reach into
// the page.
void OperationFormScreen::startOpening() {
    const auto sourceId = isChange() ? m_request.operationId : m_request.repeatId;
    if (!sourceId)
        return;
    whenFinished(
        m_providers.onDatabase(
            m_providers.transactionsRepositoryProvider,
            [id = *sourceId](TransactionsRepository& repository) { return repository.find(id); }),
        this,
        [this](const std::optional<Operation>& operation) {
            m_sourceRead = true;
            m_source = operation;
            if (!operation) {
                // Changed or repeated while it was being removed: nothing to show.
                close();
                return;
            }
            dataChanged();
        },
        [this](const std::exception_ptr&) {
            // dataChanged() tests m_failed before readiness, so the failure view wins even when
            // accounts and categories have arrived.
            m_failed = true;
            dataChanged();
        });
}

// Fills the model once, as soon as the accounts and, for a change or a repeat, the stored
// operation are there. dataChanged() calls it on each arrival, in whatever order they come.
// Without the m_loaded test a later refresh of the accounts would overwrite what the user has
// typed. Categories are not waited for here, but dataChanged() keeps the form hidden until they
// come.
void OperationFormScreen::finishOpening() {
    if (m_loaded)
        return;
    const auto& accounts = m_accounts->read();
    if (!accounts.hasData())
        return;
    if (isChange() || m_request.repeatId) {
        // Not an error: the read is still under way, and its callback runs dataChanged(), which
        // comes back here.
        if (!m_source)
            return;
        m_model.fill(*m_source, *accounts.data);
        // A repeat takes the content of the old operation but happens now; a change keeps the
        // stored time.
        if (!isChange())
            m_model.whenText = nowStamp();
    } else if (m_request.accountId) {
        // The answer is ignored: an account that is not offered does not keep the form from
        // opening.
        m_model.preselect(*m_request.accountId, *accounts.data);
    }
    m_loaded = true;
    // Only a request for the focus. Whichever of dataChanged() and showEvent() first finds the
    // form visible carries it out and clears the flag, so later refreshes do not pull the focus
    // away from another field.
    m_focusPending = true;
}

// Common end point of each arrival and refresh: hands the lists to the model, tries to finish the
// opening, then picks the view. Failure comes first, then loading, then the form, and rebuild()
// runs only in the last case.
void OperationFormScreen::dataChanged() {
    const auto& accounts = m_accounts->read();
    const auto& categories = m_providers.categoryListProvider.read();
    const auto& hints = m_providers.operationFormHintsProvider.read();
    // While a list has no data the model keeps the one it had, so a refresh under way does not
    // empty it.
    if (accounts.hasData())
        m_model.setAccounts(*accounts.data);
    if (categories.hasData())
        m_model.setCategories(*categories.data);
    // Suggestions and recent categories wait for nobody: an empty list until the operations arrive.
    m_model.setHints(hints.data.value_or(nullptr));
    finishOpening();

    // Errors of the hints are left out, and so is their arrival in the next condition: without
    // them the form lacks only conveniences and can still save.
    const bool failed = m_failed || accounts.hasError() || categories.hasError();
    const bool ready = !failed && m_loaded && accounts.hasData() && categories.hasData();
    if (failed)
        m_state->showFailure();
    else if (!ready)
        m_state->showLoading();
    if (!ready)
        return;
    m_state->showContent();
    rebuild();
    // If the page is hidden now, the flag stays set and showEvent() moves the focus later.
    if (m_focusPending && isVisible()) {
        m_focusPending = false;
        focusAmount();
    }
}

// Covers the case where the data came in before the page was shown, when dataChanged() could not
// move the focus yet.
void OperationFormScreen::showEvent(QShowEvent* event) {
    ScreenPage::showEvent(event);
    if (m_focusPending && m_form->isVisible()) {
        m_focusPending = false;
        // Runs from the event loop after the show event is done, so focus handed out while the
        // page is being shown does not replace it. With the page as context, the call is dropped
        // if the page is destroyed first.
        QTimer::singleShot(0, this, &OperationFormScreen::focusAmount);
    }
}

void OperationFormScreen::focusAmount() {
    m_amount->setFocus(Qt::OtherFocusReason);
    // The cursor goes to the end, so an amount filled in from a stored operation can be continued
    // or deleted at once.
    m_amount->setCursorPosition(int(m_amount->text().size()));
}

// Writes the complete model to the widgets and changes nothing in the model itself, so it can run
// after any change. It must not set off the edit handlers again: text is written only where it
// differs, and the category chips are updated with their signals blocked. The blocks follow the
// form from top to bottom, with the tab order last.
void OperationFormScreen::rebuild() {
    const OperationFormModel& model = m_model;
    const bool transfer = model.isTransfer();
    const bool income = model.type == operation_type::income;
    const bool funding = model.fundingOn();

    m_type->setValue(model.type);

    // QLineEdit::setText() moves the cursor to the end, so writing equal text back after each
    // keystroke would make editing in the middle impossible. The description below is compared for
    // the same reason.
    if (m_amount->text() != model.amountText)
        m_amount->setText(model.amountText);
    m_amountSuffix->setText(model.amountSuffix());
    const auto amountError = model.amountError();
    m_amountError->setText(amountError.value_or(QString()));
    m_amountError->setVisible(amountError.has_value());
    setStyleProperty(m_amountFrame, "hasError", amountError.has_value());

    m_funding->setVisible(!transfer);
    m_funding->setText(income ? QStringLiteral("Снять с депозита") : QStringLiteral("Пополнить депозит"));
    m_funding->setChecked(funding);

    m_main->setVisible(!funding);
    m_main->setHeading(income ? QStringLiteral("Куда") : QStringLiteral("Откуда"));
    m_main->setAccountLabel(transfer ? QStringLiteral("Счёт") : QStringLiteral("Счёт или депозит"));
    const PlaceMenus mainMenus = model.mainMenus();
    // The key is made of what this menu depends on, the bank key and the type, so a change of
    // either gives a new key. The other pickers build theirs the same way.
    m_main->setAccountMenuKey(
        QStringLiteral("operation-place-%1-%2").arg(keyPart(mainMenus.bankKey), model.type));
    m_main->setMenus(mainMenus);
    m_main->setError(model.mainError());

    // What the destination may offer depends on the source account, so its currency goes into the
    // menu key and its presence into setMenus().
    const auto source = model.sourceAccount();
    m_destination->setVisible(transfer);
    const PlaceMenus destinationMenus = model.destinationMenus();
    m_destination->setAccountMenuKey(
        QStringLiteral("operation-to-place-%1-%2")
            .arg(keyPart(destinationMenus.bankKey),
                 keyPart(source ? std::optional(source->account.currencyCode) : std::nullopt)));
    m_destination->setMenus(destinationMenus, source.has_value());
    m_destination->setError(model.destinationError());

    m_fundingBlock->setVisible(funding);
    const PlaceMenus depositMenus = model.depositMenus();
    m_deposit->setAccountMenuKey(QStringLiteral("operation-deposit-%1").arg(keyPart(depositMenus.bankKey)));
    m_deposit->setMenus(depositMenus);
    m_deposit->setError(model.depositError());
    m_cashless->setValue(model.cashless ? QStringLiteral("cashless") : QStringLiteral("cash"));
    const auto deposit = model.depositAccount();
    // m_side and m_cashBlock have opposite conditions on cashless and both need a deposit; before
    // one is chosen, neither is shown.
    m_side->setVisible(deposit && model.cashless);
    m_side->setHeading(income ? QStringLiteral("Куда") : QStringLiteral("Откуда"));
    const PlaceMenus sideMenus = model.sideMenus();
    m_side->setAccountMenuKey(
        QStringLiteral("operation-side-%1-%2")
            .arg(keyPart(sideMenus.bankKey),
                 keyPart(deposit ? std::optional(deposit->account.currencyCode) : std::nullopt)));
    m_side->setMenus(sideMenus);
    // Passed on only in the cashless case; for cash, m_cashError in its own block does the
    // telling, and this picker's error is cleared.
    m_side->setError(model.cashless ? model.sideError() : std::nullopt);

    // The block has three looks, by the number of cash accounts offered: none shows just the
    // error, one shows its name and balance as plain text, two or more show the menu.
    m_cashBlock->setVisible(deposit && !model.cashless);
    const QList<AccountBalance> cash = model.cashSideAccounts();
    m_cashAccountLabel->setVisible(!cash.isEmpty());
    m_cashBalance->setVisible(cash.size() == 1);
    m_cashBalance->setText(cash.size() == 1 ? accountEntryText(cash.first()) : QString());
    m_cashAccount->setVisible(cash.size() > 1);
    QList<std::pair<QString, QString>> cashEntries;
    for (const AccountBalance& balance : cash)
        cashEntries.append({accountEntryText(balance), balance.account.id});
    fillMenu(m_cashAccount, cashEntries, model.side.accountId);
    m_cashError->setVisible(cash.isEmpty());

    m_categoryBlock->setVisible(!transfer);
    // A transfer hides the whole block, so its chips keep their last state until another type is
    // chosen and this runs again.
    if (!transfer)
        rebuildCategories();

    m_when->setLabel(model.whenIsDateOnly() ? QStringLiteral("Дата") : QStringLiteral("Дата и время"));
    m_when->setText(model.whenText);

    if (m_description->text() != model.descriptionText)
        m_description->setText(model.descriptionText);
    m_descriptionCounter->setText(
        QStringLiteral("%1/%2").arg(model.descriptionText.size()).arg(descriptionLimit));
    rebuildSuggestions();

    // Disables both buttons while the draft is refused or a write is running. save() tests the
    // same conditions again, because Ctrl+Enter does not go through the buttons.
    const bool acceptable = !model.refusal() && !m_saving;
    m_save->setEnabled(acceptable);
    // Entering another operation makes sense only for new ones, so a change offers plain saving
    // alone.
    m_saveAnother->setVisible(!isChange());
    m_saveAnother->setEnabled(acceptable);
    chainTabOrder();
}

// Makes the chips anew only when the offered ids or their order differ from the last ones shown;
// otherwise just the selection and the error are updated. This runs on ordinary keystrokes too,
// and replacing the chips each time would be wasted work.
void OperationFormScreen::rebuildCategories() {
    const QList<Category> offered = m_model.offeredCategories();
    QStringList ids;
    for (const Category& category : offered)
        ids.append(category.id);
    m_categoryList->setVisible(!offered.isEmpty());
    m_catalogHint->setVisible(offered.isEmpty());
    if (ids != m_shownCategoryIds) {
        m_shownCategoryIds = ids;
        // Removing chips can change the selection. Unblocked, that signal would reach the handler
        // in buildCategoryBlock(), which would clear the model's category and start a rebuild in
        // the middle of this one.
        const QSignalBlocker blocker(m_categories);
        m_categories->clearChips();
        for (const Category& category : offered)
            m_categories->addChip(QStringLiteral("operation-category-") + category.id, category.name,
                                  category.id);
    }
    const auto chosen = m_model.chosenCategory();
    {
        // Selecting is blocked as well, since it shows the model and is not a choice of the user.
        // An invalid QVariant stands for no selection, matching what the handler expects.
        const QSignalBlocker blocker(m_categories);
        m_categories->setSelection(chosen ? QVariant(chosen->id) : QVariant());
    }
    m_categoryError->setVisible(m_model.categoryError().has_value());
}

// Returns early when the list is the same as the one shown, so ordinary rebuilds leave the
// buttons, and the focus one of them may have, alone.
void OperationFormScreen::rebuildSuggestions() {
    const QStringList suggestions = m_model.suggestions();
    if (suggestions == m_shownSuggestions)
        return;
    m_shownSuggestions = suggestions;
    qDeleteAll(m_suggestionButtons);
    m_suggestionButtons.clear();
    for (qsizetype i = 0; i < suggestions.size(); ++i) {
        auto* button = new QPushButton(suggestions[i], m_suggestions);
        button->setObjectName(QStringLiteral("operation-suggestion-%1").arg(i));
        button->setProperty("chip", true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, text = suggestions[i]] {
            m_model.descriptionText = text;
            rebuild();
            m_description->edit()->setFocus(Qt::OtherFocusReason);
            m_description->edit()->setCursorPosition(int(text.size()));
        });
        m_suggestions->layout()->addWidget(button);
        m_suggestionButtons.append(button);
    }
    m_suggestions->setVisible(!suggestions.isEmpty());
}

void OperationFormScreen::chainTabOrder() {
    // Chips and suggestions are made anew while the form lives, so the chain is laid again each time to
    // follow the layout rather than the order in which widgets were made.
    QList<QWidget*> chain;
    for (SwitchSegment* segment : m_type->segments())
        chain.append(segment);
    // Widgets hidden for the current type are chained too. Tab passes over hidden widgets, so one
    // fixed order serves all types.
    chain << m_amount << m_funding << m_main->bankMenu() << m_main->accountMenu() << m_deposit->bankMenu()
          << m_deposit->accountMenu();
    for (SwitchSegment* segment : m_cashless->segments())
        chain.append(segment);
    chain << m_side->bankMenu() << m_side->accountMenu() << m_cashAccount << m_destination->bankMenu()
          << m_destination->accountMenu();
    for (ChoiceChip* chip : m_categories->chips())
        chain.append(chip);
    chain << m_openCatalog << m_description->edit();
    for (QPushButton* button : m_suggestionButtons)
        chain.append(button);
    chain << m_save << m_saveAnother;
    // Each call places the second widget right after the first, so the pairs have to be laid from
    // front to back, each starting where the last one ended.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Reached from both buttons and from Ctrl+Enter. The shortcut also works while the loading or
// failure view is up, hence the tests for a loaded and visible form; m_saving stops a second press
// from writing the operation twice.
void OperationFormScreen::save(bool another) {
    if (!m_loaded || m_saving || !m_form->isVisible() || m_model.refusal())
        return;
    const QDateTime now = m_providers.clock().now();
    std::optional<QString> day;
    std::optional<int> minute;
    // A change takes the day and minute of its own stamp, not the clock's. Only a stamp without a
    // day falls back to today, and a stamp without a time leaves the minute empty.
    if (isChange()) {
        day = m_model.whenDay().value_or(todayIso(now));
        minute = m_model.whenMinute();
    } else {
        // A new operation happens when it is saved, on the day the form was opened for when one was given.
        day = m_request.day.value_or(todayIso(now));
        // Read at the press, not from the stamp on screen: a form opened at 14:05 and saved at
        // 14:20 passes minute 860, not 845.
        minute = minuteOf(now);
    }
    const OperationDraft draft = m_model.draft(day, minute);
    // Checked once more on the draft that carries the final day and minute. The lines below
    // dereference its account and amount without a test, so they depend on a refusal for a draft
    // that lacks either.
    if (operationRefusal(draft))
        return;

    // Only ids and plain values go to the repository. Category, deposit and target account stay
    // unset when the draft has none.
    OperationValues values;
    values.type = draft.type;
    values.accountId = draft.account->id;
    values.amountMinor = *draft.amountMinor;
    if (draft.category)
        values.categoryId = draft.category->id;
    if (draft.deposit)
        values.depositId = draft.deposit->id;
    if (draft.toAccount)
        values.toAccountId = draft.toAccount->id;
    values.description = m_model.descriptionText;
    values.happenedMinute = draft.happenedMinute;
    values.happenedOn = *day;

    // Set before rebuild(), which then disables the buttons for as long as the write runs. Both
    // outcomes have to clear it, or the form could not save again.
    m_saving = true;
    rebuild();
    // Only a change has an id and becomes an update. A repeat has none here, so it creates a new
    // operation and leaves the one it was filled from as it is. Id and values are copied into the
    // write, so typing meanwhile does not alter what is stored.
    const auto id = m_request.operationId;
    // A refusal shows its own message; the failure text is chosen below.
    writeOnDatabase(
        this, m_providers, m_providers.transactionsRepositoryProvider,
        [id, values](TransactionsRepository& repository) {
            return id ? repository.update(*id, values) : repository.create(values);
        },
        {WriteGroup::operations, {}}, [this, another](const Operation&) { saved(another); },
        [this](const std::exception_ptr& error) {
            // Cleared before the rebuild() at the end, which can then enable the buttons again.
            // The model is not reset, so the user can try again with the same input.
            m_saving = false;
            try {
                // Rethrowing is the way to learn the type behind an exception_ptr: a refusal
                // carries a message of its own, and anything else gets the general failure text.
                std::rethrow_exception(error);
            } catch (const OperationSaveException& refusal) {
                showSnackBar(this, refusal.message());
                // Something the form offered is gone: show what there is now, keeping what was typed.
                m_providers.invalidate(WriteGroup::accounts);
                m_providers.invalidate(WriteGroup::categories);
            } catch (...) {
                showSnackBar(this, AsyncStateView::failureText());
            }
            rebuild();
        });
}

// After a plain save the page closes; otherwise it stays and is cleared for the next operation,
// with a fresh stamp for the same requested day.
void OperationFormScreen::saved(bool another) {
    m_saving = false;
    if (!another) {
        close();
        return;
    }
    m_model.clearForNext(nowStamp());
    rebuild();
    // Comes after rebuild(), which has just emptied fields, so that those changes lie behind it
    // and the form starts over without edits.
    forgetEdits(this);
    showSnackBar(this, QStringLiteral("Операция сохранена"));
    focusAmount();
}

// Called when a write has succeeded or the stored operation turned out to be gone; both answers
// come asynchronously, when the page may already be covered by another.
void OperationFormScreen::close() {
    // A late answer must not close whatever page the user has moved on to.
    if (m_router.currentPage() != this)
        return;
    // A form opened as the first page has nothing beneath it to return to, so the operation list
    // is opened in its place.
    if (m_router.canPop())
        m_router.pop();
    else
        m_router.go(QStringLiteral("/transactions"));
}

} // namespace vovavev
