/*
 * Turns column and table declarations into DDL, moments into stored text and back, and conditions
 * into SQL fragments, then runs SQL through a prepared statement. An Expr carries its text and its
 * arguments side by side, and Statement::bind numbers the arguments in vector order, so anything
 * that combines fragments must keep both in the same order. The cycle of a Statement is bind, step
 * while reading the current row with readColumn, then reset before new values are bound. Failures
 * of preparing, binding and stepping surface as SQLite::Exception. A Statement keeps a reference
 * to its database, which must outlive it.
 */
#include "data/database/sql.h"

#include "domain/backup.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>

namespace vovavev {

// ---- schema as data ----

std::string quoteIdentifier(std::string_view identifier) {
    // An inner quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
    std::string out;
    out.reserve(identifier.size() + 2);
    out += '"';
    for (char c : identifier) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// A required flag named x with default 0 gives "x" INTEGER NOT NULL DEFAULT 0 CHECK ("x" IN (0,
// 1)). The constraint, default and referenced table go in verbatim, so they must already be valid
// SQL.
std::string ColumnInfo::definition() const {
    std::string sql = quoteIdentifier(name);
    sql += (kind == ColumnKind::integer || kind == ColumnKind::flag) ? " INTEGER" : " TEXT";
    if (!nullable)
        sql += " NOT NULL";
    if (constraint)
        sql += std::string(" ") + constraint;
    if (defaultSql)
        sql += std::string(" DEFAULT ") + defaultSql;
    // A CHECK passes on NULL, so a nullable flag still accepts it.
    if (kind == ColumnKind::flag)
        sql += " CHECK (" + quoteIdentifier(name) + " IN (0, 1))";
    // With foreign keys enforced, RESTRICT refuses to delete a row that others still point to, so
    // referring rows have to go first.
    if (references)
        sql += std::string(" REFERENCES ") + references + " (id) ON DELETE RESTRICT";
    return sql;
}

std::string TableInfo::createSql() const {
    std::string sql = "CREATE TABLE " + quoteIdentifier(name) + " (";
    bool first = true;
    for (const auto& column : columns) {
        sql += first ? "\n  " : ",\n  ";
        sql += column.definition();
        first = false;
    }
    // SQL accepts table constraints only after the last column definition.
    for (const char* check : constraints) {
        sql += ",\n  ";
        sql += check;
    }
    sql += "\n)";
    return sql;
}

// An empty string means the table declares no such index, so there is nothing to execute.
std::string TableInfo::ownerIndexSql() const {
    if (!ownerIndex)
        return {};
    return std::string("CREATE INDEX ") + ownerIndex + " ON " + name + " (userId)";
}

// The match is exact, case included; -1 means no such column.
int TableInfo::columnIndex(std::string_view column) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (column == columns[i].name)
            return int(i);
    return -1;
}

// Uniqueness of the column pair holds among live rows only: a row with deletedAt set leaves the
// index, so it does not block a new row with the same pair.
std::string LiveIndexInfo::createSql() const {
    std::string sql = ifNotExists ? "CREATE UNIQUE INDEX IF NOT EXISTS " : "CREATE UNIQUE INDEX ";
    sql += name;
    sql += " ON ";
    sql += table;
    sql += " (" + quoteIdentifier(columns[0]) + ", " + quoteIdentifier(columns[1]) +
           ") WHERE \"deletedAt\" IS NULL";
    return sql;
}

// ---- stamps ----

QString formatStamp(const QDateTime& moment) {
    if (!moment.isValid())
        throw std::invalid_argument("stamp: not a valid date and time");
    const QDate date = moment.date();
    const QTime time = moment.time();
    char buffer[48];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", date.year(),
                          date.month(), date.day(), time.hour(), time.minute(), time.second(), time.msec());
    if (moment.timeSpec() == Qt::UTC) {
        // This overwrites the terminating zero, which is why the string is built below from the
        // length n.
        buffer[n++] = 'Z';
    } else {
        const int offset = moment.offsetFromUtc();
        // The sign is printed separately, so the minutes are made positive first: -12600 seconds
        // gives 210 minutes and " -03:30".
        const int minutes = (offset < 0 ? -offset : offset) / 60;
        n += std::snprintf(buffer + n, sizeof buffer - size_t(n), " %c%02d:%02d", offset < 0 ? '-' : '+',
                           minutes / 60, minutes % 60);
    }
    return QString::fromLatin1(buffer, n);
}

namespace {

// Rounds down for moments before 1970 too, where plain division would round towards zero: -1500
// gives -1 - 1 = -2, while -1000 stays -1.
qint64 floorMillis(qint64 micros) {
    return micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
}

// A stored stamp by the program's one grammar of instants, as milliseconds since 1970 UTC and whether it
// was written with an offset. The program writes UTC with "Z" and other moments with their offset; a stamp
// without a zone is taken as UTC, as stored stamps always were.
std::optional<std::pair<qint64, bool>> readStamp(const char* utf8, int size) {
    const auto parts = parseBackupInstantParts(std::string_view(utf8, size_t(size < 0 ? 0 : size)));
    if (!parts)
        return std::nullopt;
    const bool offset = parts->zone == BackupInstantParts::Zone::offset;
    // The wall time minus its offset is UTC: 12:00 at +03:00 (10800 seconds) becomes 09:00.
    const qint64 micros = parts->wall - (offset ? qint64(parts->offsetSeconds) * 1000000 : 0);
    return std::pair(floorMillis(micros), offset);
}

} // namespace

QDateTime parseStamp(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    return parseStamp(utf8.constData(), int(utf8.size()));
}

// Unreadable text gives an invalid QDateTime rather than an exception. The written offset itself
// is not kept, only the instant.
QDateTime parseStamp(const char* utf8, int size) {
    const auto stamp = readStamp(utf8, size);
    if (!stamp)
        return QDateTime();
    // A moment written with an offset is shown in the local zone, as it was before it was stored.
    return QDateTime::fromMSecsSinceEpoch(stamp->first, stamp->second ? Qt::LocalTime : Qt::UTC);
}

std::optional<qint64> parseStampMs(const char* utf8, int size) {
    if (const auto stamp = readStamp(utf8, size))
        return stamp->first;
    return std::nullopt;
}

SqlValue toSqlValue(const QDateTime& moment) {
    return SqlValue(formatStamp(moment).toLatin1());
}

// ---- expressions ----

Expr operator&&(Expr left, Expr right) {
    // An empty side counts as no condition, so a chain can start from an empty Expr.
    if (left.sql.empty())
        return right;
    if (right.sql.empty())
        return left;
    Expr e{"(" + left.sql + ") AND (" + right.sql + ")", std::move(left.args)};
    // Arguments of the right side follow those of the left, matching the order of their
    // placeholders in the text.
    e.args.insert(e.args.end(), std::make_move_iterator(right.args.begin()),
                  std::make_move_iterator(right.args.end()));
    return e;
}

// Both sides need SQL text here; an empty one would leave bare parentheses.
Expr operator||(Expr left, Expr right) {
    Expr e{"(" + left.sql + ") OR (" + right.sql + ")", std::move(left.args)};
    e.args.insert(e.args.end(), std::make_move_iterator(right.args.begin()),
                  std::make_move_iterator(right.args.end()));
    return e;
}

Expr operator!(Expr inner) {
    return {"NOT (" + inner.sql + ")", std::move(inner.args)};
}

Expr always() {
    return {"1", {}};
}

// Turns 5%_a into 5\%\_a. SQLite has no default escape character, so the LIKE must name the
// backslash in its ESCAPE clause.
QString detail::escapeLike(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// ---- reading columns ----

bool columnIsNull(sqlite3_stmt* stmt, int index) {
    // Ask before reading the value: SQLite leaves the reported type undefined once a read has
    // converted the column.
    return sqlite3_column_type(stmt, index) == SQLITE_NULL;
}

void readColumn(sqlite3_stmt* stmt, int index, QString& out) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    // The byte count is taken after the text call, so it measures the UTF-8 form. NULL gives a
    // null QString, an empty text an empty one.
    out = text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, index)) : QString();
}

void readColumn(sqlite3_stmt* stmt, int index, qint64& out) {
    // NULL reads as 0 here; use columnIsNull where the difference matters.
    out = sqlite3_column_int64(stmt, index);
}

void readColumn(sqlite3_stmt* stmt, int index, bool& out) {
    out = sqlite3_column_int64(stmt, index) != 0;
}

void readColumn(sqlite3_stmt* stmt, int index, QDateTime& out) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    out = text ? parseStamp(text, sqlite3_column_bytes(stmt, index)) : QDateTime();
}

// ---- statements ----

Statement::Statement(SQLite::Database& db, const std::string& sql) : m_db(db) {
    const int rc = sqlite3_prepare_v2(db.getHandle(), sql.c_str(), int(sql.size()) + 1, &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // The exception takes its message from the connection, so it is built before another
        // SQLite call can change it. The destructor does not run when a constructor throws, hence
        // the finalize here.
        SQLite::Exception error(db.getHandle(), rc);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw error;
    }
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

void Statement::bind(const std::vector<SqlValue>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers placeholders from 1. Surplus values fail with a range error, while
        // placeholders without a value stay NULL.
        const int position = int(i) + 1;
        const SqlValue& v = values[i];
        int rc;
        if (const qint64* n = v.integer())
            rc = sqlite3_bind_int64(m_stmt, position, *n);
        else if (const QByteArray* t = v.text())
            rc = sqlite3_bind_text(m_stmt, position, t->constData(), int(t->size()), SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_null(m_stmt, position);
        if (rc != SQLITE_OK)
            throw SQLite::Exception(m_db.getHandle(), rc);
    }
}

void Statement::bindNull(int position) {
    if (const int rc = sqlite3_bind_null(m_stmt, position); rc != SQLITE_OK)
        throw SQLite::Exception(m_db.getHandle(), rc);
}

void Statement::bindInteger(int position, qint64 value) {
    if (const int rc = sqlite3_bind_int64(m_stmt, position, value); rc != SQLITE_OK)
        throw SQLite::Exception(m_db.getHandle(), rc);
}

void Statement::bindText(int position, std::string_view utf8, bool copy) {
    // A null pointer would bind NULL: an empty text is still a text.
    const char* data = utf8.data() ? utf8.data() : "";
    // Without copy, SQLite keeps only the pointer, so the bytes must stay alive and unchanged
    // until the position is bound again or reset() is called.
    const int rc = sqlite3_bind_text64(m_stmt, position, data, utf8.size(),
                                       copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        throw SQLite::Exception(m_db.getHandle(), rc);
}

void Statement::reset() {
    // The result repeats the failure of the last step, which step() has already thrown.
    sqlite3_reset(m_stmt);
    // Resetting alone keeps the old values, and a position not bound in the next round would
    // silently reuse them.
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw SQLite::Exception(m_db.getHandle(), rc);
}

// Runs to the end, discarding rows. The count is meaningful after INSERT, UPDATE or DELETE; other
// statements leave the connection's previous count in place.
int Statement::execute() {
    while (step()) {
    }
    return sqlite3_changes(m_db.getHandle());
}

} // namespace vovavev
