#pragma once

#include "domain/operation.h"

#include <QString>
#include <QUrlQuery>
#include <optional>

namespace vovavev {

// What the user chose in the filter bar of the operation list.
struct OperationListFilter {
    QString search;
    std::optional<QString> type;
    std::optional<QString> accountId;
    std::optional<QString> categoryId;
    std::optional<QString> currencyCode; // set only by a route (an analytics share of one currency)
    OperationPeriod period = OperationPeriod::all;
    std::optional<QString> from; // the custom period's days, kept while another period is chosen
    std::optional<QString> to;

    bool operator==(const OperationListFilter&) const = default;
};

// The selection the list reads: the search also as an amount, the custom days only when both are set
// and form a valid period.
OperationSelection selectionOf(const OperationListFilter& filter, const QString& today);

// Whether the filter narrows the list at all (decides between the two empty texts).
bool filterNarrows(const OperationListFilter& filter);

// The message under the "По" field for the custom period, or none.
std::optional<QString> periodErrorText(const OperationListFilter& filter);

// "from|to|type|category|currency" of a route's query, "null" for an absent parameter.
QString routeFilterKey(const QUrlQuery& query);

// Applies a route's from/to/type/category/currency to the filter when both days are present and real; returns
// whether it did.
bool applyRouteFilter(OperationListFilter& filter, const QUrlQuery& query);

// Texts of an operation card (its title is operationTitle of domain/operation).
QString operationPlace(const Operation& operation);
QString operationDetails(const Operation& operation);

} // namespace vovavev
