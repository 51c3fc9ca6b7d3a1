/*
 * Turns ledger operations into the sums, lists and labels shown for a chosen period.
 * analyticsLedgerOf pairs the deposit accounts with either ready entries or a snapshot;
 * analyticsView then takes the entries and feeds the same list to analyticsReport, categoryAmounts
 * and depositPeriod. The report has to come first, because it settles the currency by which the
 * other figures are filtered. Days travel as YYYY-MM-DD text, so comparing strings compares dates,
 * and they become plain numbers where buckets are indexed or a period's length is measured.
 */
#include "domain/analytics.h"

#include "core/calendar_date.h"
#include "domain/ledger_snapshot.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vovavev {

namespace {

const QString rub = QStringLiteral("RUB");

// The common filter of the sums: a voided operation, or one that is neither expense nor income (a
// transfer, say), adds nothing.
bool counts(const AnalyticsEntry& entry) {
    return !entry.voided && (entry.type == operation_type::expense || entry.type == operation_type::income);
}

// Both ends belong to the period. Plain string comparison is enough because the zero-padded year,
// month and day stand in that order.
bool within(const QString& day, const QString& from, const QString& to) {
    return from <= day && day <= to;
}

// Gives -1 at the first character that is not an ASCII digit. The caller must make sure that at +
// count does not run past the text; partsOf does so by checking the length first.
int digitsAt(QStringView text, qsizetype at, qsizetype count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + int(c - u'0');
    }
    return value;
}

struct DayParts {
    int year = 0;
    int month = 0;
    int day = 0;
};

// The numbers of a YYYY-MM-DD text without building a date; none for another shape.
std::optional<DayParts> partsOf(QStringView day) {
    if (day.size() != 10 || day[4] != u'-' || day[7] != u'-')
        return std::nullopt;
    const DayParts parts{digitsAt(day, 0, 4), digitsAt(day, 5, 2), digitsAt(day, 8, 2)};
    // A -1 from digitsAt fails these lower bounds too. The day is held against 31 only, not
    // against the length of its month.
    if (parts.year < 0 || parts.month < 1 || parts.month > 12 || parts.day < 1 || parts.day > 31)
        return std::nullopt;
    return parts;
}

// Days since a fixed origin (proleptic Gregorian), for counting and indexing days without QDate.
qint64 dayNumber(const DayParts& parts) {
    // The year is taken to start in March, which puts the leap day at its very end; January and
    // February therefore belong to the year before.
    const int y = parts.year - (parts.month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int monthFromMarch = parts.month + (parts.month > 2 ? -3 : 9);
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31
    // for April, 61 for May.
    const int dayOfYear = (153 * monthFromMarch + 2) / 5 + parts.day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 Gregorian years have 146097 days. For 2024-03-01 the era is 5, the year of the era 24
    // and the day of the era 8766, which gives 739251.
    return qint64(era) * 146097 + dayOfEra;
}

// Neighbouring months differ by one across a new year as well: 2023-12 gives 24287 and 2024-01
// gives 24288.
int monthNumber(const DayParts& parts) {
    return parts.year * 12 + parts.month - 1;
}

QString monthStart(const QString& day) {
    return day.left(7) + QStringLiteral("-01");
}

QString monthEnd(const QString& day) {
    return calendarMonthDay(day, daysInCalendarMonth(day));
}

// The codes of the counting entries within the period, "RUB" first and the others by code.
QStringList sortedCurrencies(QStringList codes) {
    std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
        // True when exactly one of the two is the rouble, which then goes first; otherwise the
        // codes decide.
        if ((a == rub) != (b == rub))
            return a == rub;
        return a < b;
    });
    return codes;
}

// The wanted currency wins only if the period has entries in it. Otherwise the rouble is taken,
// unless the period has other currencies and no roubles: with EUR and USD present and RUB wanted,
// the result is EUR.
QString currencyOf(const QStringList& currencies, const std::optional<QString>& wanted) {
    if (wanted && currencies.contains(*wanted))
        return *wanted;
    if (!currencies.isEmpty() && !currencies.contains(rub))
        return currencies.first();
    return rub;
}

QList<AnalyticsBucket> bucketBounds(AnalyticsMode mode, const QString& from, const QString& to) {
    QList<AnalyticsBucket> buckets;
    switch (mode) {
    case AnalyticsMode::days:
        for (QString day = from; day <= to; day = shiftCalendarDay(day, 1))
            buckets.append({day, day, day});
        break;
    case AnalyticsMode::weeks:
        // The first week may begin before the period. For a period from Friday 2024-03-01 the key
        // is 2024-02-26, while the bucket's own bounds are cut to 2024-03-01 and 2024-03-03.
        for (QString monday = weekMondayOf(from); monday <= to; monday = shiftCalendarDay(monday, 7)) {
            const QString sunday = shiftCalendarDay(monday, 6);
            buckets.append({monday, std::max(monday, from), std::min(sunday, to)});
        }
        break;
    case AnalyticsMode::months:
        // Stepping one day past the month's end lands on the first of the next month, whatever the
        // month's length.
        for (QString first = monthStart(from); first <= to; first = shiftCalendarDay(monthEnd(first), 1))
            buckets.append({first.left(7), std::max(first, from), std::min(monthEnd(first), to)});
        break;
    }
    return buckets;
}

bool amountLess(const MoneySum& a, const MoneySum& b) {
    // An out-of-range sum is the largest of all.
    if (!a || !b)
        return !a < !b;
    return *a < *b;
}

} // namespace

MoneySum AnalyticsReport::incomeMinor() const {
    MoneySum sum = 0;
    for (const AnalyticsBucket& bucket : buckets)
        sum = sumPlus(sum, bucket.incomeMinor);
    return sum;
}

MoneySum AnalyticsReport::expenseMinor() const {
    MoneySum sum = 0;
    for (const AnalyticsBucket& bucket : buckets)
        sum = sumPlus(sum, bucket.expenseMinor);
    return sum;
}

bool AnalyticsReport::isEmpty() const {
    // Both totals must be zero; income that merely equals the expense does not make the report
    // empty.
    return incomeMinor() == 0 && expenseMinor() == 0;
}

QString weekMondayOf(const QString& day) {
    const auto date = dateFromIso(day);
    if (!date)
        return {};
    // Qt counts Monday as 1 and Sunday as 7, so a Monday stays where it is and a Sunday goes back
    // six days.
    return isoDay(date->addDays(1 - date->dayOfWeek()));
}

AnalyticsRange defaultAnalyticsRange(AnalyticsMode mode, const QString& today) {
    switch (mode) {
    case AnalyticsMode::days:
        return {monthStart(today), monthEnd(today)};
    case AnalyticsMode::weeks: {
        const QString monday = weekMondayOf(today);
        // Eight whole weeks, the current one last: for 2024-03-13 the range runs from Monday
        // 2024-01-22 to Sunday 2024-03-17.
        return {shiftCalendarDay(monday, -49), shiftCalendarDay(monday, 6)};
    }
    case AnalyticsMode::months:
        return {today.left(4) + QStringLiteral("-01-01"), today.left(4) + QStringLiteral("-12-31")};
    }
    return {today, today};
}

std::optional<AnalyticsPeriodProblem> analyticsPeriodProblem(const QString& from, const QString& to,
                                                             AnalyticsMode mode) {
    if (to < from)
        return AnalyticsPeriodProblem::endBeforeStart;
    const auto first = partsOf(from);
    const auto last = partsOf(to);
    if (!first || !last)
        return std::nullopt;
    if (mode == AnalyticsMode::months) {
        // Calendar months are counted, including those only partly covered, and 36 is the most
        // allowed: 2021-01-31 to 2024-01-01 touches 37 and is too long.
        if (monthNumber(*last) - monthNumber(*first) + 1 >= 37)
            return AnalyticsPeriodProblem::tooLong;
    } else if (dayNumber(*last) - dayNumber(*first) + 1 >= 367) {
        // Both end days count, so 366 days still pass and a whole leap year fits.
        return AnalyticsPeriodProblem::tooLong;
    }
    return std::nullopt;
}

AnalyticsReport analyticsReport(const QList<AnalyticsEntry>& entries, AnalyticsMode mode, const QString& from,
                                const QString& to, const std::optional<QString>& wantedCurrency) {
    AnalyticsReport report;
    // A reversed period has no buckets; the currency asked for is returned unchecked.
    if (to < from) {
        report.currency = wantedCurrency.value_or(rub);
        return report;
    }
    report.buckets = bucketBounds(mode, from, to);
    const auto first = partsOf(from);
    if (!first) {
        report.currency = wantedCurrency.value_or(rub);
        return report;
    }
    const qint64 firstDay = dayNumber(*first);
    // Adding 2 makes the remainder the number of days since Monday. For 2024-03-01 it is 739253 %
    // 7 = 4, which leads back to Monday 2024-02-26.
    const qint64 firstMonday = firstDay - (firstDay + 2) % 7; // day 0 of the origin is a Wednesday
    const int firstMonth = monthNumber(*first);
    const qsizetype count = report.buckets.size();

    // One pass: the sums of every currency, since the report's currency is known only at the end.
    struct Sums {
        QString currency;
        std::vector<std::pair<MoneySum, MoneySum>> buckets; // income, expense
    };
    std::vector<Sums> byCurrency;
    // Position in byCurrency of the previous entry's currency, so that a run of entries in one
    // currency needs no search. An index is kept rather than a pointer because push_back may move
    // the elements.
    qsizetype last = -1;
    for (const AnalyticsEntry& entry : entries) {
        if (!counts(entry) || !within(entry.day, from, to))
            continue;
        const auto parts = partsOf(entry.day);
        if (!parts)
            continue;
        qint64 index = 0;
        switch (mode) {
        case AnalyticsMode::days:
            index = dayNumber(*parts) - firstDay;
            break;
        case AnalyticsMode::weeks:
            // Measured from the Monday, not from the period's first day: with the first Monday on
            // 2024-02-26, the entry of 2024-03-04 is 7 days on and falls into bucket 1.
            index = (dayNumber(*parts) - firstMonday) / 7;
            break;
        case AnalyticsMode::months:
            index = monthNumber(*parts) - firstMonth;
            break;
        }
        // The index goes straight into vectors of count elements below, so nothing outside them
        // may pass.
        if (index < 0 || index >= count)
            continue;
        if (last < 0 || byCurrency[size_t(last)].currency != entry.currency) {
            // The search below runs only while last is negative, so the old position has to be
            // cleared first.
            last = -1;
            for (size_t i = 0; i < byCurrency.size() && last < 0; ++i)
                if (byCurrency[i].currency == entry.currency)
                    last = qsizetype(i);
            if (last < 0) {
                byCurrency.push_back({entry.currency, std::vector<std::pair<MoneySum, MoneySum>>(
                                                          size_t(count), {MoneySum(0), MoneySum(0)})});
                last = qsizetype(byCurrency.size()) - 1;
            }
        }
        // Taken only after a possible push_back, which could have left an earlier reference
        // dangling.
        auto& sums = byCurrency[size_t(last)].buckets[size_t(index)];
        // counts() has let through only income and expense, so whatever is not income here is an
        // expense.
        addToSum(entry.type == operation_type::income ? sums.first : sums.second, entry.amountMinor);
    }

    QStringList codes;
    for (const Sums& sums : byCurrency)
        codes.append(sums.currency);
    report.currencies = sortedCurrencies(codes);
    report.currency = currencyOf(report.currencies, wantedCurrency);
    for (const Sums& sums : byCurrency) {
        // When no entry is in the report's currency, nothing is copied and the buckets keep their
        // zeros.
        if (sums.currency != report.currency)
            continue;
        for (qsizetype i = 0; i < count; ++i) {
            report.buckets[i].incomeMinor = sums.buckets[size_t(i)].first;
            report.buckets[i].expenseMinor = sums.buckets[size_t(i)].second;
        }
    }
    return report;
}

QList<CategoryAmount> categoryAmounts(const QList<AnalyticsEntry>& entries, const QString& currency,
                                      const QString& from, const QString& to, const QString& type) {
    QList<CategoryAmount> amounts;
    // Maps a category id to its position in amounts. The positions hold while the list only grows
    // and are not used after the sort.
    QHash<QString, qsizetype> indexOf;
    for (const AnalyticsEntry& entry : entries) {
        // Entries without a category are left out, so the list can add up to less than the
        // report's total for the same type.
        if (!entry.categoryId || entry.type != type || !counts(entry) || entry.currency != currency ||
            !within(entry.day, from, to))
            continue;
        auto found = indexOf.constFind(*entry.categoryId);
        if (found == indexOf.cend()) {
            // The size before the append is the position the new element is about to take.
            found = indexOf.insert(*entry.categoryId, amounts.size());
            amounts.append({*entry.categoryId, {}, 0});
        }
        CategoryAmount& amount = amounts[*found];
        // Overwritten by each matching entry, so the last one in the list gives the name shown.
        amount.name = entry.categoryName;
        addToSum(amount.amountMinor, entry.amountMinor);
    }
    std::sort(amounts.begin(), amounts.end(), [](const CategoryAmount& a, const CategoryAmount& b) {
        // The arguments are swapped to put larger sums first, and sums out of range therefore lead
        // the list. Name and id settle ties, so the result does not depend on the order of the
        // entries.
        if (a.amountMinor != b.amountMinor)
            return amountLess(b.amountMinor, a.amountMinor);
        if (a.name != b.name)
            return a.name < b.name;
        return a.categoryId < b.categoryId;
    });
    return amounts;
}

DepositPeriod depositPeriod(const QList<AnalyticsEntry>& entries, const QString& currency,
                            const QString& from, const QString& to,
                            const QList<DepositBalanceLine>& candidates) {
    DepositPeriod period;
    for (const AnalyticsEntry& entry : entries) {
        if (!counts(entry) || entry.currency != currency || !within(entry.day, from, to))
            continue;
        const bool income = entry.type == operation_type::income;
        // The sides are seen from the other account: an income tied to a deposit is money
        // withdrawn from it, an expense is money put in. Income booked on a deposit account
        // without such a tie is counted separately; an expense of that sort is in none of the
        // three sums.
        if (entry.depositId)
            addToSum(income ? period.withdrawnMinor : period.toppedUpMinor, entry.amountMinor);
        else if (income && entry.onDeposit)
            addToSum(period.otherIncomeMinor, entry.amountMinor);
    }
    for (const DepositBalanceLine& line : candidates)
        if (line.balanceMinor != 0)
            period.balances.append(line);
    std::sort(period.balances.begin(), period.balances.end(),
              [](const DepositBalanceLine& a, const DepositBalanceLine& b) {
                  if (a.name != b.name)
                      return a.name < b.name;
                  return a.accountId < b.accountId;
              });
    return period;
}

MoneySum categoryTotal(const QList<CategoryAmount>& amounts) {
    MoneySum total = 0;
    for (const CategoryAmount& amount : amounts)
        total = sumPlus(total, amount.amountMinor);
    return total;
}

qint64 categoryShare(const MoneySum& amountMinor, const MoneySum& totalMinor) {
    if (!amountMinor || !totalMinor || *totalMinor == 0)
        return 0;
    // Wide enough for any amount times 10000.
    const __int128 share = (__int128(*amountMinor) * 10000) / *totalMinor;
    // The sign is dropped, so the result is never negative. One part of three gives 3333, and
    // three such shares make 9999 rather than 10000.
    return qint64(share < 0 ? -share : share);
}

QString formatCategoryShare(qint64 share) {
    // The remainder is padded to two digits: 1205 becomes "12,05 %" and 5 becomes "0,05 %". This
    // relies on a share that is not negative.
    return QString::number(share / 100) + QLatin1Char(',') +
           QStringLiteral("%1").arg(share % 100, 2, 10, QLatin1Char('0')) + QStringLiteral(" %");
}

QString analyticsRangeText(const QString& from, const QString& to) {
    if (from == to)
        return formatCalendarDate(from);
    return formatCalendarDate(from) + QStringLiteral("–") + formatCalendarDate(to);
}

QString analyticsMonthName(const QString& month) {
    static const QStringList names = {
        QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),
        QStringLiteral("Июль"),    QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь")};
    // Reads only the two characters after "YYYY-", so a full date works too. Text that is no
    // number gives 0 and with it an empty name.
    const int number = month.mid(5, 2).toInt();
    return number >= 1 && number <= 12 ? names[number - 1] : QString();
}

QString analyticsBucketLabel(AnalyticsMode mode, const AnalyticsBucket& bucket) {
    switch (mode) {
    case AnalyticsMode::days:
        return formatCalendarDate(bucket.key);
    case AnalyticsMode::weeks:
        // Uses the cut bounds rather than the key, so a week at the edge of the period shows only
        // the days it really sums.
        return analyticsRangeText(bucket.from, bucket.to);
    case AnalyticsMode::months:
        return analyticsMonthName(bucket.key) + QLatin1Char(' ') + bucket.key.left(4);
    }
    return bucket.key;
}

AnalyticsAxis analyticsAxis(qint64 topValue) {
    // Also keeps zero and negative values away from the logarithm below.
    if (topValue <= 0)
        return {1, 1};
    const double quarter = double(topValue) / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(quarter)));
    const double ratio = quarter / magnitude;
    // Rounds the quarter up to the next round step. For a top value of 1000 the quarter is 250,
    // the magnitude 100 and the ratio 2.5, so the step is 500 and the axis ends at 1000 after two
    // steps.
    const double factor = ratio <= 1 ? 1 : ratio <= 2 ? 2 : ratio <= 5 ? 5 : 10;
    // For small top values the step could be a fraction; it is held at whole numbers from 1 up.
    const double step = std::max(1.0, std::round(magnitude * factor));
    return {step, step * std::ceil(double(topValue) / step)};
}

namespace {

// The deposit accounts among the balances (archived ones included).
QList<AccountBalance> depositBalancesOf(const QList<AccountBalance>& balances) {
    QList<AccountBalance> deposits;
    for (const AccountBalance& balance : balances)
        if (balance.account.type == account_type::deposit)
            deposits.append(balance);
    return deposits;
}

QSet<QString> depositIdsOf(const QList<AccountBalance>& deposits) {
    QSet<QString> ids;
    for (const AccountBalance& deposit : deposits)
        ids.insert(deposit.account.id);
    return ids;
}

// The snapshot's rows from `first` to `last` (YYYYMMDD; every row when either is no day) as entries.
QList<AnalyticsEntry> entriesOf(const LedgerSnapshot& snapshot, const QSet<QString>& deposits, qint32 first,
                                qint32 last) {
    const std::vector<LedgerRow>& rows = snapshot.rows();
    // The rows taken are the half-open range from begin to end. With days 20240305, 20240303 and
    // 20240301 and a period from 20240302 to 20240304, begin is 1 and end is 2.
    qsizetype begin = 0;
    qsizetype end = snapshot.size();
    if (first >= 0 && last >= 0) {
        // Rows come newest day first.
        begin = std::partition_point(rows.cbegin(), rows.cend(),
                                     [&](const LedgerRow& r) { return r.day > last; }) -
                rows.cbegin();
        // Starts at begin, so end cannot come before it; a reversed period gives an empty range.
        end = std::partition_point(rows.cbegin() + begin, rows.cend(),
                                   [&](const LedgerRow& r) { return r.day >= first; }) -
              rows.cbegin();
    }
    // Days and names repeat: each text is made once and shared by the entries.
    QHash<qint32, QString> days;
    std::vector<std::optional<QString>> categoryIds;
    std::vector<QString> categoryNames;
    // A row's category number indexes both vectors, so they must keep the order of the snapshot's
    // categories. A category that is not known keeps its id and gets an empty name.
    for (const LedgerName& category : snapshot.categories()) {
        categoryIds.emplace_back(category.id);
        categoryNames.push_back(category.known ? category.name : QString());
    }
    QList<AnalyticsEntry> entries;
    entries.reserve(std::max<qsizetype>(0, end - begin));
    for (qsizetype i = begin; i < end; ++i) {
        const LedgerRow& row = snapshot.row(i);
        auto day = days.constFind(row.day);
        if (day == days.cend())
            day = days.insert(row.day, LedgerSnapshot::dayText(row.day));
        const QString* deposit = snapshot.depositId(i);
        // The values follow the order of the fields in AnalyticsEntry, so a change there must be
        // repeated here. A negative category number means that the row has none.
        entries.append({snapshot.type(i), row.amountMinor, *day, snapshot.currencyCode(i), row.isVoided(),
                        row.category < 0 ? std::nullopt : categoryIds[size_t(row.category)],
                        row.category < 0 ? QString() : categoryNames[size_t(row.category)],
                        deposit ? std::optional<QString>(*deposit) : std::nullopt,
                        !deposits.isEmpty() && deposits.contains(snapshot.accountId(i))});
    }
    return entries;
}

} // namespace

AnalyticsLedger analyticsLedgerOf(const QList<Operation>& operations, const QList<AccountBalance>& balances) {
    AnalyticsLedger ledger;
    ledger.deposits = depositBalancesOf(balances);
    const QSet<QString> deposits = depositIdsOf(ledger.deposits);
    ledger.entries.reserve(operations.size());
    for (const Operation& operation : operations) {
        ledger.entries.append({operation.type, operation.amountMinor, operation.happenedOn,
                               operation.currencyCode, operation.isVoided(), operation.categoryId,
                               operation.categoryName, operation.depositId,
                               !deposits.isEmpty() && deposits.contains(operation.accountId)});
    }
    return ledger;
}

AnalyticsLedger analyticsLedgerOf(std::shared_ptr<const LedgerSnapshot> snapshot,
                                  const QList<AccountBalance>& balances) {
    AnalyticsLedger ledger;
    ledger.deposits = depositBalancesOf(balances);
    // The entries stay empty here; analyticsView builds them from the snapshot on each call.
    ledger.snapshot = std::move(snapshot);
    return ledger;
}

AnalyticsView analyticsView(const AnalyticsLedger& ledger, const AnalyticsChoice& choice) {
    AnalyticsView view;
    // Every figure below looks at the chosen period only (the month detail is one of its buckets).
    const QList<AnalyticsEntry> entries =
        ledger.snapshot
            ? entriesOf(*ledger.snapshot, depositIdsOf(ledger.deposits),
                        LedgerSnapshot::dayNumber(choice.from), LedgerSnapshot::dayNumber(choice.to))
            : ledger.entries;
    view.report = analyticsReport(entries, choice.mode, choice.from, choice.to, choice.wantedCurrency);
    const QString& currency = view.report.currency;
    view.expenses = categoryAmounts(entries, currency, choice.from, choice.to, operation_type::expense);
    view.incomes = categoryAmounts(entries, currency, choice.from, choice.to, operation_type::income);

    QList<DepositBalanceLine> candidates;
    // Archived deposits show no balance line, yet depositIdsOf still includes them, so income on
    // them counts as other deposit income.
    for (const AccountBalance& deposit : ledger.deposits)
        if (!deposit.account.archived && deposit.account.currencyCode == currency)
            candidates.append({deposit.account.id, deposit.account.name, deposit.balanceMinor});
    view.deposits = depositPeriod(entries, currency, choice.from, choice.to, candidates);

    const auto& buckets = view.report.buckets;
    // Past this point there is at least one bucket, which the fallback to the last one relies on.
    if (choice.mode != AnalyticsMode::months || buckets.isEmpty())
        return view;
    const auto indexOf = [&](const QString& key) -> std::optional<qsizetype> {
        for (qsizetype i = 0; i < buckets.size(); ++i)
            if (buckets[i].key == key)
                return i;
        return std::nullopt;
    };
    // The chosen month is tried first, then the current one, then the last of the period. A choice
    // left over from another period is simply not found and does no harm.
    if (choice.selectedMonth)
        view.monthIndex = indexOf(*choice.selectedMonth);
    if (!view.monthIndex)
        view.monthIndex = indexOf(choice.today.left(7));
    if (!view.monthIndex)
        view.monthIndex = buckets.size() - 1;
    // The bounds are those cut to the period, so a partly covered month lists just the days its
    // bar sums.
    const AnalyticsBucket& month = buckets[*view.monthIndex];
    view.monthExpenses = categoryAmounts(entries, currency, month.from, month.to, operation_type::expense);
    view.monthIncomes = categoryAmounts(entries, currency, month.from, month.to, operation_type::income);
    return view;
}

} // namespace vovavev
