/*
 * Suggests earlier descriptions for the text typed into an operation form, either by scanning a
 * list of DescriptionSource or from DescriptionHints worked out beforehand from a LedgerSnapshot.
 * descriptionHintsOf counts the whole ledger, and descriptionHintsAfter carries its result over to
 * the next snapshot by settling the spellings of the changed operations. Both leave a form kind's
 * uses sorted by text position, which the binary search of the update relies on; ordering by
 * recency waits until suggestions are asked for. The uses are bare positions, so they can be read
 * just with the texts and id bytes held in the same DescriptionHints.
 */
#include "domain/description_hints.h"

#include "domain/text_match.h"

#include <QByteArrayView>
#include <algorithm>
#include <cstring>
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

// Type "expense" with category "c1" gives "expense\nc1"; a transfer gives its type alone, whatever
// category is passed. An empty key means that there is nothing to suggest from: no category is
// chosen.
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
        const QString lower = spelling.toLower();
        // The spellings come newest first, so of "Coffee" and "coffee" the one used last is kept
        // and the older is dropped.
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

// The cast is needed where plain char is signed: a byte such as 0xD0 would be negative there and
// would fail the comparison with 0x80.
bool hasHighBytes(const char* data, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return true;
    return false;
}

// Ids order as QString orders them; plain bytes do the same for ASCII ids.
int compareIdBytes(QByteArrayView a, QByteArrayView b) {
    // Byte order and QString order part beyond U+FFFF: U+1F600 starts with byte F0 and so follows
    // U+FFFD (EF BF BD), but its first UTF-16 unit D83D comes before FFFD. Hence the decoding.
    if (hasHighBytes(a.data(), a.size()) || hasHighBytes(b.data(), b.size()))
        return QString::compare(QString::fromUtf8(a), QString::fromUtf8(b));
    const int common = std::memcmp(a.data(), b.data(), size_t(std::min(a.size(), b.size())));
    if (common != 0)
        return common;
    // With an equal common part the shorter id goes first: "op1" before "op10".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The ids' bytes, as the snapshot keeps them.
struct IdBytes {
    // These are references, so an IdBytes must not outlive the arrays it was made from; the
    // callers build one for a single expression.
    const QByteArray& pool;
    const QByteArray& added;
};

// idStart counts through the two arrays as if they were joined: with a pool of 100 bytes, start
// 130 is byte 30 of the added ones. The view points into those arrays and is good as long as they
// stay unchanged.
QByteArrayView idOf(const IdBytes& ids, const DescriptionUse& use) {
    if (use.idStart < quint32(ids.pool.size()))
        return QByteArrayView(ids.pool.constData() + use.idStart, use.idLength);
    return QByteArrayView(ids.added.constData() + (use.idStart - quint32(ids.pool.size())), use.idLength);
}

// Newest first; of the same moment, the one the list shows first (its display order).
bool newerUse(const IdBytes& pool, bool transfer, const DescriptionUse& a, const DescriptionUse& b) {
    if (a.createdMs != b.createdMs)
        return a.createdMs > b.createdMs;
    if (a.day != b.day)
        return a.day > b.day;
    // The list does not order transfers by minute, so they skip this step. A missing minute (-1)
    // counts as 0 and ties with midnight.
    if (!transfer && std::max<int>(a.minute, 0) != std::max<int>(b.minute, 0))
        return std::max<int>(a.minute, 0) > std::max<int>(b.minute, 0);
    return compareIdBytes(idOf(pool, a), idOf(pool, b)) < 0;
}

bool isTransferKey(const QString& key) {
    return key == operation_type::transfer;
}

// Filled by position, so the values must follow the field order of DescriptionUse; the row's
// description is already a position in the texts.
DescriptionUse useOf(const LedgerSnapshot& ledger, qsizetype i) {
    const LedgerRow& row = ledger.row(i);
    return {row.createdMs, row.day, row.description, row.idStart, row.idLength, row.minute};
}

// The form kind of a row as a number: the type's position and the category's (transfers: none); -1 for
// a row no form kind suggests from.
qint64 hintSlot(const LedgerRow& row, qsizetype categories) {
    // Each type takes categories + 1 slots, the last for rows without a category. With 3
    // categories, type 1 and category 2 give 1 * 4 + 2 = 6, and a transfer type at position 2
    // gives 2 * 4 + 3 = 11.
    if (row.kind == OperationKind::transfer)
        return qint64(row.type) * (categories + 1) + categories;
    return row.category < 0 ? -1 : qint64(row.type) * (categories + 1) + row.category;
}

// Undoes hintSlot: with 3 categories, slot 6 is type 6 / 4 = 1 and category 6 % 4 = 2, while slot
// 11 leaves remainder 3, the count itself, and so has no category.
QString slotKey(const LedgerSnapshot& ledger, qint64 slot) {
    const qsizetype categories = qsizetype(ledger.categories().size());
    const QString& type = ledger.types()[size_t(slot / (categories + 1))];
    const qsizetype category = qsizetype(slot % (categories + 1));
    return hintKey(type, category == categories ? nullptr : &ledger.categories()[size_t(category)].id);
}

// Slots depend on how many categories a snapshot has, so rows of two snapshots are compared by
// this key instead.
QString keyOfRow(const LedgerSnapshot& ledger, qsizetype i) {
    const LedgerRow& row = ledger.row(i);
    return hintKey(ledger.type(i), row.kind == OperationKind::transfer ? nullptr : ledger.categoryId(i));
}

// Whether a row gives a suggestion at all.
bool suggests(const LedgerSnapshot& ledger, qsizetype i) {
    const LedgerRow& row = ledger.row(i);
    return !row.isVoided() && !ledger.texts()[size_t(row.description)].isEmpty();
}

} // namespace

// Sorts a copy, since the stored list must stay in text order. An unknown key gives an empty list,
// and spellings that differ in letter case are still separate here.
QStringList DescriptionHints::newestFirst(const QString& key) const {
    QList<DescriptionUse> ordered = uses.value(key);
    const bool transfer = isTransferKey(key);
    std::sort(ordered.begin(), ordered.end(), [&](const DescriptionUse& a, const DescriptionUse& b) {
        return newerUse(IdBytes{idPool, addedIds}, transfer, a, b);
    });
    QStringList spellings;
    for (const DescriptionUse& use : ordered)
        spellings.append(texts[size_t(use.text)]);
    return spellings;
}

// Compares what the positions stand for, not the positions: an updated snapshot and a fresh read
// of the same ledger may number texts and place id bytes differently.
bool DescriptionHints::operator==(const DescriptionHints& other) const {
    // With equal counts, finding each of our keys on the other side proves that the key sets are
    // the same.
    if (uses.size() != other.uses.size())
        return false;
    for (auto it = uses.cbegin(); it != uses.cend(); ++it) {
        const auto found = other.uses.constFind(it.key());
        if (found == other.uses.cend() || found->size() != it->size())
            return false;
        if (newestFirst(it.key()) != other.newestFirst(it.key()))
            return false;
        // The same spellings newest first; each with the same use.
        QHash<QString, const DescriptionUse*> theirs;
        for (const DescriptionUse& use : *found)
            theirs.insert(other.texts[size_t(use.text)], &use);
        for (const DescriptionUse& use : *it) {
            const DescriptionUse* twin = theirs.value(texts[size_t(use.text)]);
            // A spelling the other side lacks gives a null twin, so that test has to come first.
            if (!twin || twin->createdMs != use.createdMs || twin->day != use.day ||
                twin->minute != use.minute ||
                idOf(IdBytes{other.idPool, other.addedIds}, *twin) != idOf(IdBytes{idPool, addedIds}, use))
                return false;
        }
    }
    return true;
}

DescriptionHints descriptionHintsOf(const LedgerSnapshot& ledger) {
    // The row of the newest creation of each (form kind, text). The counted rows are first dealt out
    // by form kind, in display order, so that each kind is then counted in a table by text small
    // enough to stay in the cache: a million rows cost three passes, no hash and no sort. Rows come in
    // display order, so the first of equal moments stays.
    const qsizetype categories = qsizetype(ledger.categories().size());
    const size_t texts = ledger.texts().size();
    // Worked out once per text, so that the two passes over the rows need not open the strings.
    std::vector<bool> emptyText(texts);
    for (size_t t = 0; t < texts; ++t)
        emptyText[t] = ledger.texts()[t].isEmpty();
    const std::vector<LedgerRow>& rows = ledger.rows();
    const size_t slotCount = ledger.types().size() * size_t(categories + 1);
    const auto slotOf = [&](const LedgerRow& row) -> qint64 {
        // The same condition as suggests(); the full count and the update must agree on which rows
        // count.
        if (row.isVoided() || emptyText[size_t(row.description)])
            return -1;
        return hintSlot(row, categories);
    };
    // First holds the count of slot s at s + 1; the running sum then turns the counts into bounds.
    // Counts 2, 0, 3 become 0, 2, 2, 5: slot 0 owns entries 0 and 1, slot 1 none, slot 2 entries 2
    // to 4.
    std::vector<qint32> start(slotCount + 1, 0);
    for (const LedgerRow& row : rows)
        if (const qint64 slot = slotOf(row); slot >= 0)
            ++start[size_t(slot) + 1];
    for (size_t s = 1; s <= slotCount; ++s)
        start[s] += start[s - 1];
    struct Dealt {
        qint64 createdMs;
        qint32 row;
        qint32 text;
    };
    std::vector<Dealt> dealt(static_cast<size_t>(start[slotCount]));
    {
        // The write positions are a copy, because the bounds in `start` are needed again below.
        // Walking the rows in order keeps display order within a slot.
        std::vector<qint32> next(start.begin(), start.end() - 1);
        for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
            const LedgerRow& row = rows[size_t(i)];
            if (const qint64 slot = slotOf(row); slot >= 0)
                dealt[size_t(next[size_t(slot)]++)] = {row.createdMs, qint32(i), row.description};
        }
    }
    DescriptionHints hints;
    // One table serves all form kinds in turn, so it must be back to -1 throughout before the next
    // one starts.
    std::vector<qint32> newest(texts, -1); // position in `dealt`, by text
    std::vector<qint32> seen;              // texts of one form kind
    for (size_t s = 0; s < slotCount; ++s) {
        const qint32 from = start[s];
        const qint32 to = start[s + 1];
        if (from == to)
            continue;
        seen.clear();
        for (qint32 d = from; d < to; ++d) {
            qint32& at = newest[size_t(dealt[size_t(d)].text)];
            if (at < 0)
                seen.push_back(dealt[size_t(d)].text);
            // The strict comparison keeps the earlier row when two were created at the same
            // moment.
            if (at < 0 || dealt[size_t(at)].createdMs < dealt[size_t(d)].createdMs)
                at = d;
        }
        // In text order: a few texts of many are sorted, most of them are read off the table.
        if (seen.size() * 8 < texts) {
            // With 800 texts, up to 99 seen ones are sorted; from 100 on the whole table is read
            // instead.
            std::sort(seen.begin(), seen.end());
        } else {
            seen.clear();
            for (size_t t = 0; t < texts; ++t)
                if (newest[t] >= 0)
                    seen.push_back(qint32(t));
        }
        QList<DescriptionUse> uses;
        uses.reserve(qsizetype(seen.size()));
        for (const qint32 t : seen)
            uses.append(useOf(ledger, dealt[size_t(newest[size_t(t)])].row));
        // Clears just the entries this form kind touched, which is cheaper than refilling the
        // table for each one.
        for (qint32 d = from; d < to; ++d)
            newest[size_t(dealt[size_t(d)].text)] = -1;
        hints.uses.insert(slotKey(ledger, qint64(s)), std::move(uses));
    }
    // The uses index into these, so they have to come from the same ledger.
    hints.texts = ledger.texts();
    hints.idPool = ledger.idPool();
    hints.addedIds = ledger.addedIds();
    return hints;
}

// Gathers the pairs of form kind and text that the changed rows had or now have, then settles
// each. If the stored use belongs to a changed operation, the pair is recounted over the rows;
// otherwise it is compared with the arrived rows alone. `after` must continue the tables of
// `before`, as withChanges makes it, or the kept positions would point at other texts.
DescriptionHints descriptionHintsAfter(const DescriptionHints& hints, const LedgerSnapshot& before,
                                       const LedgerSnapshot& after, const QStringList& changedIds) {
    // Many changes at once (an import, a restore) are cheaper to count from scratch.
    constexpr qsizetype fewChanges = 64;
    if (changedIds.size() > fewChanges)
        return descriptionHintsOf(after);
    // Texts and ids of `before` keep their positions in `after`.
    DescriptionHints next = hints;
    // Arrived rows may point at texts and id bytes that exist in `after` alone, so the tables are
    // replaced before a use is read or compared.
    next.texts = after.texts();
    next.idPool = after.idPool();
    next.addedIds = after.addedIds();

    // Kept as UTF-8 to match the stored id bytes without decoding them.
    std::vector<QByteArray> changedBytes;
    for (const QString& id : changedIds)
        changedBytes.push_back(id.toUtf8());
    const auto changed = [&](QByteArrayView id) {
        return std::any_of(changedBytes.cbegin(), changedBytes.cend(),
                           [&](const QByteArray& bytes) { return QByteArrayView(bytes) == id; });
    };
    struct Pair {
        QString key;
        qint32 text;
    };
    std::vector<Pair> pairs;
    // Remembers a pair once. Voided rows are noted too: they bring no use, and a list left empty
    // by them is removed at the end.
    const auto note = [&](const LedgerSnapshot& ledger, qsizetype i) {
        if (i < 0 || ledger.description(i).isEmpty())
            return;
        const QString key = keyOfRow(ledger, i);
        const qint32 text = ledger.row(i).description;
        if (key.isEmpty())
            return;
        for (const Pair& pair : pairs)
            if (pair.key == key && pair.text == text)
                return;
        pairs.push_back({key, text});
    };
    std::vector<qsizetype> arrived;
    // An added operation has no row in `before` and a removed one none in `after`; the index is
    // then -1 and note() passes over it.
    for (const QString& id : changedIds) {
        note(before, before.indexOfId(id));
        const qsizetype now = after.indexOfId(id);
        note(after, now);
        if (now >= 0 && suggests(after, now) && !keyOfRow(after, now).isEmpty())
            arrived.push_back(now);
    }

    const auto place = [&](QList<DescriptionUse>& uses, qint32 text) {
        return std::lower_bound(uses.begin(), uses.end(), text,
                                [](const DescriptionUse& use, qint32 t) { return use.text < t; });
    };
    // Pairs whose newest use left: counted again over the rows, all in one walk.
    std::vector<size_t> recount;
    for (size_t p = 0; p < pairs.size(); ++p) {
        // Creates an empty list for a form kind not met before.
        QList<DescriptionUse>& uses = next.uses[pairs[p].key];
        const bool transfer = isTransferKey(pairs[p].key);
        auto at = place(uses, pairs[p].text);
        const bool had = at != uses.end() && at->text == pairs[p].text;
        // The stored use was of an operation that has changed or gone, so an older row may now be
        // the newest, and nothing but a walk over the rows can find it.
        if (had && changed(idOf(IdBytes{next.idPool, next.addedIds}, *at))) {
            recount.push_back(p);
            continue;
        }
        std::optional<DescriptionUse> best;
        if (had)
            best = *at;
        for (const qsizetype i : arrived) {
            if (after.row(i).description != pairs[p].text || keyOfRow(after, i) != pairs[p].key)
                continue;
            // Arrived rows follow the order of changedIds, not display order, so ties need the
            // full comparison of newerUse.
            const DescriptionUse use = useOf(after, i);
            if (!best || newerUse(IdBytes{next.idPool, next.addedIds}, transfer, use, *best))
                best = use;
        }
        if (had)
            *at = *best;
        else if (best)
            uses.insert(at, *best);
    }
    if (!recount.empty()) {
        const qsizetype categories = qsizetype(after.categories().size());
        // Turning keys into slots of `after` lets the walk compare one number per row instead of
        // building a key string.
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
        std::vector<qint64> slotOf(recount.size());
        for (size_t k = 0; k < recount.size(); ++k)
            slotOf[k] = slotOfKey.value(pairs[recount[k]].key, -1);
        std::vector<qsizetype> newest(recount.size(), -1);
        const std::vector<LedgerRow>& rows = after.rows();
        for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
            const LedgerRow& row = rows[size_t(i)];
            if (row.isVoided())
                continue;
            for (size_t k = 0; k < recount.size(); ++k) {
                // The test for a negative slot matters: hintSlot also gives -1 for rows without a
                // category, and they would match a key that has no slot.
                if (row.description != pairs[recount[k]].text || slotOf[k] < 0 ||
                    hintSlot(row, categories) != slotOf[k])
                    continue;
                if (newest[k] < 0 || rows[size_t(newest[k])].createdMs < row.createdMs)
                    newest[k] = i;
            }
        }
        for (size_t k = 0; k < recount.size(); ++k) {
            QList<DescriptionUse>& uses = next.uses[pairs[recount[k]].key];
            // Looked up again because inserts and erasures may have moved it. The entry is there:
            // the pair had a use, and pairs are distinct, so no other step erases it.
            auto at = place(uses, pairs[recount[k]].text);
            if (newest[k] >= 0)
                *at = useOf(after, newest[k]);
            else
                uses.erase(at);
        }
    }
    // A full count holds no empty lists, and operator== compares the number of keys.
    for (const Pair& pair : pairs)
        if (next.uses.value(pair.key).empty())
            next.uses.remove(pair.key);
    return next;
}

QStringList descriptionSuggestions(const std::optional<QString>& categoryId, const DescriptionHints& hints,
                                   const QString& type, const QString& typed) {
    if (typed.isEmpty())
        return {};
    const QString key = hintKey(type, categoryId ? &*categoryId : nullptr);
    if (key.isEmpty())
        return {};
    const auto found = hints.uses.constFind(key);
    if (found == hints.uses.cend())
        return {};
    // Only the spellings that match are ordered, newest first.
    const QString needle = typed.toLower();
    // The pointers lead into the list inside `hints`, which stays unchanged during the call.
    std::vector<const DescriptionUse*> matching;
    for (const DescriptionUse& use : *found)
        if (lowerCasedStartsWith(hints.texts[size_t(use.text)], needle))
            matching.push_back(&use);
    const bool transfer = isTransferKey(key);
    std::sort(matching.begin(), matching.end(), [&](const DescriptionUse* a, const DescriptionUse* b) {
        return newerUse(IdBytes{hints.idPool, hints.addedIds}, transfer, *a, *b);
    });
    QStringList spellings;
    for (const DescriptionUse* use : matching)
        spellings.append(hints.texts[size_t(use->text)]);
    // Repeats the prefix test, which they all pass, and adds the merging by letter case and the
    // limit.
    return takeMatching(spellings, typed);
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

    QList<const DescriptionSource*> candidates;
    for (const DescriptionSource& source : sources) {
        if (source.voidedAt || source.description.isEmpty())
            continue;
        if (transfer) {
            if (source.type != operation_type::transfer)
                continue;
        } else if (source.type != type || source.categoryId != categoryId) {
            // categoryId is set at this point, so a source without a category does not match
            // either.
            continue;
        }
        if (!lowerCasedStartsWith(source.description, needle))
            continue;
        candidates.append(&source);
    }
    std::sort(
        candidates.begin(), candidates.end(),
        [](const DescriptionSource* a, const DescriptionSource* b) { return a->createdAt > b->createdAt; });

    QStringList taken;
    for (const DescriptionSource* source : candidates) {
        // `taken` holds fewer than five texts here, so a plain search is enough. Candidates run
        // newest first, so the latest spelling wins.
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
