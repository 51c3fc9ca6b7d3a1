#pragma once

#include "domain/day_delta.h"
#include "domain/operation.h"

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vovavev {

class Card;
class FittedLabel;

// The header of one day: the date, the day's net spending per currency and "Добавить".
class DayHeader final : public QWidget {
    Q_OBJECT
public:
    explicit DayHeader(QWidget* parent = nullptr);
    void fill(const DayGroup& group);
    // Drops the day's keys while the header waits hidden for another page.
    void forget();
    const QString& day() const { return m_day; }
    // Its buttons in keyboard order.
    QList<QWidget*> focusOrder() const;

signals:
    void addRequested(const QString& day);

private:
    QString m_day;
    QLabel* m_date;
    QHBoxLayout* m_deltaRow;
    QList<FittedLabel*> m_deltas;
    QPushButton* m_add;
};

// One operation: title and amount, the voided mark, description, details and the three actions.
class OperationCard final : public QWidget {
    Q_OBJECT
public:
    explicit OperationCard(QWidget* parent = nullptr);
    void fill(const Operation& operation);
    void forget();
    const QString& operationId() const { return m_shown.id; }
    // Its buttons in keyboard order.
    QList<QWidget*> focusOrder() const;
    // What the card shows now (empty after forget()).
    const Operation& shown() const { return m_shown; }

signals:
    void editRequested(const QString& id);
    // True to void, false to restore.
    void voidRequested(const QString& id, bool voided);
    void repeatRequested(const QString& id);

private:
    Operation m_shown;
    Card* m_card;
    FittedLabel* m_title;
    QLabel* m_voidedMark;
    QLabel* m_description;
    QLabel* m_details;
    QPushButton* m_edit;
    QPushButton* m_void;
    QPushButton* m_repeat;
};

// A page of operations grouped by day. Headers and cards are kept between pages and filled anew, so
// turning a page builds no widgets once the first page has been shown. A card whose operation is shown
// again unchanged (after a save, most of the page) keeps its texts and its layout item, so only the cards
// that changed are measured again.
class OperationPageView final : public QWidget {
    Q_OBJECT
public:
    explicit OperationPageView(QWidget* parent = nullptr);
    void showOperations(const QList<Operation>& operations);
    // The header of a day on the page, or null.
    DayHeader* headerOf(const QString& day) const;

signals:
    void addRequested(const QString& day);
    void editRequested(const QString& id);
    void voidRequested(const QString& id, bool voided);
    void repeatRequested(const QString& id);

private:
    DayHeader* headerAt(qsizetype index);
    OperationCard* cardAt(qsizetype index);

    QVBoxLayout* m_column;
    QList<DayHeader*> m_headers;
    QList<OperationCard*> m_cards;
    qsizetype m_shownHeaders = 0;
};

} // namespace vovavev
