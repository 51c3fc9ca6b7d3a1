#pragma once

// The pieces under the typed query builder: column kinds and their C++ types, the schema as data,
// bound values, expressions over declared columns, and a thin prepared statement.
// SQL text is only ever made of declared names and "?" placeholders; values are always bound.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <concepts>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3_stmt;

namespace SQLite {
class Database;
}

namespace vovavev {

// Owner of every row of both files.
inline const QString localUserId = QStringLiteral("9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3");

enum class ColumnKind { text, integer, flag, stamp, day };
enum class Null { notNull, nullable };

template <ColumnKind K> struct KindValue;
template <> struct KindValue<ColumnKind::text> { using type = QString; };
template <> struct KindValue<ColumnKind::integer> { using type = qint64; };
template <> struct KindValue<ColumnKind::flag> { using type = bool; };
template <> struct KindValue<ColumnKind::stamp> { using type = QDateTime; };
template <> struct KindValue<ColumnKind::day> { using type = QString; };

// The field type of a column in row records: optional exactly where the column is nullable.
template <ColumnKind K, Null N>
using FieldType = std::conditional_t<N == Null::nullable, std::optional<typename KindValue<K>::type>,
                                     typename KindValue<K>::type>;

template <typename T> struct NonNullOf { using type = T; };
template <typename T> struct NonNullOf<std::optional<T>> { using type = T; };
template <typename T> using NonNull = typename NonNullOf<T>::type;

// ---- schema as data ----

struct ColumnInfo {
    const char* name;
    ColumnKind kind;
    bool nullable;
    const char* defaultSql; // SQL literal, or nullptr
    const char* constraint; // e.g. "PRIMARY KEY"; the flag CHECK is derived from the kind
    const char* references; // referenced table, or nullptr

    // Inserts must supply the column: not null and no default.
    bool required() const { return !nullable && defaultSql == nullptr; }
    // The full definition used by CREATE TABLE and ALTER TABLE ... ADD COLUMN.
    std::string definition() const;
};

struct TableInfo {
    const char* name;
    std::span<const ColumnInfo> columns;
    std::span<const char* const> constraints; // table CHECK conditions, in order
    const char* primaryKey;
    const char* ownerIndex; // "idx_<table>_user", or nullptr

    std::string createSql() const;
    std::string ownerIndexSql() const;
    int columnIndex(std::string_view column) const; // -1 when absent
};

// A unique index over live rows only, so a soft-deleted row never blocks a new one.
struct LiveIndexInfo {
    const char* name;
    const char* table;
    std::array<const char*, 2> columns;
    bool ifNotExists;

    std::string createSql() const;
};

// ---- stamps ----

// UTC as 2024-05-01T10:20:30.481Z; any other moment as its local text and offset, 2024-05-01T13:20:30.481
// +03:00.
QString formatStamp(const QDateTime& moment);
// Read by the one grammar of instants (parseBackupInstantParts): a text ending in an offset becomes local
// time; anything else, a text without a zone too, is read as UTC. Invalid when unreadable.
QDateTime parseStamp(QStringView text);
QDateTime parseStamp(const char* utf8, int size);
// parseStamp() as UTC milliseconds since 1970, without making a QDateTime; none when unreadable.
std::optional<qint64> parseStampMs(const char* utf8, int size);

// ---- bound values ----

class SqlValue {
public:
    SqlValue() = default; // NULL
    explicit SqlValue(qint64 number) : m_value(number) {}
    explicit SqlValue(QByteArray utf8) : m_value(std::move(utf8)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    const qint64* integer() const { return std::get_if<qint64>(&m_value); }
    const QByteArray* text() const { return std::get_if<QByteArray>(&m_value); }

private:
    std::variant<std::monostate, qint64, QByteArray> m_value;
};

inline SqlValue toSqlValue(const QString& text) {
    return SqlValue(text.toUtf8());
}
inline SqlValue toSqlValue(qint64 number) {
    return SqlValue(number);
}
inline SqlValue toSqlValue(bool flag) {
    return SqlValue(qint64(flag ? 1 : 0));
}
SqlValue toSqlValue(const QDateTime& moment); // throws std::invalid_argument when invalid
template <typename T> SqlValue toSqlValue(const std::optional<T>& value) {
    return value ? toSqlValue(*value) : SqlValue();
}

// ---- expressions ----

// A condition or value: SQL text with "?" placeholders and the values bound to them, in text order.
struct Expr {
    std::string sql;
    std::vector<SqlValue> args;
};

Expr operator&&(Expr left, Expr right);
Expr operator||(Expr left, Expr right);
Expr operator!(Expr inner);
// A condition that always holds; the neutral start of a chain of &&.
Expr always();

struct Order {
    std::string sql;
    std::vector<SqlValue> args;
};

std::string quoteIdentifier(std::string_view identifier);

// Ordering by a computed expression (e.g. a condition that puts some rows first).
inline Order ascending(Expr e) {
    return {e.sql + " ASC", std::move(e.args)};
}
inline Order descending(Expr e) {
    return {e.sql + " DESC", std::move(e.args)};
}

namespace detail {
QString escapeLike(const QString& text);
} // namespace detail

// A declared column of one table (or of an alias of it). T is the row field type.
template <typename T> class Col {
public:
    using Field = T;
    using Value = NonNull<T>;

    Col(const char* qualifier, const ColumnInfo* info, int index)
        : m_qualifier(qualifier), m_info(info), m_index(index) {}

    const ColumnInfo& info() const { return *m_info; }
    const char* name() const { return m_info->name; }
    const char* qualifier() const { return m_qualifier; }
    int index() const { return m_index; }
    // "table"."column"
    std::string ref() const { return quoteIdentifier(m_qualifier) + '.' + quoteIdentifier(m_info->name); }

    Expr isNull() const { return {ref() + " IS NULL", {}}; }
    Expr isNotNull() const { return {ref() + " IS NOT NULL", {}}; }

    // SQL LIKE with the pattern bound as is (ASCII case-insensitive, % and _ as wildcards).
    Expr like(const QString& pattern) const requires std::same_as<Value, QString> {
        return {ref() + " LIKE ?", {toSqlValue(pattern)}};
    }
    // LIKE '%text%' with % and _ in the text matched literally. Defined here: clang 14 does not match an
    // out-of-line definition with a trailing requires clause to its declaration.
    Expr contains(const QString& text) const requires std::same_as<Value, QString> {
        return {ref() + " LIKE ? ESCAPE '\\'",
                {toSqlValue(QStringLiteral("%") + detail::escapeLike(text) + '%')}};
    }

    template <typename Range> Expr in(const Range& values) const { return inList(values, false); }
    Expr in(std::initializer_list<Value> values) const { return inList(values, false); }
    template <typename Range> Expr notIn(const Range& values) const { return inList(values, true); }
    Expr notIn(std::initializer_list<Value> values) const { return inList(values, true); }

    Order asc() const { return {ref() + " ASC", {}}; }
    Order desc() const { return {ref() + " DESC", {}}; }

    // The column as a value expression (for aggregates or comparisons of expressions).
    Expr expr() const { return {ref(), {}}; }

private:
    template <typename Range> Expr inList(const Range& values, bool negate) const {
        Expr e{ref() + (negate ? " NOT IN (" : " IN ("), {}};
        bool first = true;
        for (const auto& v : values) {
            e.sql += first ? "?" : ", ?";
            e.args.push_back(toSqlValue(Value(v)));
            first = false;
        }
        if (first)
            return {negate ? "1" : "0", {}}; // empty list: nothing is in it
        e.sql += ')';
        return e;
    }

    const char* m_qualifier;
    const ColumnInfo* m_info;
    int m_index;
};

template <typename T> inline constexpr bool isCol = false;
template <typename T> inline constexpr bool isCol<Col<T>> = true;

namespace detail {
template <typename T, typename U>
concept ValueFor = !isCol<std::remove_cvref_t<U>> && std::constructible_from<NonNull<T>, const U&>;

template <typename T, typename U>
concept SameValue = std::same_as<NonNull<T>, NonNull<U>>;

template <typename T, typename U> Expr compare(const Col<T>& c, const char* op, const U& value) {
    return {c.ref() + op + "?", {toSqlValue(NonNull<T>(value))}};
}
template <typename T, typename U> Expr compare(const Col<T>& a, const char* op, const Col<U>& b) {
    return {a.ref() + op + b.ref(), {}};
}
} // namespace detail

// Comparisons with a value (always bound) or with another column of the same value type.
#define VOVAVEV_SQL_COMPARISON(op, text)                                                                     \
    template <typename T, typename U>                                                                        \
    requires detail::ValueFor<T, U> Expr operator op(const Col<T>& c, const U& value) {                      \
        return detail::compare(c, text, value);                                                              \
    }                                                                                                        \
    template <typename T, typename U>                                                                        \
    requires detail::SameValue<T, U> Expr operator op(const Col<T>& a, const Col<U>& b) {                    \
        return detail::compare(a, text, b);                                                                  \
    }
VOVAVEV_SQL_COMPARISON(==, " = ")
VOVAVEV_SQL_COMPARISON(!=, " <> ")
VOVAVEV_SQL_COMPARISON(<, " < ")
VOVAVEV_SQL_COMPARISON(<=, " <= ")
VOVAVEV_SQL_COMPARISON(>, " > ")
VOVAVEV_SQL_COMPARISON(>=, " >= ")
#undef VOVAVEV_SQL_COMPARISON

// A computed result column (aggregates); T is the C++ type it is read as.
template <typename T> struct Computed { std::string sql; };

inline Computed<qint64> countAll() {
    return {"COUNT(*)"};
}
template <typename T> Computed<qint64> count(const Col<T>& c) {
    return {"COUNT(" + c.ref() + ")"};
}
// Sum of an integer column; 0 over no rows.
template <typename T>
requires std::same_as<NonNull<T>, qint64> Computed<qint64> sum(const Col<T>& c) {
    return {"COALESCE(SUM(" + c.ref() + "), 0)"};
}
template <typename T> Computed<std::optional<NonNull<T>>> max(const Col<T>& c) {
    return {"MAX(" + c.ref() + ")"};
}
template <typename T> Computed<std::optional<NonNull<T>>> min(const Col<T>& c) {
    return {"MIN(" + c.ref() + ")"};
}

// ---- reading columns by index ----

void readColumn(sqlite3_stmt* stmt, int index, QString& out);
void readColumn(sqlite3_stmt* stmt, int index, qint64& out);
void readColumn(sqlite3_stmt* stmt, int index, bool& out);
void readColumn(sqlite3_stmt* stmt, int index, QDateTime& out);
bool columnIsNull(sqlite3_stmt* stmt, int index);
template <typename T> void readColumn(sqlite3_stmt* stmt, int index, std::optional<T>& out) {
    if (columnIsNull(stmt, index)) {
        out.reset();
        return;
    }
    readColumn(stmt, index, out.emplace());
}

// ---- statements ----

// A prepared statement on a connection; failures throw SQLite::Exception.
class Statement {
public:
    Statement(SQLite::Database& db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(const std::vector<SqlValue>& values);
    // One value at a position from 1; a text bound without copying must stay until the next reset().
    void bindNull(int position);
    void bindInteger(int position, qint64 value);
    void bindText(int position, std::string_view utf8, bool copy = true);
    bool step();   // true while a row is ready
    int execute(); // runs to the end; rows changed
    // Ready to run again with new values (the prepared form is kept).
    void reset();
    sqlite3_stmt* handle() const { return m_stmt; }

private:
    SQLite::Database& m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace vovavev
