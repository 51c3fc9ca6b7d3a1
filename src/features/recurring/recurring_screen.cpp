/*
 * Lists the recurring rules as cards and lets the user add, edit, pause, resume, skip or delete
 * one. Showing the page also creates the operations that have come due, at most once a day unless
 * that run fails. Cards are not updated in place: an action writes to the repository and then
 * invalidates the recurring group, and the provider's change signal brings showRules() to build
 * the page again from the new data.
 */
#include "features/recurring/recurring_screen.h"

#include "core/calendar_date.h"
#include "core/money.h"
#include "data/database_provider.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/paged_card_list.h"
#include "shared/widgets/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vovavev {

namespace {

const QString headingText = QStringLiteral("Правила, которые сами создают доход или расход.");

} // namespace

RecurringScreen::RecurringScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Периодические платежи")), m_providers(args.providers),
      m_router(args.router) {
    auto* add = makeButton(QStringLiteral("Добавить"), ButtonStyle::text, this);
    add->setObjectName(QStringLiteral("recurring-add"));
    add->setIcon(materialIcon(QStringLiteral("add"), ColorRole::primary));
    add->setIconSize(QSize(22, 22));
    connect(add, &QPushButton::clicked, this,
            [this] { m_router.push(QStringLiteral("/more/recurring/new")); });
    addAction(add);

    m_list = new PagedCardList(*this, headingText, QStringLiteral("recurring-page-bar"));
    connect(m_list, &PagedCardList::pageChanged, this, &RecurringScreen::showRules);
    connect(&m_providers.recurringRulesProvider, &ProviderBase::changed, this, &RecurringScreen::showRules);
    // The signals above report only later changes, so the present state is shown by hand.
    showRules();
}

// Read from the clock at each call, so a page left open past midnight works with the new day.
QString RecurringScreen::today() const {
    return todayIso(m_providers.clock().now());
}

void RecurringScreen::showEvent(QShowEvent* event) {
    ScreenPage::showEvent(event);
    // Every opening catches up; within one day a second run would find nothing due, since whatever
    // else creates or resumes a rule catches it up itself.
    if (m_caughtUpOn != today()) {
        // Noted before the run starts, so showing the page again meanwhile does not start a second
        // one; a failure clears it.
        m_caughtUpOn = today();
        QTimer::singleShot(0, this, &RecurringScreen::catchUp);
    }
}

void RecurringScreen::catchUp() {
    // A failed catch-up writes nothing (one transaction) and shows nothing; the next opening tries again.
    writeOnDatabase(
        this, m_providers, m_providers.recurringRepositoryProvider,
        [today = today()](RecurringRepository& rules) { return rules.applyDue(today); },
        {WriteGroup::recurring, {}},
        [this](int created) {
            // With nothing created the operations are as before and need no new read.
            if (created > 0)
                m_providers.invalidate(WriteGroup::operations);
        },
        [this](const std::exception_ptr&) { m_caughtUpOn.clear(); });
}

void RecurringScreen::showRules() {
    const auto& state = m_providers.recurringRulesProvider.read();
    if (!m_list->showState(state))
        return;
    if (state.data->isEmpty()) {
        m_list->showEmpty();
        return;
    }
    // One day for the whole page, so that its cards judge skipping by the same date even around
    // midnight.
    const QString day = today();
    m_list->showPage(*state.data, [&](const RecurringRuleView& rule) { return makeCard(rule, day); });
}

// The card is a snapshot of one rule. Its buttons capture copies, not references, because the rule
// belongs to the provider's data, which may be replaced while the card is still there.
QWidget* RecurringScreen::makeCard(const RecurringRuleView& rule, const QString& today) {
    auto* card = new Card(bodyWidget());
    card->setObjectName(QStringLiteral("recurring-") + rule.id);
    QVBoxLayout* body = card->body();
    body->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* title = makeText(rule.title, TextStyle::titleMedium, card);
    title->setObjectName(QStringLiteral("recurring-title-") + rule.id);
    auto* amount =
        makeText(formatAccountMoney(rule.amountMinor, rule.currencyCode), TextStyle::titleMedium, card);
    amount->setObjectName(QStringLiteral("recurring-amount-") + rule.id);
    amount->setWordWrap(false);
    top->addWidget(title, 1);
    top->addWidget(amount, 0, Qt::AlignTop);
    body->addLayout(top);

    auto* next =
        makeText(rule.active ? QStringLiteral("Следующее срабатывание ") + formatCalendarDate(rule.nextOn)
                             : QStringLiteral("на паузе"),
                 TextStyle::bodyMedium, card);
    next->setObjectName(QStringLiteral("recurring-next-") + rule.id);
    setMuted(next);
    body->addWidget(next);

    // The layout has no parent until addLayout() below, so each button is given the card as its
    // parent directly.
    auto* buttons = new FlowLayout(nullptr, 8);
    const auto button = [&](const QString& key, const QString& text) {
        QPushButton* b = makeButton(text, ButtonStyle::text, card);
        b->setObjectName(key + rule.id);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* pause = button(QStringLiteral("recurring-pause-"),
                                rule.active ? QStringLiteral("Пауза") : QStringLiteral("Возобновить"));
    // setActive() needs the whole rule: the state to turn round and the title for the message.
    connect(pause, &QPushButton::clicked, this, [this, rule] { setActive(rule); });
    QPushButton* skipButton = button(QStringLiteral("recurring-skip-"), QStringLiteral("Пропустить"));
    // When skipping is not possible the button is disabled, not hidden, so the other buttons keep
    // their places.
    skipButton->setEnabled(skipIsAvailable(rule.nextAlreadyCreated, rule.nextOn, today));
    connect(skipButton, &QPushButton::clicked, this, [this, id = rule.id] { skip(id); });
    QPushButton* edit = button(QStringLiteral("recurring-edit-"), QStringLiteral("Изменить"));
    connect(edit, &QPushButton::clicked, this,
            [this, id = rule.id] { m_router.push(QStringLiteral("/more/recurring/") + id); });
    QPushButton* remove = button(QStringLiteral("recurring-delete-"), QStringLiteral("Удалить"));
    connect(remove, &QPushButton::clicked, this, [this, id = rule.id] { confirmDelete(id); });
    body->addSpacing(4);
    body->addLayout(buttons);
    return card;
}

// Writes the opposite of the state the card was built from: an active rule is paused, a paused one
// resumed. Since it uses that snapshot and not the stored state, two quick clicks on one card ask
// for the same state twice and do not toggle back.
void RecurringScreen::setActive(const RecurringRuleView& rule) {
    writeOnDatabase(
        this, m_providers, m_providers.recurringRepositoryProvider,
        [id = rule.id, active = !rule.active, today = today()](RecurringRepository& rules) {
            rules.setActive(id, active, today);
        },
        // A resume may have created the paused days' operations.
        {WriteGroup::operations,
         QStringLiteral("Не удалось изменить правило «") + rule.title + QStringLiteral("»")},
        [this] { m_providers.invalidate(WriteGroup::recurring); });
}

// The result of skipNext() is not used: the rules are read again in any case, and the new card
// shows the date that is next by then.
void RecurringScreen::skip(const QString& id) {
    writeOnDatabase(
        this, m_providers, m_providers.recurringRepositoryProvider,
        [id, today = today()](RecurringRepository& rules) { return rules.skipNext(id, today); },
        {std::nullopt, QStringLiteral("Не удалось пропустить срабатывание")},
        [this](RecurringSkipResult) { m_providers.invalidate(WriteGroup::recurring); });
}

// Nothing is written until the dialog is confirmed. By then the card may have been rebuilt, so the
// callback keeps only the id. Only the rules are invalidated, because the operations already
// created stay.
void RecurringScreen::confirmDelete(const QString& id) {
    openConfirmDialog(this, ConfirmKeys::keysFor(QStringLiteral("rule-delete")),
                      {QStringLiteral("Удалить правило?"),
                       QStringLiteral("Правило больше не создаст операции. Уже созданные останутся."),
                       QStringLiteral("Удалить")},
                      [this, id] {
                          writeOnDatabase(
                              this, m_providers, m_providers.recurringRepositoryProvider,
                              [id](RecurringRepository& rules) { rules.softDelete(id); },
                              {std::nullopt, QStringLiteral("Не удалось удалить правило")},
                              [this] { m_providers.invalidate(WriteGroup::recurring); });
                      });
}

} // namespace vovavev
