/*
 * Shows one currency, named by the route, as a card per account in its breakdown with four sum
 * lines below. The constructor builds the fixed parts and subscribes to the account balances for
 * the current day. From then on refresh() does the updating: it runs currencyBreakdown() over the
 * delivered list and writes the result into the existing widgets. Cards are pooled by position in
 * m_cards, so a card stands for whichever account now has its index.
 */
#include "features/home/currency_screen.h"

#include "core/money.h"
#include "data/database_provider.h"
#include "domain/currency_totals.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/fitted_label.h"
#include "shared/widgets/tap_card.h"
#include "shared/widgets/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace vovavev {

namespace {

// The Russian name of a code in the table, or the code itself.
QString currencyTitle(const QString& code) {
    for (const AppCurrency& currency : appCurrencies())
        if (currency.code == code)
            return currency.name;
    return code;
}

} // namespace

CurrencyScreen::CurrencyScreen(const ScreenArgs& args)
    : ScreenPage(QString()), m_providers(args.providers), m_router(args.router) {
    setObjectName(QStringLiteral("currency-screen"));
    m_code = args.route.parameter(QStringLiteral("code"));
    // A route without a code opens the rouble page. Any other code is used as it came, even if the
    // currency table does not know it.
    if (m_code.isEmpty())
        m_code = QStringLiteral("RUB");
    setTitle(currencyTitle(m_code));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The cards get a layout of their own, so refresh() can append to it later and they still stay
    // above the gap and the sums.
    m_places = new QVBoxLayout;
    m_places->setSpacing(10);
    column->addLayout(m_places);
    column->addSpacing(20);

    auto* totals = new Card(nullptr, 0);
    totals->body()->setContentsMargins(20, 10, 20, 10);
    // totalLine() stores the new amount label in the pointer it is given. All four labels must be
    // set this way before refresh() writes to them, so the watcher is created after these rows.
    totals->body()->addWidget(
        totalLine(QStringLiteral("currency-cash"), QStringLiteral("Наличные"), false, &m_cash));
    totals->body()->addWidget(new Divider);
    totals->body()->addWidget(
        totalLine(QStringLiteral("currency-banks"), QStringLiteral("В банках"), false, &m_banks));
    totals->body()->addWidget(new Divider);
    totals->body()->addWidget(
        totalLine(QStringLiteral("currency-deposits"), QStringLiteral("В депозитах"), false, &m_deposits));
    totals->body()->addWidget(new Divider);
    totals->body()->addWidget(
        totalLine(QStringLiteral("currency-total"), QStringLiteral("Всего"), true, &m_total));
    column->addWidget(totals);
    column->addStretch(1);

    m_state = new AsyncStateView(content);
    body()->addWidget(m_state, 1);

    // The account list is keyed by day, and the day the watcher supplies is used as the key
    // unchanged.
    m_balances = new FamilyWatcher<QString, QList<AccountBalance>>(
        m_providers.clock(), m_providers.accountListProvider, [](const QString& today) { return today; },
        this);
    m_balances->onChange([this](const AsyncValue<QList<AccountBalance>>& state) { refresh(state); });
}

// Builds a row of caption and amount and hands the amount label back through `amount`. The row is
// named `key` and the label gets "-amount" added, for example currency-cash and
// currency-cash-amount.
QWidget* CurrencyScreen::totalLine(const QString& key, const QString& label, bool large,
                                   FittedLabel** amount) {
    auto* line = new QWidget;
    line->setObjectName(key);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(16);
    QLabel* caption = makeText(label, large ? TextStyle::titleMedium : TextStyle::bodyLarge);
    // Caps the caption at two lines of its own font plus 2 pixels: with a line spacing of 20 that
    // is 42.
    caption->setMaximumHeight(caption->fontMetrics().lineSpacing() * 2 + 2);
    *amount = new FittedLabel;
    (*amount)->setObjectName(key + QStringLiteral("-amount"));
    (*amount)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextStyle(*amount, large ? TextStyle::titleMedium : TextStyle::bodyLarge);
    row->addWidget(caption, 1);
    row->addWidget(*amount, 1);
    return line;
}

void CurrencyScreen::refresh(const AsyncValue<QList<AccountBalance>>& state) {
    // When show() returns false there is no list to draw: state.data must not be read, and the
    // cards and sums keep their last values.
    if (!m_state->show(state))
        return;
    const CurrencyBreakdown breakdown = currencyBreakdown(*state.data, m_code);
    // The pool only grows. Going from 3 accounts to 5 builds two more cards; going back to 2 keeps
    // all five, and the loop below hides three of them.
    while (m_cards.size() < breakdown.accounts.size()) {
        auto* card = new TapCard;
        card->row()->setContentsMargins(20, 14, 20, 14);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new FittedLabel;
        name->setObjectName(QStringLiteral("name"));
        name->setSmallestScale(1);
        setTextStyle(name, TextStyle::titleSmall);
        auto* place = new FittedLabel;
        place->setObjectName(QStringLiteral("place"));
        place->setSmallestScale(1);
        setTextStyle(place, TextStyle::bodyMedium);
        setMuted(place);
        texts->addWidget(name);
        texts->addWidget(place);
        auto* balance = new FittedLabel;
        balance->setObjectName(QStringLiteral("balance"));
        balance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTextStyle(balance, TextStyle::titleSmall);
        card->row()->addLayout(texts, 3);
        card->row()->addWidget(balance, 2);
        // The labels let mouse events through, so a click on the text reaches the card under it.
        for (QLabel* label : std::initializer_list<QLabel*>{name, place, balance})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The account id is read from the card at the moment of the click, not captured here,
        // because a later refresh can give this card to another account. Percent encoding keeps an
        // id from breaking the query: a&b is sent as a%26b.
        connect(card, &TapCard::clicked, this, [this, card] {
            const QString account =
                QString::fromUtf8(QUrl::toPercentEncoding(card->property("accountId").toString()));
            m_router.push(QStringLiteral("/transactions/new?type=expense&account=") + account);
        });
        m_places->addWidget(card);
        m_cards.append(card);
    }
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        TapCard* card = m_cards[i];
        const bool used = i < breakdown.accounts.size();
        card->setVisible(used);
        if (!used) {
            // A hidden card gives up its name, so a search for currency-place- with an account's
            // id does not find a card that no longer shows that account.
            card->setObjectName({});
            continue;
        }
        const AccountBalance& balance = breakdown.accounts[i];
        const Account& account = balance.account;
        card->setObjectName(QStringLiteral("currency-place-") + account.id);
        card->setProperty("accountId", account.id);
        // The labels are found by the object names set when the card was built. The names must
        // match in both places, or findChild() returns null here.
        card->findChild<FittedLabel*>(QStringLiteral("name"))->setText(account.name);
        card->setToolTip(account.name);
        card->findChild<FittedLabel*>(QStringLiteral("place"))
            ->setText(account.type == account_type::cash ? QStringLiteral("Наличные")
                                                         : account.bankName.value_or(QString()));
        card->findChild<FittedLabel*>(QStringLiteral("balance"))
            ->setText(formatAccountMoney(balance.balanceMinor, m_code));
    }
    // The sums come from the breakdown and are not added up from the cards, so they do not depend
    // on how many cards are visible.
    m_cash->setText(formatAccountMoney(breakdown.cashMinor, m_code));
    m_banks->setText(formatAccountMoney(breakdown.bankMinor, m_code));
    m_deposits->setText(formatAccountMoney(breakdown.depositMinor, m_code));
    m_total->setText(formatAccountMoney(breakdown.totalMinor, m_code));
}

} // namespace vovavev
