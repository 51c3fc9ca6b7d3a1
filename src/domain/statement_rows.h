#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>

namespace vovavev {

// What an entry of the file is beyond an expense or income.
enum class ImportRowRole : quint8 {
    operation,
    opening,  // QIF: the balance the account started with
    transfer, // QIF: money between two accounts (transferAccount names the other one)
    trade,    // a securities trade: never imported
};

// One operation as the file gives it, or the reason it cannot be read.
struct ImportRow {
    int line = 0;       // the line (CSV, QIF) or the transaction's number (OFX) in the file, from 1
    QString happenedOn; // ISO day
    std::optional<int> happenedMinute;
    QString type;           // expense or income (or empty)
    qint64 amountMinor = 0; // above zero
    QString description;
    QString categoryName;    // as the file names it; empty when it names none
    QString currencyCode;    // when the file names the currency
    QString fitid;           // the bank's own id of the transaction (OFX)
    QString accountName;     // the account of the file the row belongs to (QIF name, OFX ACCTID); or empty
    QString bankId;          // OFX: the BANKID of that account, when given
    QString transferAccount; // QIF: the other account of a transfer ("L[Наличные]")
    QString problem;         // why the row cannot be read; empty when it can
    ImportRowRole role = ImportRowRole::operation;

    bool operator==(const ImportRow&) const = default;
};

// The rows of a file, kept small: an ImportRow of ten strings costs several times a short line of the
// file, so each row keeps its numbers and the ids of its texts, and the texts are kept once each, one
// after another in one string (equal short texts share one id). An ImportRow is made only where a row is
// shown or written. A problem set on a copy (the page's, for its chosen account) is kept beside the
// rows, so the copy shares them.
class ImportRows {
public:
    ImportRows();
    ImportRows(std::initializer_list<ImportRow> rows);
    explicit ImportRows(const QList<ImportRow>& rows);

    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    void reserve(qsizetype rows) { m_rows.reserve(rows); }
    void clear() { *this = ImportRows(); }
    // A row's type must be expense, income or empty, and its minute within ±32767 (std::invalid_argument
    // otherwise).
    void append(const ImportRow& row);
    // Lets go the index of shared texts and the spare room, once every row is in.
    void squeeze();

    ImportRow operator[](qsizetype i) const { return at(i); }
    ImportRow at(qsizetype i) const;
    // An empty row past the end.
    ImportRow value(qsizetype i) const { return i >= 0 && i < size() ? at(i) : ImportRow{}; }
    ImportRows mid(qsizetype from, qsizetype count = -1) const;
    QList<ImportRow> toList() const;

    // One field without making the whole row.
    int line(qsizetype i) const { return m_rows[i].line; }
    qint64 amountMinor(qsizetype i) const { return m_rows[i].amountMinor; }
    ImportRowRole role(qsizetype i) const { return ImportRowRole(m_rows[i].role); }
    const QString& type(qsizetype i) const;
    bool isExpense(qsizetype i) const { return m_rows[i].type == expenseType; }
    QString happenedOn(qsizetype i) const;
    QStringView description(qsizetype i) const { return text(m_rows[i].description); }
    QStringView categoryName(qsizetype i) const { return text(m_rows[i].category); }
    QStringView currencyCode(qsizetype i) const { return text(m_places[m_rows[i].place].currency); }
    QStringView accountName(qsizetype i) const { return text(m_places[m_rows[i].place].account); }
    QStringView bankId(qsizetype i) const { return text(m_places[m_rows[i].place].bank); }
    QStringView fitid(qsizetype i) const { return text(m_rows[i].fitid); }
    QStringView transferAccount(qsizetype i) const { return text(m_places[m_rows[i].place].transfer); }
    QStringView problem(qsizetype i) const;
    bool readable(qsizetype i) const { return problem(i).isEmpty(); }

    void setProblem(qsizetype i, const QString& problem);
    // The account and currency of a row (OFX learns them after its transactions); texts of other strings
    // than these rows' own.
    void setPlace(qsizetype i, QStringView accountName, QStringView bankId, QStringView currencyCode);

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ImportRow;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = ImportRow;

        const_iterator() = default;
        const_iterator(const ImportRows* rows, qsizetype at) : m_of(rows), m_at(at) {}
        ImportRow operator*() const { return m_of->at(m_at); }
        const_iterator& operator++() {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_at;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }

    private:
        const ImportRows* m_of = nullptr;
        qsizetype m_at = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Row by row, as the rows read.
    bool operator==(const ImportRows& other) const;

private:
    static constexpr quint8 expenseType = 1, incomeType = 2;
    static constexpr qint16 noMinute = std::numeric_limits<qint16>::min();
    // 40 bytes: about a short line of a file.
    struct Packed {
        qint64 amountMinor = 0;
        qint32 line = 0;
        qint32 day = 0; // 0: none; above: yyyymmdd + 1; below: -1 - the id of a text not of that form
        quint32 description = 0, category = 0, place = 0, fitid = 0, problem = 0;
        qint16 minute = noMinute;
        quint8 type = 0;
        quint8 role = 0;
    };
    static_assert(sizeof(Packed) == 40);
    // What rows of one account share: its names and currency, and the other account of its transfers
    // (a file moves money between a few accounts).
    struct Place {
        quint32 account = 0, bank = 0, currency = 0, transfer = 0;
        bool operator==(const Place&) const = default;
        friend size_t qHash(const Place& place, size_t seed = 0) {
            return qHashMulti(seed, place.account, place.bank, place.currency, place.transfer);
        }
    };

    QStringView text(quint32 id) const;
    quint32 intern(QStringView text);
    quint32 placeOf(const Place& place);

    QList<Packed> m_rows;
    QList<Place> m_places;               // the rows' accounts and currencies, a few for a whole file
    QHash<Place, quint32> m_knownPlaces; // bounded
    QString m_chars;                     // every text, one after another
    QList<qint32> m_ends;                // where text id ends in m_chars; id 0 is the empty text
    QMultiHash<size_t, quint32> m_known; // the hash of a short text kept -> its id (bounded)
    // The problems set on rows after reading: an index into m_setProblems, 0 for none.
    QList<quint32> m_problemOf;
    QList<QString> m_setProblems;
};

} // namespace vovavev
