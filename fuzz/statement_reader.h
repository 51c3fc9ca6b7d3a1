#pragma once

#include "domain/statement_import.h"
#include "fuzz_check.h"

// What every reader's row must hold: a reason, or a day, a kind and an amount above zero.
inline void checkImportRows(const vovavev::ImportRows& rows, const QString& input) {
    for (const vovavev::ImportRow& row : rows) {
        if (!row.problem.isEmpty())
            continue;
        FUZZ_CHECK(row.amountMinor > 0, input);
        FUZZ_CHECK(row.type == QLatin1String("expense") || row.type == QLatin1String("income"), input);
        FUZZ_CHECK(row.happenedOn.size() == 10, input);
        FUZZ_CHECK(row.description.size() <= vovavev::operationDescriptionLimit, input);
    }
}
