/*
 * Filters operations and works out the date ranges and page numbers of the list. The filter exists
 * twice: Matcher tests full Operation records, while RowMatcher first resolves the selection
 * against a snapshot's tables and then tests rows mostly by integers. A rule changed in one has to
 * change in the other, or the two would disagree about the same selection. selectRows, selectPage
 * and the snapshot form of pageIndexForDay rely on the snapshot already being in display order.
 */
#include "domain/operation_query.h"

#include "domain/text_match.h"

#include <QDate>
#include <limits>
#include <numeric>

namespace vovavev {

namespace {

QString isoDayOf(int year, int month, int day) {
    return QString::asprintf("%04d-%02d-%02d", year, month, day);
}

// Year and month of a YYYY-MM-DD (or YYYY-MM) text.
std::pair<int, int> yearMonthOf(const QString& day) {
    // 2024-03-15 and 2024-03 both give {2024, 3}; a text without a dash is taken as a year alone,
    // with month 1.
    const QStringView view(day);
    const qsizetype dash = view.indexOf(u'-');
    if (dash < 0)
        return {view.toInt(), 1};
    const qsizetype secondDash = view.indexOf(u'-', dash + 1);
    const QStringView month = secondDash < 0 ? view.mid(dash + 1) : view.mid(dash + 1, secondDash - dash - 1);
    return {view.first(dash).toInt(), month.toInt()};
}

DateRange wholeMonth(int year, int month) {
    // QDate has no year 0; its month lengths equal those of 2000 (both leap years).
    const int days = QDate(year == 0 ? 2000 : year, month, 1).daysInMonth();
    return {isoDayOf(year, month, 1), isoDayOf(year, month, days)};
}

// Everything selectOperations needs, worked out once per call rather than per operation.
struct Matcher {
    // Held by reference, so a Matcher must not outlive the selection it was made from.
    const OperationSelection& selection;
    QString needle;
    std::optional<DateRange> range;

    explicit Matcher(const OperationSelection& s)
        : selection(s), needle(s.query.trimmed().toLower()), range(selectionRange(s)) {}

    // Looks at the range, not the period: a custom period that selectionRange turns down filters
    // nothing.
    bool matchesEverything() const {
        return !selection.amountMinor && needle.isEmpty() && !selection.type && !selection.accountId &&
               !selection.categoryId && !selection.currencyCode && !range;
    }

    bool operator()(const Operation& operation) const {
        // An amount replaces the text search: when the query was read as money, descriptions and
        // category names are not looked at.
        if (selection.amountMinor) {
            if (operation.amountMinor != *selection.amountMinor)
                return false;
        } else if (!needle.isEmpty()) {
            if (!lowerCasedContains(operation.description, needle) &&
                !lowerCasedContains(operation.categoryName, needle))
                return false;
        }
        if (selection.type && operation.type != *selection.type)
            return false;
        if (selection.accountId) {
            // A transfer is found under both of its accounts, and a deposit move under the deposit
            // as well. An absent optional never equals a text.
            const QString& account = *selection.accountId;
            if (operation.accountId != account && operation.toAccountId != account &&
                operation.depositId != account)
                return false;
        }
        if (selection.categoryId && operation.categoryId != *selection.categoryId)
            return false;
        if (selection.currencyCode && operation.currencyCode != *selection.currencyCode)
            return false;
        if (range && !range->contains(operation.happenedOn))
            return false;
        return true;
    }
};

// Matcher over snapshot rows: what depends on texts is worked out once per distinct text, so a search
// compares integers per operation.
class RowMatcher {
public:
    RowMatcher(const LedgerSnapshot& ledger, const OperationSelection& selection) : m_ledger(ledger) {
        const Matcher plain(selection);
        m_everything = plain.matchesEverything();
        m_amount = selection.amountMinor;
        if (!m_amount && !plain.needle.isEmpty()) {
            // m_textMatches and m_categoryMatches run parallel to ledger.texts() and
            // ledger.categories(), so the positions in a row index them directly. A description
            // that a thousand operations share is searched once.
            m_byText = true;
            m_textMatches.reserve(ledger.texts().size());
            for (const QString& text : ledger.texts())
                m_textMatches.push_back(lowerCasedContains(text, plain.needle));
            for (const LedgerName& category : ledger.categories())
                m_categoryMatches.push_back(lowerCasedContains(category.name, plain.needle));
        }
        if (selection.type) {
            m_type = -1;
            for (size_t i = 0; i < ledger.types().size(); ++i)
                if (ledger.types()[i] == *selection.type)
                    m_type = qint32(i);
            m_nothing |= m_type < 0;
        }
        if (selection.accountId) {
            m_account = ledger.accountIndex(*selection.accountId);
            m_nothing |= m_account < 0;
        }
        if (selection.categoryId) {
            // A row without a category holds -1 too, so an id that is not found would match just
            // those rows. m_nothing records the case, and callers must test matchesNothing()
            // before they use the operator.
            m_category = ledger.categoryIndex(*selection.categoryId);
            m_nothing |= m_category < 0;
        }
        m_currency = selection.currencyCode;
        if (plain.range) {
            m_range = plain.range;
            m_first = isoDayNumber(plain.range->first);
            m_last = isoDayNumber(plain.range->last);
            // periodProblem lets through days that do not parse, so a custom bound may have no day
            // number. Such a range is compared as text instead.
            m_textRange = m_first < 0 || m_last < 0;
        }
    }

    bool matchesEverything() const { return m_everything; }
    bool matchesNothing() const { return m_nothing; }

    bool operator()(qsizetype i) const {
        const LedgerRow& row = m_ledger.row(i);
        if (m_amount) {
            if (row.amountMinor != *m_amount)
                return false;
        } else if (m_byText) {
            // The sign test has to come first, because -1 is no index into m_categoryMatches.
            if (!m_textMatches[size_t(row.description)] &&
                (row.category < 0 || !m_categoryMatches[size_t(row.category)]))
                return false;
        }
        if (m_type != noIndex && row.type != m_type)
            return false;
        if (m_account != noIndex && row.account != m_account && row.toAccount != m_account &&
            row.deposit != m_account)
            return false;
        if (m_category != noIndex && row.category != m_category)
            return false;
        if (m_currency && m_ledger.currencyCode(i) != *m_currency)
            return false;
        if (m_range) {
            if (m_textRange ? !m_range->contains(m_ledger.dayText(i))
                            : (row.day < m_first || row.day > m_last))
                return false;
        }
        return true;
    }

private:
    // Means "not asked for". It must differ from -1, which stands for "none" in rows and "not
    // found" in lookups.
    static constexpr qint32 noIndex = std::numeric_limits<qint32>::min();

    const LedgerSnapshot& m_ledger;
    bool m_everything = false;
    bool m_nothing = false;
    std::optional<qint64> m_amount;
    bool m_byText = false;
    std::vector<bool> m_textMatches;
    std::vector<bool> m_categoryMatches;
    qint32 m_type = noIndex;
    qint32 m_account = noIndex;
    qint32 m_category = noIndex;
    std::optional<QString> m_currency;
    std::optional<DateRange> m_range;
    qint32 m_first = 0;
    qint32 m_last = 0;
    bool m_textRange = false;
};

} // namespace

size_t qHash(const OperationPageQuery& query, size_t seed) {
    return qHashMulti(seed, query.page, query.selection);
}

std::optional<DateRange> selectionRange(const OperationSelection& selection) {
    switch (selection.period) {
    case OperationPeriod::all:
        return std::nullopt;
    case OperationPeriod::thisMonth:
        return monthRange(selection.today);
    case OperationPeriod::lastMonth:
        return previousMonthRange(selection.today);
    case OperationPeriod::custom:
        // A missing bound or a period with a problem gives no range, so the list is then not
        // limited by day, rather than empty.
        if (selection.from && selection.to && !periodProblem(*selection.from, *selection.to))
            return DateRange{*selection.from, *selection.to};
        return std::nullopt;
    }
    return std::nullopt;
}

QList<Operation> selectOperations(const QList<Operation>& operations, const OperationSelection& selection) {
    const Matcher matches(selection);
    // The unfiltered list is the common case; share it rather than copy it.
    if (matches.matchesEverything())
        return operations;
    QList<Operation> result;
    for (const Operation& operation : operations)
        if (matches(operation))
            result.append(operation);
    return result;
}

bool operationSelected(const Operation& operation, const OperationSelection& selection) {
    return Matcher(selection)(operation);
}

std::optional<PeriodProblem> periodProblem(const QString& from, const QString& to) {
    if (to < from)
        return PeriodProblem::endBeforeStart;
    const QDate first = QDate::fromString(from, Qt::ISODate);
    const QDate last = QDate::fromString(to, Qt::ISODate);
    // Both ends count, hence the + 1: 2024-01-01 to 2024-12-31 is 365 + 1 = 366 days and passes,
    // while one day more is refused.
    if (first.isValid() && last.isValid() && first.daysTo(last) + 1 >= 367)
        return PeriodProblem::tooLong;
    return std::nullopt;
}

DateRange monthRange(const QString& day) {
    const auto [year, month] = yearMonthOf(day);
    return wholeMonth(year, month);
}

DateRange previousMonthRange(const QString& day) {
    const auto [year, month] = yearMonthOf(day);
    // 2024-01-15 gives December 2023; 2024-03-15 gives 2024-02-01 to 2024-02-29.
    return month <= 1 ? wholeMonth(year - 1, 12) : wholeMonth(year, month - 1);
}

// Takes the first match, which in a list in display order is the top operation of that day. Pages
// count from 0, and 0 is also the answer when the day is absent.
int pageIndexForDay(const QList<Operation>& operations, const QString& day) {
    for (qsizetype i = 0; i < operations.size(); ++i)
        if (operations[i].happenedOn == day)
            return int(i / recordPageSize);
    return 0;
}

// Positions come out ascending and so in display order. An unfiltered ledger yields 0 to size() -
// 1 without a test per row.
std::vector<qint32> selectRows(const LedgerSnapshot& ledger, const OperationSelection& selection) {
    const RowMatcher matches(ledger, selection);
    std::vector<qint32> rows;
    if (matches.matchesNothing())
        return rows;
    if (matches.matchesEverything()) {
        rows.resize(size_t(ledger.size()));
        std::iota(rows.begin(), rows.end(), 0);
        return rows;
    }
    for (qsizetype i = 0; i < ledger.size(); ++i)
        if (matches(i))
            rows.push_back(qint32(i));
    return rows;
}

// Only the rows of the page become full Operation records. The unfiltered case takes them straight
// from the snapshot and needs no list of positions; otherwise all matches are found first, because
// the total counts them.
RecordPage<Operation> selectPage(const LedgerSnapshot& ledger, const OperationPageQuery& query) {
    const RowMatcher matches(ledger, query.selection);
    RecordPage<Operation> page;
    if (matches.matchesEverything()) {
        page.total = ledger.size();
        page.page = clampPage(page.total, query.page);
        // Starts from the page that clampPage returned, not the one asked for. The minimum below
        // ends a short last page at the last row.
        const qsizetype first = qsizetype(page.page) * recordPageSize;
        const qsizetype end = std::min<qsizetype>(first + recordPageSize, ledger.size());
        for (qsizetype i = first; i < end; ++i)
            page.records.append(ledger.operation(i));
        return page;
    }
    const std::vector<qint32> rows = selectRows(ledger, query.selection);
    page.total = qint64(rows.size());
    page.page = clampPage(page.total, query.page);
    const size_t first = size_t(page.page) * recordPageSize;
    const size_t end = std::min(first + recordPageSize, rows.size());
    for (size_t n = first; n < end; ++n)
        page.records.append(ledger.operation(rows[n]));
    return page;
}

int pageIndexForDay(const LedgerSnapshot& ledger, const OperationSelection& selection, const QString& day) {
    const qint32 wanted = isoDayNumber(day);
    if (wanted < 0)
        return 0;
    const RowMatcher matches(ledger, selection);
    if (matches.matchesNothing())
        return 0;
    // Counts matching rows only, so the result is a page of the filtered list: if ten rows stand
    // above the wanted day and four of them match, position is 4 on reaching it.
    qsizetype position = 0;
    for (qsizetype i = 0; i < ledger.size(); ++i) {
        if (!matches.matchesEverything() && !matches(i))
            continue;
        if (ledger.row(i).day == wanted)
            return int(position / recordPageSize);
        ++position;
    }
    return 0;
}

} // namespace vovavev
