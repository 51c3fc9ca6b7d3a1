/*
 * Builds SQL text with a matching list of bound values, runs it through Statement and locates
 * selected values in the result rows. Conditions, joins and assignments collect in the core
 * objects until a statement is run; the values must then be gathered in the order their ? marks
 * appear in the text. For reads, each projection records its first result column and its width,
 * and ResultRow uses these records to find a table, column or computed value.
 */
#include "data/database/query.h"

#include <cstring>
#include <sqlite3.h>

namespace vovavev {

namespace {

// ASCII letters, underscores and, after the first character, digits: "t2" passes, "2t" and "a b"
// do not, nor do null and empty text.
bool plainIdentifier(const char* text) {
    if (!text || !*text)
        return false;
    for (const char* p = text; *p; ++p) {
        const bool letter = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || *p == '_';
        if (!letter && !(p != text && *p >= '0' && *p <= '9'))
            return false;
    }
    return true;
}

// Null matches nothing, not even null, so a computed projection, which has no qualifier, is never
// taken for a table.
bool sameName(const char* a, const char* b) {
    return a && b && (a == b || std::strcmp(a, b) == 0);
}

// Adds the values behind those already in args, so in an update the SET values stay first. Without
// a condition nothing is added and the statement covers the whole table.
void appendWhere(std::string& sql, std::vector<SqlValue>& args, const std::optional<Expr>& where) {
    if (!where)
        return;
    sql += " WHERE ";
    sql += where->sql;
    args.insert(args.end(), where->args.begin(), where->args.end());
}

// Repeated where() calls narrow the result: the first condition is taken as it is, later ones are
// joined to it with &&.
void andWhere(std::optional<Expr>& where, Expr condition) {
    where = where ? std::move(*where) && std::move(condition) : std::move(condition);
}

} // namespace

// The table description is kept by address and must outlive this object. A null alias means none,
// while an empty one is refused.
Table::Table(const TableInfo& info, const char* alias) : m_info(&info), m_alias(alias) {
    if (alias && !plainIdentifier(alias))
        throw std::invalid_argument("table alias must be a plain identifier");
}

std::string Table::fromSql() const {
    std::string sql = quoteIdentifier(m_info->name);
    if (m_alias)
        sql += " AS " + quoteIdentifier(m_alias);
    return sql;
}

void detail::checkValue(const ColumnInfo& column, const QDateTime& value) {
    if (!value.isValid())
        throw std::invalid_argument(std::string(column.name) + ": not a valid date and time");
}

void detail::throwMissing(const TableInfo& table, const ColumnInfo& column) {
    throw std::invalid_argument(std::string(table.name) + "." + column.name + ": a value is required");
}

// ---- result rows ----

QByteArrayView ResultRow::bytes(int position) const {
    // The text must be fetched before its length, because this call may convert the value to UTF-8
    // and change the byte count. SQL NULL gives an empty view. The view points into SQLite's own
    // memory and ends with the next step of the statement.
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, position));
    return text ? QByteArrayView(text, sqlite3_column_bytes(m_stmt, position)) : QByteArrayView();
}

int ResultRow::position(const char* qualifier, int column) const {
    for (const auto& p : *m_projections) {
        if (!sameName(p.qualifier, qualifier))
            continue;
        // A whole-table projection serves any of its columns by offset: with start 3, column 2 is
        // at position 5.
        if (p.column == -1)
            return p.start + column;
        if (p.column == column)
            return p.start;
    }
    throw std::logic_error(std::string("column not selected: ") + qualifier);
}

int ResultRow::position(const std::string& computedSql) const {
    // Computed values are recognised by their exact SQL text, so reading one takes the same
    // expression that was selected.
    for (const auto& p : *m_projections)
        if (!p.qualifier && p.sql == computedSql)
            return p.start;
    throw std::logic_error("value not selected: " + computedSql);
}

int ResultRow::tableStart(const char* qualifier) const {
    for (const auto& p : *m_projections)
        if (p.column == -1 && sameName(p.qualifier, qualifier))
            return p.start;
    throw std::logic_error(std::string("table not selected: ") + qualifier);
}

// ---- select ----

SelectCore::SelectCore(SQLite::Database& db, const Table& from) : m_db(&db), m_from(from.fromSql()) {
    // A select starts with the full column list of its first table; clearColumns() has to come
    // first if other values are wanted instead.
    addTable(from);
}

void SelectCore::where(Expr condition) {
    andWhere(m_where, std::move(condition));
}

void SelectCore::join(const char* kind, const Table& table, Expr on) {
    // The kind goes into the text as it stands, so it must be the complete join keyword phrase.
    // Joins keep their call order, which lets a later ON condition refer to earlier tables.
    m_joins.push_back({kind, table.fromSql(), std::move(on)});
}

void SelectCore::clearColumns() {
    m_projections.clear();
    // The next projection takes its start from the width, so it must return to 0 together with the
    // list.
    m_width = 0;
    m_rowFirst = false;
}

void SelectCore::addTable(const Table& table) {
    std::string sql;
    const std::string qualifier = quoteIdentifier(table.qualifier()) + '.';
    // Columns are listed by name in declaration order because position() adds the declared index
    // to the start. A plain * would follow the file's order, which can differ once columns have
    // been added by an upgrade.
    for (const auto& column : table.info().columns) {
        if (!sql.empty())
            sql += ", ";
        sql += qualifier + quoteIdentifier(column.name);
    }
    const int width = int(table.info().columns.size());
    // Starts where the previous projection ended: after a table of 5 columns at 0 to 4, the next
    // one starts at 5.
    m_projections.push_back({std::move(sql), table.qualifier(), -1, m_width, width});
    m_width += width;
}

void SelectCore::addColumn(const char* qualifier, int column, std::string sql) {
    m_projections.push_back({std::move(sql), qualifier, column, m_width, 1});
    m_width += 1;
}

void SelectCore::addComputed(std::string sql) {
    m_projections.push_back({std::move(sql), nullptr, -1, m_width, 1});
    m_width += 1;
}

void SelectCore::appendFromWhere(std::string& sql, std::vector<SqlValue>& args) const {
    sql += " FROM ";
    sql += m_from;
    for (const auto& join : m_joins) {
        sql += ' ' + join.kind + ' ' + join.table + " ON " + join.on.sql;
        // ON values go in before the WHERE values, as their marks do in the text.
        args.insert(args.end(), join.on.args.begin(), join.on.args.end());
    }
    appendWhere(sql, args, m_where);
}

std::string SelectCore::sql(std::vector<SqlValue>& args) const {
    std::string sql = "SELECT ";
    bool first = true;
    // Projections contribute text but no values, so the first bound value belongs to a join or a
    // later clause.
    for (const auto& p : m_projections) {
        if (!first)
            sql += ", ";
        sql += p.sql;
        first = false;
    }
    appendFromWhere(sql, args);
    if (!m_groups.empty()) {
        sql += " GROUP BY ";
        for (size_t i = 0; i < m_groups.size(); ++i) {
            if (i)
                sql += ", ";
            sql += m_groups[i].sql;
            args.insert(args.end(), m_groups[i].args.begin(), m_groups[i].args.end());
        }
    }
    if (!m_orders.empty()) {
        sql += " ORDER BY ";
        for (size_t i = 0; i < m_orders.size(); ++i) {
            if (i)
                sql += ", ";
            sql += m_orders[i].sql;
            args.insert(args.end(), m_orders[i].args.begin(), m_orders[i].args.end());
        }
    }
    if (m_limit || m_offset) {
        sql += " LIMIT ?";
        // SQLite accepts OFFSET only after LIMIT, and a negative limit means no limit: an offset
        // of 40 alone binds -1 and 40.
        args.emplace_back(m_limit.value_or(-1));
        if (m_offset) {
            sql += " OFFSET ?";
            args.emplace_back(*m_offset);
        }
    }
    return sql;
}

qint64 SelectCore::count() const {
    std::vector<SqlValue> args;
    std::string sql;
    // Grouping and limits change how many rows come out, so the full query is counted as a
    // subquery: three groups give 3, not the number of rows inside them. Otherwise the projections
    // and the order are left out, as they do not affect the count.
    if (!m_groups.empty() || m_limit || m_offset) {
        sql = "SELECT COUNT(*) FROM (" + this->sql(args) + ")";
    } else {
        sql = "SELECT COUNT(*)";
        appendFromWhere(sql, args);
    }
    Statement statement(*m_db, sql);
    statement.bind(args);
    qint64 n = 0;
    if (statement.step())
        readColumn(statement.handle(), 0, n);
    return n;
}

// ---- update, delete, insert ----

UpdateCore::UpdateCore(SQLite::Database& db, const Table& table) : m_db(&db), m_table(table.fromSql()) {}

void UpdateCore::set(const ColumnInfo& column, SqlValue value) {
    if (!m_assignments.empty())
        m_assignments += ", ";
    // The text and the value grow in step, which keeps the marks and m_values in the same order.
    m_assignments += quoteIdentifier(column.name) + " = ?";
    m_values.push_back(std::move(value));
}

void UpdateCore::where(Expr condition) {
    andWhere(m_where, std::move(condition));
}

int UpdateCore::run() const {
    // An UPDATE with an empty SET list is not valid SQL, so no assignments means no statement and
    // 0 changed rows.
    if (m_assignments.empty())
        return 0;
    std::vector<SqlValue> args = m_values;
    std::string sql = "UPDATE " + m_table + " SET " + m_assignments;
    appendWhere(sql, args, m_where);
    Statement statement(*m_db, sql);
    statement.bind(args);
    return statement.execute();
}

Delete::Delete(SQLite::Database& db, const Table& table) : m_db(&db), m_table(table.fromSql()) {}

Delete& Delete::where(Expr condition) {
    andWhere(m_where, std::move(condition));
    return *this;
}

int Delete::run() const {
    std::vector<SqlValue> args;
    std::string sql = "DELETE FROM " + m_table;
    appendWhere(sql, args, m_where);
    Statement statement(*m_db, sql);
    statement.bind(args);
    return statement.execute();
}

// The columns are indexes into the table's declaration, and values must hold one entry for each,
// in the same order. A column left out gets its default from the schema, or NULL.
void insertValues(SQLite::Database& db, const TableInfo& table, const std::vector<int>& columns,
                  const std::vector<SqlValue>& values) {
    std::string sql = "INSERT INTO " + quoteIdentifier(table.name) + " (";
    std::string placeholders;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) {
            sql += ", ";
            placeholders += ", ";
        }
        sql += quoteIdentifier(table.columns[size_t(columns[i])].name);
        placeholders += '?';
    }
    sql += ") VALUES (" + placeholders + ")";
    Statement statement(db, sql);
    statement.bind(values);
    statement.execute();
}

} // namespace vovavev
