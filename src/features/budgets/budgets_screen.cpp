/*
 * Shows one card per budget line and saves the monthly limit typed in it. A BudgetSheet keyed by
 * the current day comes in through the watcher; show() keeps its lines and showPage() reuses or
 * builds the cards of the current page. A card checks its own text and emits saveRequested, and
 * saveLimit() on the screen does the writing and reports back to the card. A successful write
 * updates the card first and then invalidates the budgets group. Sums are whole minor units
 * throughout.
 */
#include "features/budgets/budgets_screen.h"

#include "core/money.h"
#include "data/database_provider.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/money_field.h"
#include "shared/widgets/paged_card_list.h"
#include "shared/widgets/text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

namespace {

const QString headingText = QStringLiteral("Месячный лимит трат по каждой валюте. Ноль — лимита нет.");
const QString limitError = QStringLiteral("Укажите сумму больше нуля");

} // namespace

// The signals are connected before the stored limit goes into the field. showAmounts() is still
// called at the end, because textChanged is not emitted when the text stays as it was. A line
// without a limit is shown as 0.
BudgetCard::BudgetCard(const BudgetLine& line, QWidget* parent) : Card(parent), m_line(line) {
    const QString& code = line.currencyCode;
    QVBoxLayout* body = Card::body();
    body->setSpacing(6);

    m_name = makeText(line.currencyName, TextStyle::titleMedium, this);
    m_name->setObjectName(QStringLiteral("budget-name-") + code);
    m_spent = makeText({}, TextStyle::bodyLarge, this);
    m_spent->setObjectName(QStringLiteral("budget-spent-") + code);
    m_left = makeText({}, TextStyle::bodyLarge, this);
    m_left->setObjectName(QStringLiteral("budget-left-") + code);
    m_field =
        new MoneyField(QStringLiteral("Лимит на месяц"), QStringLiteral("budget-limit-") + code, code, this);
    m_save = makeButton(QStringLiteral("Сохранить"), ButtonStyle::tonal, this);
    m_save->setObjectName(QStringLiteral("budget-save-") + code);

    body->addWidget(m_name);
    body->addWidget(m_spent);
    body->addWidget(m_left);
    body->addSpacing(6);
    body->addWidget(m_field);
    body->addWidget(m_save, 0, Qt::AlignLeft);

    // An error goes away as soon as the text is empty or reads as a non-negative sum. Other text
    // leaves an error from the last save in place. The remainder is worked out again on each edit,
    // before anything is saved.
    connect(m_field->edit(), &QLineEdit::textChanged, this, [this] {
        const QString text = m_field->text().trimmed();
        const std::optional<qint64> typed = parseMoney(text);
        if (text.isEmpty() || (typed && *typed >= 0))
            m_field->setErrorText({});
        showAmounts();
    });
    connect(m_field->edit(), &QLineEdit::returnPressed, this, &BudgetCard::save);
    connect(m_save, &QPushButton::clicked, this, &BudgetCard::save);
    m_field->setAmount(line.limitMinor.value_or(0));
    showAmounts();
}

void BudgetCard::setLine(const BudgetLine& line) {
    // Compared before m_line is overwritten, since afterwards the old limit is gone.
    const bool limitChanged = line.limitMinor != m_line.limitMinor;
    m_line = line;
    m_name->setText(line.currencyName);
    if (limitChanged)
        m_field->setAmount(line.limitMinor.value_or(0));
    showAmounts();
}

void BudgetCard::showAmounts() {
    const QString& code = m_line.currencyCode;
    m_spent->setText(QStringLiteral("Потрачено ") + formatAccountMoney(m_line.spentMinor, code));
    // The remainder follows what is typed, not the stored limit.
    const std::optional<qint64> typed = parseMoney(m_field->text().trimmed());
    // Empty, unreadable or zero text counts as no limit, which hides the remainder. With 50000
    // typed and 62000 spent, left is -12000 and both labels turn to the error style; with exactly
    // 50000 spent, left is 0 and they do not.
    const bool limited = typed && *typed >= 1;
    // The limit is positive and the spending is not negative, so the difference stays in range.
    const qint64 left = limited ? *typed - m_line.spentMinor : 0;
    m_left->setVisible(limited);
    if (limited)
        m_left->setText(QStringLiteral("Остаток лимита ") + formatAccountMoney(left, code));
    const bool over = limited && left < 0;
    setStyleProperty(m_spent, "errorText", over);
    setStyleProperty(m_left, "errorText", over);
}

void BudgetCard::setSaving(bool saving) {
    m_saving = saving;
    m_save->setEnabled(!saving);
}

// The stored limit is copied into m_line as well, with 0 kept as nullopt. The next setLine() with
// the same limit then sees no change and leaves the field alone.
void BudgetCard::showStored(qint64 limitMinor) {
    m_line.limitMinor = limitMinor > 0 ? std::optional(limitMinor) : std::nullopt;
    m_field->setAmount(limitMinor);
    showAmounts();
}

void BudgetCard::save() {
    // Return in the field also leads here and does not go through the disabled button, so the flag
    // is what stops a second write.
    if (m_saving)
        return;
    const QString text = m_field->text().trimmed();
    // Empty text means 0, which saveLimit() turns into removing the limit.
    const std::optional<qint64> limit = text.isEmpty() ? std::optional<qint64>(0) : parseMoney(text);
    // Tested before the general check, so that a sum that is too large gets its own message.
    if (moneyTextTooLarge(text)) {
        m_field->setErrorText(kAmountTooLargeMessage);
        return;
    }
    if (!limit || *limit < 0) {
        m_field->setErrorText(limitError);
        return;
    }
    emit saveRequested(m_line.currencyCode, *limit);
}

BudgetsScreen::BudgetsScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Бюджеты")), m_providers(args.providers),
      m_list(new PagedCardList(*this, headingText, QStringLiteral("budgets-page-bar"))) {
    connect(m_list, &PagedCardList::pageChanged, this, &BudgetsScreen::showPage);
    // The key is the day string itself, so a new day asks for a new sheet.
    m_sheet = new FamilyWatcher<QString, BudgetSheet>(
        m_providers.clock(), m_providers.budgetSheetProvider, [](const QString& today) { return today; },
        this);
    m_sheet->onChange([this](const AsyncValue<BudgetSheet>& state) { show(state); });
}

void BudgetsScreen::show(const AsyncValue<BudgetSheet>& state) {
    // A false result means there is nothing to draw from, so state.data is read only after this
    // check.
    if (!m_list->showState(state))
        return;
    m_lines = state.data->lines;
    if (m_lines.isEmpty()) {
        // The cards are forgotten here, so a currency that comes back later gets a new card.
        m_shown.clear();
        m_list->showEmpty();
        return;
    }
    showPage();
}

void BudgetsScreen::showPage() {
    // A card stays while its currency is listed, so that a limit being typed survives a new sheet.
    QHash<QString, QPointer<BudgetCard>> kept;
    m_list->showPage(m_lines, [&](const BudgetLine& line) {
        // A currency not seen before and a card already destroyed both give null here, and both
        // lead to a new card.
        BudgetCard* card = m_shown.value(line.currencyCode);
        if (card) {
            card->setLine(line);
        } else {
            card = new BudgetCard(line, bodyWidget());
            connect(card, &BudgetCard::saveRequested, this,
                    [this, card](const QString& code, qint64 limit) { saveLimit(card, code, limit); });
        }
        kept.insert(line.currencyCode, card);
        return card;
    });
    // Only the cards of the page just built are remembered. A card left behind by a page change is
    // built afresh on return, without its unsaved text.
    m_shown = kept;
}

void BudgetsScreen::saveLimit(BudgetCard* card, const QString& currencyCode, qint64 limitMinor) {
    card->setSaving(true);
    // The card may be destroyed while the write is running, so the callbacks reach it through this
    // pointer. The screen's own work does not depend on it.
    QPointer<BudgetCard> guard(card);
    writeOnDatabase(
        this, m_providers, m_providers.budgetsRepositoryProvider,
        [currencyCode, limitMinor](BudgetsRepository& budgets) {
            if (limitMinor > 0)
                budgets.setLimit(currencyCode, limitMinor);
            else
                budgets.clearLimit(currencyCode);
        },
        {std::nullopt, QStringLiteral("Не удалось сохранить лимит ") + currencyCode},
        [this, guard, limitMinor] {
            if (guard) {
                guard->setSaving(false);
                guard->showStored(limitMinor);
            }
            // Done after showStored(), so the card already holds the new limit when the fresh
            // sheet reaches setLine(). It runs even if the card is gone, because the stored data
            // has changed all the same.
            m_providers.invalidate(WriteGroup::budgets);
        },
        [guard](const std::exception_ptr&) {
            // After a failure the typed text stays and only the button is released, so the user
            // can try again.
            if (guard)
                guard->setSaving(false);
        });
}

} // namespace vovavev
