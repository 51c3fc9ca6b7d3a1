/*
 * Shows today's balance totals as one card per currency, with three buttons that open a new
 * operation of a given type. A watcher on the account list feeds refresh(), which turns the
 * balances into m_rows, and showRows() draws the current page of them, also when the user turns
 * the page. The first time the screen is shown, it starts one background run of the recurring
 * rules; if that run created operations, the operations group is invalidated so that its readers
 * load again.
 */
#include "features/home/home_screen.h"

#include "core/money.h"
#include "data/database_provider.h"
#include "data/recurring_repository.h"
#include "data/storage_failure.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/fitted_label.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/paged_card_list.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/tap_card.h"
#include "shared/widgets/text.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vovavev {

HomeScreen::HomeScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Главная")), m_providers(args.providers), m_router(args.router) {
    setObjectName(QStringLiteral("home-screen"));

    m_list = new PagedCardList(10, QStringLiteral("home-page-bar"), this);
    m_state = m_list->stateView();

    body()->addWidget(makeText(QStringLiteral("Текущие остатки"), TextStyle::titleMedium));
    body()->addSpacing(14);
    body()->addWidget(m_state, 1);

    connect(m_list, &PagedCardList::pageChanged, this, [this] {
        showRows();
        // The new page starts from its top, not from where the previous one had been scrolled to.
        scrollArea()->ensureVisible(0, 0);
    });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    const QList<std::tuple<QString, QString, QString>> quick = {
        {QStringLiteral("home-expense"), QStringLiteral("Расход"), QStringLiteral("expense")},
        {QStringLiteral("home-income"), QStringLiteral("Доход"), QStringLiteral("income")},
        {QStringLiteral("home-transfer"), QStringLiteral("Перевод"), QStringLiteral("transfer")},
    };
    for (const auto& [key, text, type] : quick) {
        QPushButton* button = makeButton(text, ButtonStyle::filled);
        button->setObjectName(key);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // type is copied into the lambda because the binding refers to an element of quick, which
        // is gone once the constructor returns. The income button, for example, opens
        // "/transactions/new?type=income".
        connect(button, &QPushButton::clicked, this,
                [this, type = type] { m_router.push(QStringLiteral("/transactions/new?type=") + type); });
        buttons->addWidget(button, 1);
        m_recordButtons.append(button);
    }

    auto* bottom = new PageFrame;
    bottom->body()->setContentsMargins(24, 4, 24, 20);
    bottom->body()->setSpacing(8);
    bottom->body()->addWidget(m_list->pageBar());
    bottom->body()->addLayout(buttons);
    footer()->addWidget(bottom);

    // The day serves as the key of the account list, so the balances asked for are those of today.
    // The watcher is made last because refresh() uses both the list and the buttons.
    m_balances = new FamilyWatcher<QString, QList<AccountBalance>>(
        m_providers.clock(), m_providers.accountListProvider, [](const QString& today) { return today; },
        this);
    m_balances->onChange([this](const AsyncValue<QList<AccountBalance>>& state) { refresh(state); });
}

void HomeScreen::refresh(const AsyncValue<QList<AccountBalance>>& state) {
    // Nothing can be recorded into a file that cannot be opened.
    const bool storageFailed = !state.hasData() && storageFailureOf(state.error);
    // This runs on every change, so the buttons come back once the data can be read again.
    for (QPushButton* button : std::as_const(m_recordButtons))
        button->setEnabled(!storageFailed);
    // state.data is read only when showState() returns true; otherwise m_rows keeps its previous
    // value.
    if (m_list->showState(state)) {
        m_rows = homeCurrencyRows(*state.data);
        showRows();
    }
}

void HomeScreen::showRows() {
    // A currency keeps its card, so a new total does not rebuild the list.
    QHash<QString, QPointer<TapCard>> kept;
    m_list->showPage(m_rows, [&](const CurrencyRow& row) {
        // The value is null for a currency that has no card yet and also for a card that has since
        // been destroyed, because QPointer clears itself. Both cases build a new card.
        TapCard* card = m_cards.value(row.currencyCode);
        if (!card) {
            card = new TapCard;
            card->setObjectName(QStringLiteral("home-currency-") + row.currencyCode);
            card->setAccessibleName(currencyByCode(row.currencyCode).name);
            auto* amount = new FittedLabel;
            setTextStyle(amount, TextStyle::titleMedium);
            card->row()->addWidget(amount, 1);
            card->row()->addWidget(
                new MaterialIconLabel(QStringLiteral("chevron_right"), 24, ColorRole::onSurfaceVariant));
            connect(card, &TapCard::clicked, this,
                    [this, code = row.currencyCode] { m_router.push(QStringLiteral("/currency/") + code); });
        }
        // Runs for new and kept cards alike, which is how a kept card gets its new total. The
        // lookup relies on the card holding a single FittedLabel.
        card->findChild<FittedLabel*>()->setText(formatAccountMoney(row.totalMinor, row.currencyCode));
        kept.insert(row.currencyCode, card);
        return card;
    });
    // Only the cards of the page just drawn are remembered. After turning from a page with RUB to
    // one with EUR, RUB is no longer in the map and gets a new card when its page returns.
    m_cards = kept;
}

void HomeScreen::showEvent(QShowEvent* event) {
    ScreenPage::showEvent(event);
    if (!m_catchUpStarted) {
        m_catchUpStarted = true;
        // The zero timer lets the current show event finish before the database work starts, and
        // the call is dropped if the screen is destroyed first. The flag is set beforehand, so
        // showing the screen again does not start a second run.
        QTimer::singleShot(0, this, &HomeScreen::runCatchUp);
    }
}

void HomeScreen::runCatchUp() {
    const QString today = m_balances->today();
    writeOnDatabase(
        this, m_providers, m_providers.recurringRepositoryProvider,
        [today](RecurringRepository& rules) { return rules.applyDue(today); }, {},
        [this](int created) {
            // With nothing created the lists are still right, so they are not read again.
            if (created > 0)
                m_providers.invalidate(WriteGroup::operations);
        },
        // A failed catch-up writes nothing (one transaction); the next run tries again. A file that
        // cannot be opened at all already shows its own page instead of the lists.
        [this](const std::exception_ptr& error) {
            if (!storageFailureOf(error))
                showSnackBar(this,
                             QStringLiteral("Повторяющиеся операции не созданы: ") + storageErrorText(error));
        });
}

} // namespace vovavev
