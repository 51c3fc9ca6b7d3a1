/*
 * Decides which rows of an imported file repeat operations the ledger already holds, and finds the
 * category each description was last given. Both sides of the duplicate check meet in one text
 * key: importLedgerKeys counts one account's operations by it, and importRowStates uses those
 * counts up row by row. The keys must therefore be built for the account the rows are going to.
 * The category lookup stands apart and has a looser key of its own.
 */
#include "domain/ledger_snapshot.h"
#include "domain/operation.h"
#include "domain/statement_import.h"

namespace vovavev {

// The preview's rules, apart from the readers, which need nothing of the ledger.

QString importDuplicateKey(const QString& day, const QString& type, qint64 amountMinor,
                           QStringView description) {
    // The description comes last, so a line break inside it cannot shift the other fields:
    // "2024-03-05\nexpense\n15000\ncoffee". Letter case counts here, blanks around the description
    // do not.
    QString key = day;
    key += u'\n';
    key += type;
    key += u'\n';
    key += QString::number(amountMinor);
    key += u'\n';
    key += description.trimmed();
    return key;
}

ImportLedgerKeys importLedgerKeys(const LedgerSnapshot& ledger, const QString& accountId) {
    ImportLedgerKeys keys;
    const qint32 account = ledger.accountIndex(accountId);
    // An unknown account gives empty keys, so no row can match by its fields.
    if (account < 0)
        return keys;
    static const QString out(operation_type::expense), in(operation_type::income);
    for (qsizetype i = 0; i < ledger.size(); ++i) {
        const LedgerRow& row = ledger.row(i);
        // A transfer is the file's money out of one account and into the other (a QIF imported again).
        if (row.kind == OperationKind::transfer && (row.account == account || row.toAccount == account)) {
            // Import rows have no transfer type, so the key takes this account's side: 5000 moved
            // from A to B is an expense under A and income under B.
            ++keys.stored[importDuplicateKey(ledger.dayText(i), row.account == account ? out : in,
                                             row.amountMinor, ledger.description(i))];
            continue;
        }
        if (row.account != account ||
            (row.kind != OperationKind::expense && row.kind != OperationKind::income))
            continue;
        ++keys.stored[importDuplicateKey(ledger.dayText(i), ledger.type(i), row.amountMinor,
                                         ledger.description(i))];
    }
    return keys;
}

namespace {

// indexOf turns a position in the result into a row index, which lets both overloads share the
// loop; the states follow the positions.
template <typename Rows>
QList<ImportRowState> statesOf(const ImportRows& rows, qsizetype count, Rows indexOf,
                               const ImportLedgerKeys& keys) {
    QList<ImportRowState> states;
    states.reserve(count);
    // A copy to use up, so keys stays whole for the next call. With a count of 2 and three equal
    // rows, the first two bring it to 0 as duplicates and the third is fresh.
    QHash<QString, int> left = keys.stored;
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype i = indexOf(k);
        if (!rows.readable(i)) {
            states.append(ImportRowState::unreadable);
            continue;
        }
        if (const QStringView fitid = rows.fitid(i);
            !fitid.isEmpty() && keys.fitids.contains(fitid.toString())) {
            states.append(ImportRowState::duplicate);
            continue;
        }
        const auto it = left.find(
            importDuplicateKey(rows.happenedOn(i), rows.type(i), rows.amountMinor(i), rows.description(i)));
        if (it != left.end() && *it > 0) {
            --*it;
            states.append(ImportRowState::duplicate);
        } else {
            states.append(ImportRowState::fresh);
        }
    }
    return states;
}

} // namespace

QList<ImportRowState> importRowStates(const ImportRows& rows, const ImportLedgerKeys& keys) {
    return statesOf(
        rows, rows.size(), [](qsizetype k) { return k; }, keys);
}

// The order of which matters: the earlier of two equal rows takes the stored match. Its indexes
// must lie within rows, as they are not checked here.
QList<ImportRowState> importRowStates(const ImportRows& rows, const QList<qsizetype>& which,
                                      const ImportLedgerKeys& keys) {
    return statesOf(
        rows, which.size(), [&](qsizetype k) { return which[k]; }, keys);
}

QString descriptionCategoryKey(const QString& type, const QString& description) {
    return type + u'\n' + description.trimmed().toLower();
}

QHash<QString, QString> lastCategoryByDescription(const LedgerSnapshot& ledger) {
    QHash<QString, QString> last;
    // The snapshot is in display order, newest first: the first use of a description wins.
    for (qsizetype i = 0; i < ledger.size(); ++i) {
        const LedgerRow& row = ledger.row(i);
        // A negative category must be dropped here, as the value is used as an index below.
        if (row.isVoided() || row.category < 0 || row.deposit >= 0 ||
            (row.kind != OperationKind::expense && row.kind != OperationKind::income))
            continue;
        const QString& description = ledger.description(i);
        if (description.isEmpty())
            continue;
        const QString key = descriptionCategoryKey(ledger.type(i), description);
        if (!last.contains(key))
            last.insert(key, ledger.categories()[size_t(row.category)].id);
    }
    return last;
}

} // namespace vovavev
