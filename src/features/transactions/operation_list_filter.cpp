/*
 * Translates the operation list's filter between its forms and words operations for display. Route
 * parameters are written into a filter by applyRouteFilter(), and selectionOf() turns a filter
 * into the selection used for querying. selectionOf() and periodErrorText() both rely on
 * periodProblem(), so a period that gets an error text never passes its bounds to the selection.
 */
#include "features/transactions/operation_list_filter.h"

#include "core/calendar_date.h"
#include "core/money.h"
#include "core/operation_stamp.h"
#include "domain/operation_query.h"

namespace vovavev {

namespace {

const QString separator = QStringLiteral(" · ");

bool isOperationType(const QString& type) {
    return type == operation_type::expense || type == operation_type::income ||
           type == operation_type::transfer;
}

// Keeps an absent parameter apart from an empty one: "type=" gives an empty string, a query
// without "type" gives no value.
std::optional<QString> queryValue(const QUrlQuery& query, const QString& key) {
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

OperationSelection selectionOf(const OperationListFilter& filter, const QString& today) {
    OperationSelection selection;
    selection.query = filter.search;
    // The search text serves twice, as text to look for and as a possible amount.
    selection.amountMinor = parseMoney(filter.search);
    selection.type = filter.type;
    selection.accountId = filter.accountId;
    selection.categoryId = filter.categoryId;
    selection.currencyCode = filter.currencyCode;
    selection.period = filter.period;
    // The bounds go in only as a complete, valid pair. With one date missing or a problem in the
    // pair, the period stays custom but neither bound is set.
    if (filter.period == OperationPeriod::custom && filter.from && filter.to &&
        !periodProblem(*filter.from, *filter.to)) {
        selection.from = filter.from;
        selection.to = filter.to;
    }
    selection.today = today;
    return selection;
}

// A search made only of spaces does not narrow, while a custom period does even before its dates
// are filled in.
bool filterNarrows(const OperationListFilter& filter) {
    return !filter.search.trimmed().isEmpty() || filter.type || filter.accountId || filter.categoryId ||
           filter.currencyCode || filter.period != OperationPeriod::all;
}

std::optional<QString> periodErrorText(const OperationListFilter& filter) {
    // A half-filled period is not an error, since the user may still be entering the second date.
    if (filter.period != OperationPeriod::custom || !filter.from || !filter.to)
        return std::nullopt;
    const auto problem = periodProblem(*filter.from, *filter.to);
    if (!problem)
        return std::nullopt;
    return *problem == PeriodProblem::endBeforeStart ? QStringLiteral("Дата конца раньше даты начала")
                                                     : QStringLiteral("Период не длиннее года");
}

// The parts keep a fixed order whatever the order in the route, so equal filters give equal keys:
// "currency=USD&type=income" becomes "null|null|income|null|USD".
QString routeFilterKey(const QUrlQuery& query) {
    QStringList parts;
    for (const char* key : {"from", "to", "type", "category", "currency"})
        parts.append(queryValue(query, QLatin1String(key)).value_or(QStringLiteral("null")));
    return parts.join(u'|');
}

// Returns false before touching the filter when the days are missing or not real. Otherwise it
// replaces the whole filter, so a parameter absent from the route clears its old value. The order
// and length of the period are not checked here; periodErrorText() reports them.
bool applyRouteFilter(OperationListFilter& filter, const QUrlQuery& query) {
    const auto from = queryValue(query, QStringLiteral("from"));
    const auto to = queryValue(query, QStringLiteral("to"));
    // Only real days make a period; anything else would show a date field the user cannot read.
    if (!from || !to || !isIsoDay(*from) || !isIsoDay(*to))
        return false;
    const auto type = queryValue(query, QStringLiteral("type"));
    const auto category = queryValue(query, QStringLiteral("category"));
    const auto currency = queryValue(query, QStringLiteral("currency"));
    filter.period = OperationPeriod::custom;
    filter.from = from;
    filter.to = to;
    // An unknown type is dropped without rejecting the route, so the period still applies.
    filter.type = type && isOperationType(*type) ? type : std::nullopt;
    filter.categoryId = category && !category->isEmpty() ? category : std::nullopt;
    // A currency counts only if the lookup returns an entry with exactly the requested code.
    filter.currencyCode = currency && currencyByCode(*currency).code == *currency ? currency : std::nullopt;
    // The route parameters read here cover neither account nor search, so old values would go on
    // narrowing the list unnoticed.
    filter.accountId.reset();
    filter.search.clear();
    return true;
}

// The arrow follows the money: an expense with a deposit reads account → deposit, an income reads
// deposit → account. A deposit without a name leaves just the account.
QString operationPlace(const Operation& operation) {
    const QString arrow = QStringLiteral(" → ");
    if (operation.depositId) {
        if (!operation.depositName)
            return operation.accountName;
        if (operation.type == operation_type::expense)
            return operation.accountName + arrow + *operation.depositName;
        if (operation.type == operation_type::income)
            return *operation.depositName + arrow + operation.accountName;
    }
    // A transfer with a named deposit also gets here, as neither branch above returns for it.
    if (operation.type == operation_type::transfer && operation.toAccountName)
        return operation.accountName + arrow + *operation.toAccountName;
    return operation.accountName;
}

// Joins date, place and category, for example "<date> · Cash → Savings · Food". The time appears
// only if a minute is stored, and an empty category leaves no trailing separator.
QString operationDetails(const Operation& operation) {
    QString text = operation.happenedMinute
                       ? formatOperationStamp(operation.happenedOn, *operation.happenedMinute)
                       : formatCalendarDate(operation.happenedOn);
    text += separator + operationPlace(operation);
    if (!operation.categoryName.isEmpty())
        text += separator + operation.categoryName;
    return text;
}

} // namespace vovavev
