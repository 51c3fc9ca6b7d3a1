/*
 * Packs the rows of a file into fixed-size records whose texts and places are ids into shared
 * tables, and unpacks them on request. append turns each text into an id through intern and each
 * account, bank, currency and transfer set into one through placeOf; at goes the other way. Id 0
 * stands for the empty text and the empty place throughout. Problems set after reading live in a
 * side table, which problem looks at before the row's own text.
 */
#include "domain/statement_rows.h"

#include "domain/operation.h"

#include <stdexcept>

namespace vovavev {

namespace {

// Texts up to this long are looked up before they are kept, so a file's few shops, categories and
// currencies are kept once; a longer text, or one past as many different ones as a statement has, is
// just kept.
constexpr qsizetype sharedLength = 256;
constexpr qsizetype sharedTexts = 65536;

// One lasting string for each type lets type() return a reference rather than build a text per
// call.
const QString& expenseText() {
    static const QString text(operation_type::expense);
    return text;
}
const QString& incomeText() {
    static const QString text(operation_type::income);
    return text;
}

} // namespace

// Both tables start with their empty entry: placeOf reads m_places.back() without a check, and the
// first 0 in m_ends is where text 1 starts.
ImportRows::ImportRows() : m_places{Place{}}, m_ends{0} {}

ImportRows::ImportRows(std::initializer_list<ImportRow> rows) : ImportRows() {
    reserve(qsizetype(rows.size()));
    for (const ImportRow& row : rows)
        append(row);
}

ImportRows::ImportRows(const QList<ImportRow>& rows) : ImportRows() {
    reserve(rows.size());
    for (const ImportRow& row : rows)
        append(row);
}

// Text id runs from the end of the one before it: after "coffee" and "RUB" m_ends is 0, 6, 9, so
// id 2 is the 3 characters from 6. The view points into m_chars, so it must not be kept across a
// call that adds texts.
QStringView ImportRows::text(quint32 id) const {
    if (id == 0)
        return {};
    const qint32 start = m_ends[id - 1];
    return QStringView(m_chars).mid(start, m_ends[id] - start);
}

quint32 ImportRows::intern(QStringView text) {
    if (text.isEmpty())
        return 0;
    const bool shared = text.size() <= sharedLength;
    const size_t hash = shared ? qHash(text, QHashSeed::globalSeed()) : 0;
    // Different texts can have the same hash, so the characters decide.
    if (shared)
        for (auto [it, end] = m_known.equal_range(hash); it != end; ++it)
            if (this->text(*it) == text)
                return *it;
    // Ends are kept as qint32. The check comes before either list changes, so a throw leaves them
    // in step.
    if (m_chars.size() + text.size() > std::numeric_limits<qint32>::max())
        throw std::length_error("import texts");
    m_chars.append(text);
    m_ends.append(qint32(m_chars.size()));
    const quint32 id = quint32(m_ends.size() - 1);
    if (shared && m_known.size() < sharedTexts)
        m_known.insert(hash, id);
    return id;
}

quint32 ImportRows::placeOf(const Place& place) {
    // Neighbouring rows are nearly always of one account: the last place is looked at first.
    if (m_places.back() == place)
        return quint32(m_places.size() - 1);
    // The empty place is not in m_knownPlaces, so without this line it would be added again as a
    // new one.
    if (place == Place{})
        return 0;
    if (const auto it = m_knownPlaces.constFind(place); it != m_knownPlaces.constEnd())
        return *it;
    m_places.append(place);
    const quint32 id = quint32(m_places.size() - 1);
    if (m_knownPlaces.size() < sharedTexts)
        m_knownPlaces.insert(place, id);
    return id;
}

// The record is added only after every check, so a row refused with an exception leaves no
// half-filled entry, though texts interned before the throw stay in m_chars.
void ImportRows::append(const ImportRow& row) {
    Packed packed;
    packed.amountMinor = row.amountMinor;
    packed.line = row.line;
    if (!row.happenedOn.isEmpty()) {
        const qint32 number = isoDayNumber(row.happenedOn);
        // The shift by one keeps 0 free for "no day". "2024-03-05" is kept as 20240306, while a
        // text that is no ISO day and has id 7 is kept as -8, which happenedOn turns back into 7.
        packed.day = number >= 0 ? number + 1 : -1 - qint32(intern(row.happenedOn));
    }
    if (row.happenedMinute) {
        // The lowest qint16 marks a row without a minute, so it is refused as a value too.
        if (*row.happenedMinute <= noMinute || *row.happenedMinute > std::numeric_limits<qint16>::max())
            throw std::invalid_argument("happenedMinute");
        packed.minute = qint16(*row.happenedMinute);
    }
    if (row.type == expenseText())
        packed.type = expenseType;
    else if (row.type == incomeText())
        packed.type = incomeType;
    else if (!row.type.isEmpty())
        throw std::invalid_argument("type");
    packed.description = intern(row.description);
    packed.category = intern(row.categoryName);
    packed.place = placeOf(Place{intern(row.accountName), intern(row.bankId), intern(row.currencyCode),
                                 intern(row.transferAccount)});
    packed.fitid = intern(row.fitid);
    packed.problem = intern(row.problem);
    packed.role = quint8(row.role);
    m_rows.append(packed);
    // m_problemOf is either empty or has one entry per row; problem() indexes it on that promise.
    if (!m_problemOf.isEmpty())
        m_problemOf.append(0);
}

// Ids stay valid, as only the lookup goes. Rows can still be appended, but a text kept earlier is
// then stored a second time.
void ImportRows::squeeze() {
    m_known = {};
    m_knownPlaces = {};
    m_rows.squeeze();
    m_places.squeeze();
    m_chars.squeeze();
    m_ends.squeeze();
}

const QString& ImportRows::type(qsizetype i) const {
    static const QString none;
    const quint8 type = m_rows[i].type;
    return type == expenseType ? expenseText() : type == incomeType ? incomeText() : none;
}

QString ImportRows::happenedOn(qsizetype i) const {
    const qint32 day = m_rows[i].day;
    if (day == 0)
        return {};
    return day > 0 ? isoDayText(day - 1) : text(quint32(-1 - day)).toString();
}

// A problem set later hides the one read from the file. Its index is one-based, so 0 can mean that
// none was set.
QStringView ImportRows::problem(qsizetype i) const {
    if (!m_problemOf.isEmpty())
        if (const quint32 set = m_problemOf[i]; set != 0)
            return m_setProblems[set - 1];
    return text(m_rows[i].problem);
}

ImportRow ImportRows::at(qsizetype i) const {
    const Packed& packed = m_rows[i];
    const Place& place = m_places[packed.place];
    ImportRow row;
    row.line = packed.line;
    row.happenedOn = happenedOn(i);
    if (packed.minute != noMinute)
        row.happenedMinute = packed.minute;
    row.type = type(i);
    row.amountMinor = packed.amountMinor;
    row.description = text(packed.description).toString();
    row.categoryName = text(packed.category).toString();
    row.currencyCode = text(place.currency).toString();
    row.fitid = text(packed.fitid).toString();
    row.accountName = text(place.account).toString();
    row.bankId = text(place.bank).toString();
    row.transferAccount = text(place.transfer).toString();
    row.problem = problem(i).toString();
    row.role = ImportRowRole(packed.role);
    return row;
}

// A negative count means up to the end, and the range is cut to the rows there are: of 10 rows,
// mid(8, 5) gives rows 8 and 9. The part has its own tables, so ids differ from these, and a set
// problem becomes the row's own.
ImportRows ImportRows::mid(qsizetype from, qsizetype count) const {
    ImportRows part;
    const qsizetype end = count < 0 ? size() : std::min(size(), from + count);
    for (qsizetype i = std::max<qsizetype>(from, 0); i < end; ++i)
        part.append(at(i));
    return part;
}

QList<ImportRow> ImportRows::toList() const {
    QList<ImportRow> rows;
    rows.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        rows.append(at(i));
    return rows;
}

void ImportRows::setProblem(qsizetype i, const QString& problem) {
    // The table is made at the first problem set; until then copies and plain readings carry
    // nothing for it.
    if (m_problemOf.isEmpty())
        m_problemOf.fill(0, size());
    // Rows refused for one reason (another currency than the account's) share its text.
    if (m_setProblems.isEmpty() || m_setProblems.back() != problem)
        m_setProblems.append(problem);
    // Whether the text was just added or matched the last one, it is the last entry, so the size
    // is its one-based index.
    m_problemOf[i] = quint32(m_setProblems.size());
}

void ImportRows::setPlace(qsizetype i, QStringView accountName, QStringView bankId,
                          QStringView currencyCode) {
    // The row gets another place instead of a change to its present one, which other rows may
    // share. The transfer account is carried over, as callers do not give it.
    const quint32 transfer = m_places[m_rows[i].place].transfer;
    m_rows[i].place = placeOf(Place{intern(accountName), intern(bankId), intern(currencyCode), transfer});
}

bool ImportRows::operator==(const ImportRows& other) const {
    if (size() != other.size())
        return false;
    // Ids depend on the order texts came in, and a long text may be kept twice, so equal rows can
    // have different ids; only the unpacked rows can be compared.
    for (qsizetype i = 0; i < size(); ++i)
        if (at(i) != other.at(i))
            return false;
    return true;
}

} // namespace vovavev
