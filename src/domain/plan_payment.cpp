/*
 * Turns planned payments into lines for one day or for a whole month, and groups a page of such
 * lines by day. Both builders read the schedules and sort the payments first, gather the keys of
 * settled days, and then add the lines one date at a time. A month reuses the same sorted payments
 * and the same keys for each of its dates, so only the date test is repeated. Paging works on the
 * finished lines alone and knows nothing of schedules or marks.
 */
#include "domain/plan_payment.h"

#include "domain/account.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace vovavev {

namespace {

// The null character keeps the two parts apart: without it, id "a1" with "2" and id "a" with "12"
// would give one key.
QString markKey(const QString& paymentId, const QString& day) {
    return paymentId + QChar(0) + day;
}

// Payments with their schedules read once, in line order (title, then id).
struct Scheduled {
    // Points into the caller's list, which must outlive this entry and stay unchanged meanwhile.
    const PlanPayment* payment;
    ScheduleTest test;
};

std::vector<Scheduled> scheduled(const QList<PlanPayment>& payments) {
    std::vector<Scheduled> result;
    result.reserve(std::size_t(payments.size()));
    for (const PlanPayment& payment : payments)
        result.push_back({&payment, ScheduleTest(payment.when)});
    std::stable_sort(result.begin(), result.end(), [](const Scheduled& a, const Scheduled& b) {
        if (a.payment->title != b.payment->title)
            return a.payment->title < b.payment->title;
        return a.payment->id < b.payment->id;
    });
    return result;
}

// A mark whose operation id is absent or empty adds no key, so its payment still counts as not
// done.
QSet<QString> doneKeys(const QList<PlanPaymentMark>& marks) {
    QSet<QString> keys;
    for (const PlanPaymentMark& mark : marks)
        if (mark.transactionId && !mark.transactionId->isEmpty())
            keys.insert(markKey(mark.paymentId, mark.day));
    return keys;
}

void appendDay(QList<PlanPaymentLine>& lines, const std::vector<Scheduled>& payments,
               const QHash<QString, PaymentAccountView>& accounts, const QSet<QString>& done,
               const QDate& date) {
    // Marks are found by this exact text, not by day number, so a mark's day must be written in
    // the same form.
    const QString day = date.toString(Qt::ISODate);
    for (const Scheduled& entry : payments) {
        if (!entry.test.occursOn(date))
            continue;
        const PlanPayment& payment = *entry.payment;
        const auto account = accounts.constFind(payment.accountId);
        lines.append({payment.id, day, payment.title, payment.comment,
                      account != accounts.constEnd() ? account->label : QStringLiteral("Наличные"),
                      account != accounts.constEnd() ? account->currencyCode : QStringLiteral("RUB"),
                      payment.amountMinor, done.contains(markKey(payment.id, day))});
    }
}

} // namespace

// Hashes the two fields that equality compares, so equal queries get equal hashes.
size_t qHash(const UpcomingQuery& query, size_t seed) {
    return qHashMulti(seed, query.month, query.page);
}

QString paymentAccountLabel(const QString& accountType, const std::optional<QString>& bankName) {
    if (accountType == account_type::cash || !bankName || bankName->trimmed().isEmpty())
        return QStringLiteral("Наличные");
    return bankName->trimmed();
}

QList<PlanPaymentLine> paymentsForDay(const QHash<QString, PaymentAccountView>& accounts,
                                      const QList<PlanPaymentMark>& marks, const QString& day,
                                      const QList<PlanPayment>& payments) {
    const auto number = planDayNumber(day);
    if (!number)
        return {};
    QList<PlanPaymentLine> lines;
    appendDay(lines, scheduled(payments), accounts, doneKeys(marks), QDate::fromJulianDay(*number));
    return lines;
}

QList<PlanPaymentLine> paymentsForMonth(const QHash<QString, PaymentAccountView>& accounts,
                                        const QList<PlanPaymentMark>& marks, const QString& month,
                                        const QList<PlanPayment>& payments) {
    // Checks the shape only: "2024-13" passes here and is turned away by the date check below.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}-\\d{2}")));
    if (!pattern.match(month).hasMatch())
        return {};
    const QDate first(month.left(4).toInt(), month.mid(5, 2).toInt(), 1);
    if (!first.isValid())
        return {};
    const std::vector<Scheduled> ordered = scheduled(payments);
    const QSet<QString> done = doneKeys(marks);
    QList<PlanPaymentLine> lines;
    // Here day is an offset from the first of the month, so a 30-day month runs from 0 to 29.
    for (int day = 0; day < first.daysInMonth(); ++day)
        appendDay(lines, ordered, accounts, done, first.addDays(day));
    return lines;
}

// Pages are cut by lines, not by days: a day with 60 lines that starts the list fills page 0 and
// continues as a group of 10 on page 1.
UpcomingPage pageUpcomingPayments(const QList<PlanPaymentLine>& lines, int page) {
    UpcomingPage result;
    result.page = slicePage(lines, page);
    for (const PlanPaymentLine& line : result.page.records) {
        if (result.groups.isEmpty() || result.groups.last().day != line.day) {
            // When lines are not in day order, a day may come back after another one; its line
            // then joins the existing group instead of opening a second.
            const auto same =
                std::find_if(result.groups.begin(), result.groups.end(),
                             [&](const UpcomingDayGroup& group) { return group.day == line.day; });
            if (same != result.groups.end()) {
                same->lines.append(line);
                continue;
            }
            result.groups.append({line.day, {}});
        }
        result.groups.last().lines.append(line);
    }
    return result;
}

bool paymentAccountAllowed(bool archived, const QString& accountType) {
    return !archived && accountType != account_type::deposit;
}

} // namespace vovavev
