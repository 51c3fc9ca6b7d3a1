/*
 * Offers earlier descriptions that begin with the typed text, either straight from a list of
 * sources or from hints counted beforehand out of a ledger snapshot. The hints map a form key to
 * its spellings and, at the same positions, to the use each spelling is ordered by, so both lists
 * have to change together. descriptionHintsOf counts them from the rows, while
 * descriptionHintsAfter recounts just the pairs a change touched and puts them back in place. Both
 * rest on the slot numbers of hintSlot and on one shared order, newest first and then as
 * displayed; a lookup filters the ready list by prefix.
 */
#include "domain/description_hints.h"

#include "domain/text_match.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace vovavev {

DescriptionSource descriptionSourceOf(const Operation& operation) {
    return {operation.description, operation.type, operation.categoryId, operation.createdAt,
            operation.voidedAt};
}

QList<DescriptionSource> descriptionSourcesOf(const QList<Operation>& operations) {
    QList<DescriptionSource> sources;
    sources.reserve(operations.size());
    for (const Operation& operation : operations)
        sources.append(descriptionSourceOf(operation));
    return sources;
}

namespace {

// Transfers share one key whatever their category. Other types need a category, and without one
// the key is empty, which callers take as "nothing to suggest". The line break keeps type and
// category id apart in the joined key.
QString hintKey(const QString& type, const QString* categoryId) {
    if (type == operation_type::transfer)
        return type;
    return categoryId ? type + u'\n' + *categoryId : QString();
}

// Up to five of the spellings (newest first) that start with the typed text, one per letter case.
QStringList takeMatching(const QStringList& spellings, const QString& typed) {
    const QString needle = typed.toLower();
    QStringList taken;
    QStringList takenLower;
    for (const QString& spelling : spellings) {
        if (!lowerCasedStartsWith(spelling, needle))
            continue;
        // Spellings arrive newest first, so of "Taxi" and "taxi" the one used later is kept and
        // the other dropped. The limit counts what is left after this folding.
        const QString lower = spelling.toLower();
        if (takenLower.contains(lower))
            continue;
        taken.append(spelling);
        takenLower.append(lower);
        if (taken.size() == descriptionSuggestionLimit)
            break;
    }
    return taken;
}

} // namespace

namespace {

// Newest first; of the same moment, the one the list shows first (its display order).
bool newerUse(const DescriptionUse& a, const DescriptionUse& b) {
    // Once the moments are equal, the remaining steps repeat LedgerSnapshot::rowLess. They must
    // stay the same as there, because descriptionHintsOf orders equal moments by row position and
    // descriptionHintsAfter by this function.
    if (a.createdMs != b.createdMs)
        return a.createdMs > b.createdMs;
    if (a.day != b.day)
        return a.day > b.day;
    if (a.transfer != b.transfer)
        return b.transfer;
    // A minute of -1 (no time) ties with 0, and the id then decides.
    if (!a.transfer && std::max<int>(a.minute, 0) != std::max<int>(b.minute, 0))
        return std::max<int>(a.minute, 0) > std::max<int>(b.minute, 0);
    return QString::compare(a.id, b.id) < 0;
}

// Copies out all that newerUse compares, so a use can still be ordered when row positions have
// changed in a later snapshot.
DescriptionUse useOf(const LedgerSnapshot& ledger, qsizetype i) {
    const LedgerRow& row = ledger.row(i);
    return {row.createdMs, row.day, row.minute, row.kind == OperationKind::transfer, ledger.id(i)};
}

// The form kind of a row as a number: the type's position and the category's (transfers: none); -1 for
// a row no form kind suggests from.
qint64 hintSlot(const LedgerRow& row, qsizetype categories) {
    // Each type gets a block of categories + 1 numbers, the last one for transfers. With 3
    // categories, type 1 and category 2 give 1 * 4 + 2 = 6, and transfers as type 2 give 2 * 4 + 3
    // = 11. The block width depends on the category count, so slots compare only within one
    // snapshot.
    if (row.kind == OperationKind::transfer)
        return qint64(row.type) * (categories + 1) + categories;
    return row.category < 0 ? -1 : qint64(row.type) * (categories + 1) + row.category;
}

// Undoes hintSlot: with 3 categories, slot 11 splits into type 11 / 4 = 2 and remainder 3, which
// equals the category count and so means a transfer.
QString slotKey(const LedgerSnapshot& ledger, qint64 slot) {
    const qsizetype categories = qsizetype(ledger.categories().size());
    const QString& type = ledger.types()[size_t(slot / (categories + 1))];
    const qsizetype category = qsizetype(slot % (categories + 1));
    return hintKey(type, category == categories ? nullptr : &ledger.categories()[size_t(category)].id);
}

} // namespace

// A pass over the rows picks one winner for each slot and text, a sort brings the winners of one
// slot together, and a last walk cuts them into one entry per key. Voided rows and empty
// descriptions do not count.
DescriptionHints descriptionHintsOf(const LedgerSnapshot& ledger) {
    // The row of the newest creation of each (form kind, text), found with number keys: no text is touched
    // per row. Rows come in display order, so the first of equal moments stays.
    const qsizetype categories = qsizetype(ledger.categories().size());
    // Tested once per distinct text, so the row loop reads a flag and not a string.
    std::vector<bool> emptyText(ledger.texts().size());
    for (size_t t = 0; t < emptyText.size(); ++t)
        emptyText[t] = ledger.texts()[t].isEmpty();
    std::unordered_map<quint64, qsizetype> newest;
    const std::vector<LedgerRow>& rows = ledger.rows();
    for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
        const LedgerRow& row = rows[size_t(i)];
        if (row.isVoided() || emptyText[size_t(row.description)])
            continue;
        const qint64 slot = hintSlot(row, categories);
        if (slot < 0)
            continue;
        // The slot takes the upper 32 bits and the text's position the lower ones; the shift by 32
        // further down gets the slot back. The cast to quint32 keeps the text's position out of
        // the slot's bits.
        const auto [at, added] = newest.try_emplace((quint64(slot) << 32) | quint32(row.description), i);
        if (!added && rows[size_t(at->second)].createdMs < row.createdMs)
            at->second = i;
    }
    struct Seen {
        qint64 slot;
        qsizetype row;
    };
    std::vector<Seen> seen;
    seen.reserve(newest.size());
    for (const auto& [key, row] : newest)
        seen.push_back({qint64(key >> 32), row});
    // The hash map gives its entries in no set order, so the sort alone decides the result. Row
    // position settles equal moments because rows are in display order.
    std::sort(seen.begin(), seen.end(), [&](const Seen& a, const Seen& b) {
        if (a.slot != b.slot)
            return a.slot < b.slot;
        const qint64 aMs = rows[size_t(a.row)].createdMs;
        const qint64 bMs = rows[size_t(b.row)].createdMs;
        return aMs != bMs ? aMs > bMs : a.row < b.row;
    });
    DescriptionHints hints;
    // With slots 6, 6, 11 the first run is 0 to 2 and the second 2 to 3. An element always matches
    // its own slot, so each round moves on.
    for (size_t from = 0; from < seen.size();) {
        size_t to = from;
        QStringList spellings;
        QList<DescriptionUse> uses;
        for (; to < seen.size() && seen[to].slot == seen[from].slot; ++to) {
            spellings.append(ledger.description(seen[to].row));
            uses.append(useOf(ledger, seen[to].row));
        }
        const QString key = slotKey(ledger, seen[from].slot);
        hints.newestFirst.insert(key, spellings);
        hints.uses.insert(key, uses);
        from = to;
    }
    return hints;
}

// Collects the pairs the changed operations touch, finds the newest row of each in `after`, then
// takes the old entry out of a copy of the hints and inserts the new one where it belongs.
DescriptionHints descriptionHintsAfter(const DescriptionHints& hints, const LedgerSnapshot& before,
                                       const LedgerSnapshot& after, const QStringList& changedIds) {
    // Many changes at once (an import, a restore) are cheaper to count from scratch.
    constexpr qsizetype fewChanges = 64;
    if (changedIds.size() > fewChanges)
        return descriptionHintsOf(after);
    // The (form kind, text) pairs the changed operations had before and have now.
    struct Pair {
        // A text key and not a slot, since types and categories may sit at other positions in the
        // two snapshots.
        QString key;
        QString text;
    };
    std::vector<Pair> pairs;
    // An operation that was added or removed is missing from one snapshot and gives -1 there.
    // Voided rows are noted too: voiding is a change that may have to take a spelling out.
    const auto note = [&](const LedgerSnapshot& ledger, qsizetype i) {
        if (i < 0 || ledger.description(i).isEmpty())
            return;
        const LedgerRow& row = ledger.row(i);
        const QString key =
            hintKey(ledger.type(i), row.kind == OperationKind::transfer ? nullptr : ledger.categoryId(i));
        if (key.isEmpty())
            return;
        for (const Pair& pair : pairs)
            if (pair.key == key && pair.text == ledger.description(i))
                return;
        pairs.push_back({key, ledger.description(i)});
    };
    for (const QString& id : changedIds) {
        note(before, before.indexOfId(id));
        note(after, after.indexOfId(id));
    }
    if (pairs.empty())
        return hints;

    // Keys of `after` as numbers, to count each pair again in one pass over the rows.
    const qsizetype categories = qsizetype(after.categories().size());
    // The numbers must match those of hintSlot for `after`. A key whose type or category is not in
    // its tables is not found here and gets slot -1.
    QHash<QString, qint64> slotOfKey;
    for (size_t t = 0; t < after.types().size(); ++t) {
        const QString& type = after.types()[t];
        if (operationKindOf(type) == OperationKind::transfer) {
            slotOfKey.insert(hintKey(type, nullptr), qint64(t) * (categories + 1) + categories);
            continue;
        }
        for (qsizetype c = 0; c < categories; ++c)
            slotOfKey.insert(hintKey(type, &after.categories()[size_t(c)].id),
                             qint64(t) * (categories + 1) + c);
    }
    // A text that `after` does not hold stays at -1, which no row's description equals, so its
    // pair finds no row and the spelling goes.
    std::vector<qint32> textOf(pairs.size(), -1);
    std::vector<qint64> slotOf(pairs.size(), -1);
    for (size_t p = 0; p < pairs.size(); ++p) {
        slotOf[p] = slotOfKey.value(pairs[p].key, -1);
        const auto& texts = after.texts();
        const auto found = std::find(texts.cbegin(), texts.cend(), pairs[p].text);
        if (found != texts.cend())
            textOf[p] = qint32(found - texts.cbegin());
    }
    // The newest row of each pair, the first shown of equal moments.
    std::vector<qsizetype> newest(pairs.size(), -1);
    const std::vector<LedgerRow>& rows = after.rows();
    for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
        const LedgerRow& row = rows[size_t(i)];
        if (row.isVoided())
            continue;
        for (size_t p = 0; p < pairs.size(); ++p) {
            // The test for a negative slot is needed because hintSlot also gives -1 for rows
            // without a category, and a pair with no slot would match those.
            if (row.description != textOf[p] || slotOf[p] < 0 || hintSlot(row, categories) != slotOf[p])
                continue;
            if (newest[p] < 0 || rows[size_t(newest[p])].createdMs < row.createdMs)
                newest[p] = i;
        }
    }

    DescriptionHints next = hints;
    for (size_t p = 0; p < pairs.size(); ++p) {
        // operator[] makes an empty entry for a key seen for the first time; if it is still empty
        // at the end it is removed again, as a full count makes no empty entries.
        QStringList& spellings = next.newestFirst[pairs[p].key];
        QList<DescriptionUse>& uses = next.uses[pairs[p].key];
        // The old entry goes before the new place is searched, so the pair is not compared with
        // its own former use.
        const qsizetype was = spellings.indexOf(pairs[p].text);
        if (was >= 0) {
            spellings.removeAt(was);
            uses.removeAt(was);
        }
        if (newest[p] >= 0) {
            const DescriptionUse use = useOf(after, newest[p]);
            // Counts the uses that come before the new one: with moments 900, 700 and 400, a use
            // at 500 goes to position 2. The list must already be in newerUse order for this
            // search.
            const qsizetype at =
                std::partition_point(uses.cbegin(), uses.cend(),
                                     [&](const DescriptionUse& u) { return newerUse(u, use); }) -
                uses.cbegin();
            spellings.insert(at, pairs[p].text);
            uses.insert(at, use);
        }
        if (spellings.isEmpty()) {
            next.newestFirst.remove(pairs[p].key);
            next.uses.remove(pairs[p].key);
        }
    }
    return next;
}

QStringList descriptionSuggestions(const std::optional<QString>& categoryId, const DescriptionHints& hints,
                                   const QString& type, const QString& typed) {
    if (typed.isEmpty())
        return {};
    const QString key = hintKey(type, categoryId ? &*categoryId : nullptr);
    if (key.isEmpty())
        return {};
    // A key that no counted row had gives an empty list, and so no suggestions.
    return takeMatching(hints.newestFirst.value(key), typed);
}

QStringList descriptionSuggestions(const std::optional<QString>& categoryId,
                                   const QList<DescriptionSource>& sources, const QString& type,
                                   const QString& typed) {
    if (typed.isEmpty())
        return {};
    const bool transfer = type == operation_type::transfer;
    // An expense or income form without a category has nothing to match.
    if (!transfer && !categoryId)
        return {};
    const QString needle = typed.toLower();

    // Pointers into `sources`, so sorting moves no strings; they are used only within this call.
    QList<const DescriptionSource*> candidates;
    for (const DescriptionSource& source : sources) {
        if (source.voidedAt || source.description.isEmpty())
            continue;
        // A transfer matches by type alone, as in hintKey; for other types the category must be
        // equal too.
        if (transfer) {
            if (source.type != operation_type::transfer)
                continue;
        } else if (source.type != type || source.categoryId != categoryId) {
            continue;
        }
        if (!lowerCasedStartsWith(source.description, needle))
            continue;
        candidates.append(&source);
    }
    // Sorted before the letter cases are folded, so that the spelling kept is the one used last.
    std::sort(
        candidates.begin(), candidates.end(),
        [](const DescriptionSource* a, const DescriptionSource* b) { return a->createdAt > b->createdAt; });

    QStringList taken;
    for (const DescriptionSource* source : candidates) {
        const bool seen = std::any_of(taken.cbegin(), taken.cend(), [&](const QString& text) {
            return text.toLower() == source->description.toLower();
        });
        if (seen)
            continue;
        taken.append(source->description);
        if (taken.size() == descriptionSuggestionLimit)
            break;
    }
    return taken;
}

} // namespace vovavev
