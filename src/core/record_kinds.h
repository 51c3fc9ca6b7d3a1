#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vovavev {

// The twelve record lists of a backup document, in the order the document writes them. The same names
// are the row kinds of the sync exchange: a change record names its list in "kind", and the server's
// answer holds one array per name. Plain C++ so that the server uses it without Qt types; Qt callers
// compare with QLatin1StringView(name.data(), name.size()).
inline constexpr std::array<std::string_view, 12> kRecordKinds = {
    "banks",
    "accounts",
    "categories",
    "transactions",
    "budgets",
    "recurringRules",
    "recurringApplications",
    "actualBalances",
    "tasks",
    "taskMarks",
    "planPayments",
    "planPaymentMarks",
};

// The same lists in the order their rows can be written in: each after the lists its rows refer to
// (an operation after its account and category and its recurring rule). Deleting runs the other way.
inline constexpr std::array<std::string_view, 12> kRecordKindsReferredFirst = {
    "banks",
    "accounts",
    "categories",
    "budgets",
    "recurringRules",
    "transactions",
    "recurringApplications",
    "actualBalances",
    "tasks",
    "taskMarks",
    "planPayments",
    "planPaymentMarks",
};

// The longest id a synced row may have, in bytes: the server refuses a longer one, and a device never
// takes one from a server.
inline constexpr std::size_t kMaxRecordIdBytes = 256;

// The position of a list name in document order, or none for a name that is not one of the twelve.
std::optional<std::size_t> recordKindIndex(std::string_view name);

// Every one of the twelve lists is a valid kind of a sync change record; nothing else is.
bool isSyncKind(std::string_view name);

// Lists that a backup may leave out (read as empty); the other seven must be present.
bool recordKindMayBeMissing(std::string_view name);

} // namespace vovavev
