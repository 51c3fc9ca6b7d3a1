/*
 * Shows each account's computed balance for a day or a period beside a field for the counted one,
 * and adds a summary of the week when the chosen day is its Sunday. The controls boil down to one
 * span, from which both watchers take their keys, so a change of mode, day or applied period has
 * to end in spanChanged. Answers reach showPage and showWeek; showPage turns lines into cards and
 * keeps those whose stored values are the same. A card checks its own text and only emits a
 * request, which saveFact writes for the last day of the span while the card's saving is locked.
 */
#include "features/reconciliation/reconciliation_screen.h"

#include "core/calendar_date.h"
#include "core/money.h"
#include "data/database_provider.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/form_keys.h"
#include "shared/widgets/money_field.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/paged_card_list.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

namespace {

constexpr int commentLimit = 200;

// "Карта · Сбер": the kind of the account and its bank.
QString kindLine(const Account& account) {
    static const QHash<QString, QString> kinds{{account_type::cash, QStringLiteral("Наличные")},
                                               {account_type::card, QStringLiteral("Карта")},
                                               {account_type::deposit, QStringLiteral("Депозит")}};
    // An account type outside the table reads "Другое". A bank name that is absent or empty leaves
    // out the separator as well.
    QString line = kinds.value(account.type, QStringLiteral("Другое"));
    if (account.bankName && !account.bankName->isEmpty())
        line += QStringLiteral(" · ") + *account.bankName;
    return line;
}

// What the card's fields were filled from; another value means the card is made again.
bool sameStored(const ReconciliationLine& a, const ReconciliationLine& b) {
    // The computed balance is not compared: a kept card receives a new one through setComputed, so
    // a change in it alone does not throw away what is being typed.
    return a.account == b.account && a.actualMinor == b.actualMinor && a.comment == b.comment;
}

} // namespace

FactCard::FactCard(const ReconciliationLine& line, QWidget* parent) : Card(parent), m_line(line) {
    const Account& account = line.account;
    QVBoxLayout* body = Card::body();
    body->setSpacing(6);

    auto* name = makeText(account.name, TextStyle::titleMedium, this);
    name->setObjectName(QStringLiteral("reconcile-name-") + account.name);
    auto* kind = makeText(kindLine(account), TextStyle::bodyMedium, this);
    setMuted(kind);
    m_computed = makeText({}, TextStyle::bodyLarge, this);
    m_fact = new MoneyField(QStringLiteral("Факт"), QStringLiteral("fact-") + account.id,
                            account.currencyCode, this);
    // The test is for presence, not value, so a stored fact of 0 is passed to the field too.
    // Without a fact the field stays empty, and saving an empty field clears the fact.
    if (line.actualMinor)
        m_fact->setAmount(*line.actualMinor);
    m_comment = new TextField(QStringLiteral("Комментарий"), QStringLiteral("comment-") + account.id, this);
    QLabel* counter = makeLengthCounter(m_comment->edit(), commentLimit, this);
    m_comment->setText(line.comment);
    m_status = makeText({}, TextStyle::bodyMedium, this);
    m_status->setObjectName(QStringLiteral("status-") + account.id);
    m_save = makeButton(QStringLiteral("Сохранить"), ButtonStyle::tonal, this);
    m_save->setObjectName(QStringLiteral("fact-save-") + account.id);

    body->addWidget(name);
    body->addWidget(kind);
    body->addWidget(m_computed);
    body->addSpacing(6);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(12);
    fields->addWidget(m_fact, 2, Qt::AlignTop);
    auto* commentColumn = new QVBoxLayout;
    commentColumn->setSpacing(2);
    commentColumn->addWidget(m_comment);
    commentColumn->addWidget(counter);
    fields->addLayout(commentColumn, 3);
    body->addLayout(fields);
    body->addWidget(m_status);
    body->addWidget(m_save, 0, Qt::AlignLeft);

    // Connected after the fields are filled, so the stored amount does not run this handler. Any
    // later edit of the amount removes the error that save may have set.
    connect(m_fact->edit(), &QLineEdit::textChanged, this, [this] { m_fact->setErrorText({}); });
    connect(m_fact->edit(), &QLineEdit::returnPressed, this, &FactCard::save);
    connect(m_comment->edit(), &QLineEdit::returnPressed, this, &FactCard::save);
    connect(m_save, &QPushButton::clicked, this, &FactCard::save);
    setComputed(line.computedMinor);
}

// Also runs on a card that showPage keeps, so it changes only the labels and leaves both input
// fields alone. The status is worked out from the stored fact in m_line, not from the text in the
// field, and so does not follow the typing.
void FactCard::setComputed(qint64 computedMinor) {
    m_line.computedMinor = computedMinor;
    const QString& code = m_line.account.currencyCode;
    m_computed->setText(QStringLiteral("Расчётный остаток ") + formatAccountMoney(computedMinor, code));
    m_status->setText(reconciliationStatus(m_line.actualMinor, computedMinor, code));
    const std::optional<ReconciliationGap> gap = reconciliationGap(m_line.actualMinor, computedMinor);
    // The style needs both a gap value and a kind other than none; when reconciliationGap returns
    // nothing, the status keeps its plain look.
    setStyleProperty(m_status, "errorText", gap && gap->kind != ReconciliationKind::none);
}

// The flag is needed besides the disabled button, because Enter in either field calls save
// directly and would otherwise start a second write.
void FactCard::setSaving(bool saving) {
    m_saving = saving;
    m_save->setEnabled(!saving);
}

void FactCard::save() {
    if (m_saving)
        return;
    const QString text = m_fact->text().trimmed();
    // An empty amount is a request to remove the fact: the nullopt travels to saveFact, which then
    // calls clearFact and does not use the comment.
    if (text.isEmpty()) {
        emit saveRequested(m_line.account.id, std::nullopt, m_comment->text());
        return;
    }
    // Counted balances are bounded like every entered amount, so that balances anchored at one stay
    // far inside the range.
    if (moneyTextTooLarge(text)) {
        m_fact->setErrorText(kAmountTooLargeMessage);
        return;
    }
    // A text that is not money is left as it is, without a message.
    if (const std::optional<qint64> amount = parseMoney(text))
        emit saveRequested(m_line.account.id, amount, m_comment->text());
}

ReconciliationScreen::ReconciliationScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Сверка")), m_providers(args.providers),
      m_day(todayIso(args.providers.clock().now())) {
    // The controls come before the watchers, as the handlers attached below work on the list, the
    // week card and the labels made here.
    buildControls();

    m_lines = new FamilyWatcher<ReconciliationSpan, QList<ReconciliationLine>>(
        m_providers.clock(), m_providers.reconciliationProvider, [this](const QString&) { return span(); },
        this);
    // The week is asked for by the last day of the span, in period mode too; showWeek decides
    // whether the answer may be seen.
    m_weekView = new FamilyWatcher<QString, std::optional<SundayWeekView>>(
        m_providers.clock(), m_providers.reconciliationWeekProvider,
        [this](const QString&) { return span().end; }, this);
    m_weekView->onChange([this](const AsyncValue<std::optional<SundayWeekView>>&) { showWeek(); });
    m_lines->onChange([this](const AsyncValue<QList<ReconciliationLine>>& state) { showLines(state); });
}

// Builds the screen from top to bottom. The period row, the week card and the "Счетов нет" text
// start hidden; spanChanged, showWeek and showPage reveal them when they apply.
void ReconciliationScreen::buildControls() {
    auto* intro =
        makeText(QStringLiteral("Факт и расчёт за выбранный день."), TextStyle::bodyMedium, bodyWidget());
    setMuted(intro);
    body()->addWidget(intro);
    body()->addSpacing(12);

    auto* dayRow = new QHBoxLayout;
    dayRow->setSpacing(12);
    m_dayField =
        new CalendarDayField(QStringLiteral("Дата"), QStringLiteral("reconciliation-day"), bodyWidget());
    m_dayField->setClock(&m_providers.clock());
    m_dayField->setValue(m_day);
    // A field that reports no day changes nothing: the last chosen day stays in force, so m_day
    // keeps a value for span to use.
    connect(m_dayField, &CalendarDayField::dayChanged, this, [this](const std::optional<QString>& day) {
        if (day)
            chooseDay(*day);
    });
    auto* today = makeButton(QStringLiteral("Сегодня"), ButtonStyle::outlined, bodyWidget());
    today->setObjectName(QStringLiteral("reconciliation-today"));
    connect(today, &QPushButton::clicked, this, [this] { chooseDay(todayIso(m_providers.clock().now())); });
    m_periodButton = makeButton(QStringLiteral("Период"), ButtonStyle::outlined, bodyWidget());
    m_periodButton->setObjectName(QStringLiteral("reconciliation-period"));
    m_periodButton->setCheckable(true);
    connect(m_periodButton, &QPushButton::clicked, this, &ReconciliationScreen::togglePeriod);
    dayRow->addWidget(m_dayField, 1);
    dayRow->addWidget(today, 0, Qt::AlignBottom);
    dayRow->addWidget(m_periodButton, 0, Qt::AlignBottom);
    body()->addLayout(dayRow);
    body()->addSpacing(8);

    m_periodRow = new QWidget(bodyWidget());
    auto* period = new QVBoxLayout(m_periodRow);
    period->setContentsMargins(0, 0, 0, 0);
    auto* ends = new QHBoxLayout;
    ends->setSpacing(12);
    m_fromField =
        new CalendarDayField(QStringLiteral("С"), QStringLiteral("reconciliation-from"), m_periodRow);
    m_toField = new CalendarDayField(QStringLiteral("По"), QStringLiteral("reconciliation-to"), m_periodRow);
    for (CalendarDayField* field : {m_fromField, m_toField}) {
        field->setClock(&m_providers.clock());
        field->setClearable(true);
        ends->addWidget(field, 1);
    }
    // m_from and m_to follow the two fields, while m_appliedFrom and m_appliedTo are what span
    // uses. Keeping them apart lets a half-entered or rejected period stand in the fields without
    // reaching the queries.
    connect(m_fromField, &CalendarDayField::dayChanged, this, [this](const std::optional<QString>& day) {
        m_from = day;
        applyPeriod();
    });
    connect(m_toField, &CalendarDayField::dayChanged, this, [this](const std::optional<QString>& day) {
        m_to = day;
        applyPeriod();
    });
    period->addLayout(ends);
    m_periodErrorLabel = makeErrorText({}, m_periodRow);
    m_periodErrorLabel->setObjectName(QStringLiteral("reconciliation-period-error"));
    period->addWidget(m_periodErrorLabel);
    m_hint =
        makeText(QStringLiteral("Расчёт от факта первого дня, если он внесён, иначе от расчёта этого дня. "
                                "Факт строки — на последний день."),
                 TextStyle::bodySmall, m_periodRow);
    m_hint->setObjectName(QStringLiteral("reconciliation-period-hint"));
    setMuted(m_hint);
    period->addWidget(m_hint);
    m_periodRow->hide();
    body()->addWidget(m_periodRow);
    body()->addSpacing(8);

    auto* content = new QWidget(bodyWidget());
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(12);
    m_week = new Card(content);
    m_week->hide();
    column->addWidget(m_week);
    m_noAccounts = makeText(QStringLiteral("Счетов нет"), TextStyle::bodyLarge, content);
    m_noAccounts->setAlignment(Qt::AlignCenter);
    setMuted(m_noAccounts);
    m_noAccounts->hide();
    column->addWidget(m_noAccounts);
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(12);
    column->addLayout(m_cards);
    m_state = new AsyncStateView(content, bodyWidget());
    body()->addWidget(m_state);
    body()->addStretch(1);

    m_list = new PagedCardList(m_cards, m_state, QStringLiteral("reconciliation-page-bar"), this);
    m_list->pageBar()->setContentsMargins(16, 0, 16, 0);
    footer()->addWidget(m_list->pageBar());
    connect(m_list, &PagedCardList::pageChanged, this, &ReconciliationScreen::showPage);
}

// The period counts only when the mode is on and both applied ends are set. With 2024-03-10 chosen
// and just the first end filled in, the span is still 10 March to 10 March.
ReconciliationSpan ReconciliationScreen::span() const {
    if (m_periodMode && m_appliedFrom && m_appliedTo)
        return {*m_appliedFrom, *m_appliedTo};
    return {m_day, m_day};
}

void ReconciliationScreen::chooseDay(const QString& day) {
    // The "Сегодня" button comes here without touching the field, so the field is set first, even
    // when the day turns out to be the same.
    m_dayField->setValue(day);
    if (day == m_day)
        return;
    // While an applied period is in force, the new day is remembered but span goes on returning
    // the period; the day takes effect once the mode is switched off.
    m_day = day;
    m_list->setPage(0);
    spanChanged();
}

void ReconciliationScreen::togglePeriod() {
    m_periodMode = !m_periodMode;
    m_list->setPage(0);
    m_periodError.clear();
    // Leaving period mode drops the applied ends, so the span is the chosen day again. The dates
    // in the two fields are not touched.
    if (!m_periodMode) {
        m_appliedFrom.reset();
        m_appliedTo.reset();
    }
    spanChanged();
}

// An incomplete pair clears the error and leaves the applied period alone: with 1 to 10 March
// applied, emptying "По" keeps those dates in force. Only a pair that passes the check replaces
// them and returns to the first page. spanChanged runs in each case, because the error text and
// the hint need refreshing even when the span is the same.
void ReconciliationScreen::applyPeriod() {
    if (!m_from || !m_to) {
        m_periodError.clear();
    } else if (const std::optional<QString> error = reconciliationPeriodError(*m_from, *m_to)) {
        m_periodError = *error; // the applied period stays
    } else {
        m_periodError.clear();
        m_appliedFrom = m_from;
        m_appliedTo = m_to;
        m_list->setPage(0);
    }
    spanChanged();
}

void ReconciliationScreen::spanChanged() {
    // A checkable button flips itself on a click, so its state is set again from m_periodMode,
    // which is the one that counts. The button is connected by clicked, which setChecked does not
    // emit, so this does not toggle the mode again.
    m_periodButton->setChecked(m_periodMode);
    // Filled while period mode is on, so that the mode shows on the button too.
    setStyleProperty(m_periodButton, "buttonStyle", m_periodMode ? "tonal" : "outlined");
    m_periodRow->setVisible(m_periodMode);
    m_periodErrorLabel->setText(m_periodError);
    m_periodErrorLabel->setVisible(!m_periodError.isEmpty());
    m_hint->setVisible(m_periodError.isEmpty() && !span().isSingleDay());
    // Both watchers move to the new key before showPage and showWeek read them; in the other order
    // the content would be drawn from the previous span.
    m_weekView->rekey();
    m_lines->rekey();
    showPage();
    showWeek();
}

void ReconciliationScreen::showLines(const AsyncValue<QList<ReconciliationLine>>& state) {
    // The state goes to the list first. showPage then reads the watcher itself, since it also runs
    // on page and span changes, when no state is handed over.
    if (m_list->showState(state))
        showPage();
}

void ReconciliationScreen::showPage() {
    const AsyncValue<QList<ReconciliationLine>>& state = m_lines->read();
    // Until there is data, the cards and both maps stay as they are.
    if (!state.hasData())
        return;
    const QList<ReconciliationLine>& lines = *state.data;
    m_noAccounts->setVisible(lines.isEmpty());

    // A card stays while its account, day and stored fact do, so that a fact being typed survives.
    const QString end = span().end;
    // Fresh maps collect only what this page uses, so entries for other pages, earlier days and
    // accounts no longer listed drop out at the end.
    QHash<QString, QPointer<FactCard>> kept;
    QHash<QString, ReconciliationLine> builtFrom;
    m_list->showPage(lines, [&](const ReconciliationLine& line) {
        // For an account "a1" on 10 March the key is "2024-03-10|a1". The day in it means that
        // another day finds no card to keep, so an amount typed for one day cannot be carried over
        // and saved under another.
        const QString key = end + QLatin1Char('|') + line.account.id;
        FactCard* card = m_shown.value(key);
        if (card && sameStored(m_builtFrom.value(key), line)) {
            card->setComputed(line.computedMinor);
        } else {
            card = new FactCard(line, bodyWidget());
            // Connected only when a card is made. A kept card still has its connection, and a
            // second one would save each request twice.
            connect(card, &FactCard::saveRequested, this,
                    [this, card](const QString& id, std::optional<qint64> actual, const QString& comment) {
                        saveFact(card, id, actual, comment);
                    });
        }
        kept.insert(key, card);
        builtFrom.insert(key, line);
        return card;
    });
    // Replaced only after the list is done, because the function above looks up cards and their
    // earlier lines in the old maps.
    m_shown = kept;
    m_builtFrom = builtFrom;
}

void ReconciliationScreen::showWeek() {
    const AsyncValue<std::optional<SundayWeekView>>& state = m_weekView->read();
    // Data may have arrived and still hold no week, so both levels are checked. Comparing the
    // Sunday with the span's end also keeps out a week that belongs to another day: for 2024-03-10
    // the week of 4 to 10 March is shown, for 2024-03-12 it is not.
    const bool shown = span().isSingleDay() && state.hasData() && state.data->has_value() &&
                       (*state.data)->sunday == span().end;
    m_week->setVisible(shown);
    if (!shown)
        return;
    const SundayWeekView& week = **state.data;
    // The cast holds because buildControls creates m_week as a Card; it has to change together
    // with that line.
    auto* body = static_cast<Card*>(m_week)->body();
    // The card is filled anew on each call, so without clearing, the rows of the earlier week
    // would stay above the new ones.
    clearLayout(body);
    body->setSpacing(6);
    auto* title = makeText(QStringLiteral("Неделя ") + formatCalendarDate(week.monday) + QStringLiteral("–") +
                               formatCalendarDate(week.sunday),
                           TextStyle::titleMedium, m_week);
    title->setObjectName(QStringLiteral("reconciliation-week"));
    body->addWidget(title);
    // With no spending there is no currency to take from the data, so the zero is written in
    // roubles and the loop is skipped.
    if (week.spends.isEmpty()) {
        body->addWidget(makeText(QStringLiteral("Потрачено 0 ₽"), TextStyle::bodyLarge, m_week));
        auto* none = makeText(QStringLiteral("За неделю расходов нет"), TextStyle::bodyMedium, m_week);
        setMuted(none);
        body->addWidget(none);
        return;
    }
    // Each currency has its own total followed by its largest expenses; amounts in different
    // currencies are not added up.
    for (const WeekCurrencySpend& spend : week.spends) {
        auto* total =
            makeText(QStringLiteral("Потрачено ") + formatAccountMoney(spend.totalMinor, spend.currencyCode),
                     TextStyle::bodyLarge, m_week);
        total->setObjectName(QStringLiteral("reconciliation-spent-") + spend.currencyCode);
        body->addWidget(total);
        for (const WeekExpense& expense : spend.largest) {
            QString text = expense.categoryName + QStringLiteral(" · ");
            // An empty description is left out together with its separator: "Еда · обед · " before
            // the amount becomes just "Еда · ".
            if (!expense.description.isEmpty())
                text += expense.description + QStringLiteral(" · ");
            text += formatAccountMoney(expense.amountMinor, expense.currencyCode);
            auto* line = makeText(text, TextStyle::bodyMedium, m_week);
            line->setObjectName(QStringLiteral("week-line-") + expense.id);
            setMuted(line);
            line->setContentsMargins(12, 0, 0, 0);
            body->addWidget(line);
        }
    }
}

void ReconciliationScreen::saveFact(FactCard* card, const QString& accountId,
                                    std::optional<qint64> actualMinor, const QString& comment) {
    // The day is taken once, before the write starts. The user may choose another day while it
    // runs, and the write and its error message must both keep to the day the fact was entered
    // for.
    const QString day = span().end;
    card->setSaving(true);
    // The card can be replaced by a reload or a change of day before the write ends. The guarded
    // pointer then reads as null and the callbacks do nothing, where a plain pointer would dangle.
    QPointer<FactCard> guard(card);
    writeOnDatabase(
        this, m_providers, m_providers.accountsRepositoryProvider,
        [accountId, actualMinor, comment, day](AccountsRepository& accounts) {
            if (actualMinor)
                accounts.saveFact(accountId, *actualMinor, comment, day);
            else
                accounts.clearFact(accountId, day);
        },
        {WriteGroup::facts, QStringLiteral("Не удалось сохранить факт за ") + formatCalendarDate(day)},
        [guard] {
            if (guard)
                guard->setSaving(false);
        },
        [guard](const std::exception_ptr&) {
            if (guard)
                guard->setSaving(false);
        });
}

} // namespace vovavev
