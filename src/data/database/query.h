#pragma once

// The small typed query builder: selects, inserts, updates and deletes against the table declarations
// of tables.h. Column names come only from the declarations; values are always bound.
//
//   const auto& t = db.transactions();
//   std::vector<TransactionRow> rows = db.select(t)
//       .where(liveForLocalUser(t) && t.accountId == accountId && t.happenedOn <= day)
//       .orderBy(t.happenedOn.desc(), t.happenedMinute.desc())
//       .all();
//   db.insert(t, {.id = db.newId(), .type = QStringLiteral("expense"), .accountId = accountId, ...,
//                 .createdAt = now, .updatedAt = now});   // slots in column order; userId filled in
//   db.update(t).set({.voidedAt = now, .updatedAt = now}).where(t.id == id && ownedByLocalUser(t)).run();
//
// Joins take a second declaration, aliased when a table appears twice (Accounts target("target")), and
// read extra columns through forEach(const ResultRow&): r.row(t), r.get(a.name), r.getOrNull(target.name).

#include "data/database/sql.h"

#include <QByteArrayView>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vovavev {

// Base of every table declaration: which table, under which name it is referred to in SQL.
class Table {
public:
    // (Named so that no column name hides them.)
    const TableInfo& info() const { return *m_info; }
    const char* tableName() const { return m_info->name; }
    // The alias when there is one, else the table name; columns are qualified with it.
    const char* qualifier() const { return m_alias ? m_alias : m_info->name; }
    // "accounts" or "accounts" AS "target"
    std::string fromSql() const;

protected:
    // The alias must outlive the declaration (a literal) and be a plain identifier.
    Table(const TableInfo& info, const char* alias);

private:
    const TableInfo* m_info;
    const char* m_alias;
};

// One slot of a change record: absent, or present with a value (which may be null for a nullable column).
template <typename T> class Slot {
public:
    Slot() = default;
    template <typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, Slot> && std::constructible_from<T, U&&>) Slot(U&& value)
        : m_value(std::in_place, std::forward<U>(value)) {}

    bool present() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }
    void clear() { m_value.reset(); }

    bool operator==(const Slot&) const = default;

private:
    std::optional<T> m_value;
};

namespace detail {
void checkValue(const ColumnInfo& column, const QDateTime& value);
inline void checkValue(const ColumnInfo&, const QString&) {}
inline void checkValue(const ColumnInfo&, qint64) {}
inline void checkValue(const ColumnInfo&, bool) {}
template <typename T> void checkValue(const ColumnInfo& column, const std::optional<T>& value) {
    if (value)
        checkValue(column, *value);
}
[[noreturn]] void throwMissing(const TableInfo& table, const ColumnInfo& column);
} // namespace detail

// The insert form of a change record: fills userId with the local user id when absent, refuses a missing
// required slot (std::invalid_argument naming table and column) and an unusable value.
template <typename C> C insertForm(C c) {
    if (!c.userId.present())
        c.userId = localUserId;
    const TableInfo& table = C::table();
    c.forEachSlot([&](int index, const auto& slot) {
        const ColumnInfo& column = table.columns[std::size_t(index)];
        if (!slot.present()) {
            if (column.required())
                detail::throwMissing(table, column);
            return;
        }
        detail::checkValue(column, slot.value());
    });
    return c;
}

// One result row of a select; reads columns by position, mapped from the projection.
class ResultRow {
public:
    struct Projection {
        std::string sql;
        const char* qualifier = nullptr; // for declared columns and whole tables
        int column = -1;                 // declared column index; -1 for a whole table or a computed value
        int start = 0;                   // first result position
        int width = 1;
    };

    ResultRow(sqlite3_stmt* stmt, const std::vector<Projection>& projections)
        : m_stmt(stmt), m_projections(&projections) {}

    template <typename V> V value(int position) const {
        V v{};
        readColumn(m_stmt, position, v);
        return v;
    }
    bool isNull(int position) const { return columnIsNull(m_stmt, position); }
    // The stored text at that position (UTF-8), valid until the next row; a null view for NULL.
    QByteArrayView bytes(int position) const;
    // Where a column sits in the result, for loops over many rows that read by position.
    template <typename T> int positionOf(const Col<T>& c) const { return position(c.qualifier(), c.index()); }

    template <typename T> T get(const Col<T>& c) const {
        return value<T>(position(c.qualifier(), c.index()));
    }
    // For columns of an outer-joined table, which read as null where nothing joined.
    template <typename T> std::optional<NonNull<T>> getOrNull(const Col<T>& c) const {
        return value<std::optional<NonNull<T>>>(position(c.qualifier(), c.index()));
    }
    template <typename V> V get(const Computed<V>& c) const { return value<V>(position(c.sql)); }
    // The whole row of a table selected with all its columns.
    template <typename Tab> typename Tab::Row row(const Tab& table) const {
        return Tab::read(m_stmt, tableStart(table.qualifier()));
    }
    // None where an outer join found no row.
    template <typename Tab> std::optional<typename Tab::Row> rowOrNull(const Tab& table) const {
        const int start = tableStart(table.qualifier());
        if (columnIsNull(m_stmt, start))
            return std::nullopt;
        return Tab::read(m_stmt, start);
    }

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    int position(const char* qualifier, int column) const;
    int position(const std::string& computedSql) const;
    int tableStart(const char* qualifier) const;

    sqlite3_stmt* m_stmt;
    const std::vector<Projection>* m_projections;
};

// The untyped core of a select, shared by every table.
class SelectCore {
public:
    SelectCore(SQLite::Database& db, const Table& from);

    void where(Expr condition);
    void join(const char* kind, const Table& table, Expr on);
    void orderBy(Order order) { m_orders.push_back(std::move(order)); }
    void groupBy(Expr e) { m_groups.push_back(std::move(e)); }
    void limit(qint64 n) { m_limit = n; }
    void offset(qint64 n) { m_offset = n; }

    void clearColumns();
    void addTable(const Table& table);
    void addColumn(const char* qualifier, int column, std::string sql);
    void addComputed(std::string sql);
    bool selectsRowFirst() const { return m_rowFirst; }

    std::string sql(std::vector<SqlValue>& args) const;
    qint64 count() const;

    template <typename F> void run(F&& onRow) const {
        std::vector<SqlValue> args;
        Statement statement(*m_db, sql(args));
        statement.bind(args);
        ResultRow row(statement.handle(), m_projections);
        while (statement.step())
            onRow(row);
    }

private:
    struct Join {
        std::string kind;
        std::string table;
        Expr on;
    };

    void appendFromWhere(std::string& sql, std::vector<SqlValue>& args) const;

    SQLite::Database* m_db;
    std::string m_from;
    std::vector<ResultRow::Projection> m_projections;
    int m_width = 0;
    bool m_rowFirst = true; // the first projection is every column of the from-table
    std::vector<Join> m_joins;
    std::optional<Expr> m_where;
    std::vector<Expr> m_groups;
    std::vector<Order> m_orders;
    std::optional<qint64> m_limit;
    std::optional<qint64> m_offset;
};

// SELECT of one table's rows, with joins, conditions, order, limits, counts and extra result columns.
template <typename T> class Select {
public:
    using Row = typename T::Row;

    Select(SQLite::Database& db, const T& table) : m_core(db, table) {}

    // Conditions given in several calls are joined with AND.
    Select& where(Expr condition) {
        m_core.where(std::move(condition));
        return *this;
    }
    Select& join(const Table& table, Expr on) {
        m_core.join("JOIN", table, std::move(on));
        return *this;
    }
    Select& leftJoin(const Table& table, Expr on) {
        m_core.join("LEFT JOIN", table, std::move(on));
        return *this;
    }
    template <typename... O> Select& orderBy(O... orders) {
        (m_core.orderBy(std::move(orders)), ...);
        return *this;
    }
    template <typename... C> Select& groupBy(const C&... columns) {
        (m_core.groupBy(columns.expr()), ...);
        return *this;
    }
    Select& limit(qint64 n) {
        m_core.limit(n);
        return *this;
    }
    Select& offset(qint64 n) {
        m_core.offset(n);
        return *this;
    }

    // Adds result columns after the table's own: declared columns, whole joined tables, aggregates.
    template <typename... P> Select& addColumns(const P&... projections) {
        (add(projections), ...);
        return *this;
    }
    // Replaces the result columns (then read with forEach; all() and one() need the table's row).
    template <typename... P> Select& columns(const P&... projections) {
        m_core.clearColumns();
        (add(projections), ...);
        return *this;
    }

    std::vector<Row> all() const {
        requireRow();
        std::vector<Row> rows;
        m_core.run([&](const ResultRow& r) { rows.push_back(T::read(r.handle(), 0)); });
        return rows;
    }
    std::optional<Row> one() const {
        requireRow();
        SelectCore first = m_core;
        first.limit(1);
        std::optional<Row> row;
        first.run([&](const ResultRow& r) { row = T::read(r.handle(), 0); });
        return row;
    }
    // The number of rows the select yields (its limit and offset included).
    qint64 count() const { return m_core.count(); }

    template <typename F> void forEach(F&& onRow) const { m_core.run(std::forward<F>(onRow)); }

    std::string sql() const {
        std::vector<SqlValue> args;
        return m_core.sql(args);
    }

private:
    void requireRow() const {
        if (!m_core.selectsRowFirst())
            throw std::logic_error("the select does not read whole rows");
    }
    template <typename V> void add(const Col<V>& c) { m_core.addColumn(c.qualifier(), c.index(), c.ref()); }
    template <typename V> void add(const Computed<V>& c) { m_core.addComputed(c.sql); }
    void add(const Table& table) { m_core.addTable(table); }

    SelectCore m_core;
};

// UPDATE of the present slots of a change record, where the condition holds.
class UpdateCore {
public:
    UpdateCore(SQLite::Database& db, const Table& table);
    void set(const ColumnInfo& column, SqlValue value);
    void where(Expr condition);
    int run() const; // rows changed

private:
    SQLite::Database* m_db;
    std::string m_table;
    std::string m_assignments;
    std::vector<SqlValue> m_values;
    std::optional<Expr> m_where;
};

template <typename T> class Update {
public:
    Update(SQLite::Database& db, const T& table) : m_core(db, table) {}

    // Only present slots are written; a present null writes NULL.
    Update& set(const typename T::Companion& changes) {
        const TableInfo& info = T::definition();
        changes.forEachSlot([&](int index, const auto& slot) {
            if (!slot.present())
                return;
            detail::checkValue(info.columns[std::size_t(index)], slot.value());
            m_core.set(info.columns[std::size_t(index)], toSqlValue(slot.value()));
        });
        return *this;
    }
    Update& where(Expr condition) {
        m_core.where(std::move(condition));
        return *this;
    }
    int run() const { return m_core.run(); }

private:
    UpdateCore m_core;
};

class Delete {
public:
    Delete(SQLite::Database& db, const Table& table);
    Delete& where(Expr condition);
    int run() const; // rows deleted

private:
    SQLite::Database* m_db;
    std::string m_table;
    std::optional<Expr> m_where;
};

void insertValues(SQLite::Database& db, const TableInfo& table, const std::vector<int>& columns,
                  const std::vector<SqlValue>& values);

// INSERT of the present slots of the insert form of a change record.
template <typename T> void insert(SQLite::Database& db, const T& table, typename T::Companion changes) {
    (void)table;
    const auto form = insertForm(std::move(changes));
    std::vector<int> columns;
    std::vector<SqlValue> values;
    form.forEachSlot([&](int index, const auto& slot) {
        if (!slot.present())
            return;
        columns.push_back(index);
        values.push_back(toSqlValue(slot.value()));
    });
    insertValues(db, T::definition(), columns, values);
}

// The live rows of the local user: userId = localUserId AND deletedAt IS NULL.
inline Expr liveForLocalUser(const Col<QString>& userId, const Col<std::optional<QDateTime>>& deletedAt) {
    return (userId == localUserId) && deletedAt.isNull();
}
template <typename T> Expr liveForLocalUser(const T& table) {
    return liveForLocalUser(table.userId, table.deletedAt);
}
// Every row of the local user, soft-deleted ones included.
template <typename T> Expr ownedByLocalUser(const T& table) {
    return table.userId == localUserId;
}

} // namespace vovavev
