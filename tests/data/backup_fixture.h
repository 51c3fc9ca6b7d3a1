/*
 * Supplies the rows and the yardstick for tests of backup and restore: one function fills a
 * database with fixed data, the other turns a whole database into text. A test can fill a source,
 * carry its contents to a target and compare the two dumps, or dump one database before and after
 * a refused change. Both functions work on the database they are given and keep nothing between
 * calls. Tests rely on the ids, amounts and row counts found here, so a changed row has to be
 * followed there.
 */
#pragma once

#include "data/backup_repository.h"
#include "data/database/app_database.h"
#include "support/temp_database.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <string>

namespace vovavev::test {

// Rows in every one of the twelve tables: texts in Cyrillic, absent values, a transfer without a minute,
// soft-deleted and voided rows, a counted balance, a task with its mark, a planned payment with its mark.
inline void fillEveryTable(AppDatabase& db) {
    // The seed comes first because the rows below build on it: the closing UPDATE needs a settings
    // row to change, and without one it would succeed and alter nothing. The seed also brings a
    // cash account, so accounts end up with three rows, not the two inserted here.
    db.ensureLocalContour();
    db.transaction([&] {
        // Values are given by position, without column names, so adding or moving a column means
        // editing every INSERT of that table. Rows stand after those they refer to: bank-1 before
        // acc-card, rule-1 before op-1, op-1 before app-1. Keep that order for new rows, since a
        // foreign key checked at each statement would refuse the reverse.
        db.connection().exec(R"sql(
INSERT INTO banks VALUES ('bank-1', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Сбер «Восток»',
  '2024-01-02T03:04:05.006Z', '2024-01-02T03:04:05.006Z', NULL);
INSERT INTO banks VALUES ('bank-2', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Старый банк',
  '2024-01-02T03:04:05.006Z', '2024-02-02T03:04:05.006Z', '2024-02-02T03:04:05.006Z');
INSERT INTO accounts VALUES ('acc-card', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Карта', 'card', 'EUR', '€',
  'bank-1', 150000, NULL, NULL, NULL, 'blue', 0, 1, '2024-01-03T00:00:00.000Z', '2024-01-03T00:00:00.000Z', NULL);
INSERT INTO accounts VALUES ('acc-deposit', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Вклад', 'deposit', 'RUB', '₽',
  'bank-1', 0, 1250, '2024-01-01', '2025-01-01', 'teal', 1, 2, '2024-01-03T00:00:00.000Z',
  '2024-01-03T00:00:00.000Z', NULL);
INSERT INTO categories VALUES ('cat-food', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Еда', 'expense', 'red',
  'restaurant', 0, 0, '2024-01-03T00:00:00.000Z', '2024-01-03T00:00:00.000Z', NULL);
INSERT INTO categories VALUES ('cat-pay', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Зарплата', 'income', 'green',
  'work', 1, 1, '2024-01-03T00:00:00.000Z', '2024-01-03T00:00:00.000Z', NULL);
INSERT INTO budgets VALUES ('budget-1', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'RUB', 3000000,
  '2024-01-04T00:00:00.000Z', '2024-01-04T00:00:00.000Z', NULL);
INSERT INTO recurring_rules VALUES ('rule-1', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Аренда', 'expense',
  'acc-card', NULL, 'cat-food', 4500000, 'Квартира "на Тверской"', 'monthly', NULL, 1, NULL, '2024-01-31', 0,
  '2024-02-29', '2024-01-05T00:00:00.000Z', '2024-01-05T00:00:00.000Z', NULL);
INSERT INTO transactions VALUES ('op-1', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'expense', 'acc-card', NULL, NULL,
  'cat-food', 4500000, '2024-01-31', 0, '', 0, NULL, 'rule-1', '2024-01-31T00:00:00.000Z',
  '2024-01-31T00:00:00.000Z', NULL);
INSERT INTO transactions VALUES ('op-2', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'transfer', 'acc-card',
  'acc-deposit', 'acc-deposit', NULL, 10000, '2024-02-01', NULL, 'На вклад\nс переносом', 0, NULL, NULL,
  '2024-02-01T10:00:00.000Z', '2024-02-01T10:00:00.000Z', NULL);
INSERT INTO transactions VALUES ('op-3', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'income', 'acc-card', NULL, NULL,
  'cat-pay', 9900000, '2024-02-05', 1439, 'Аванс', 1, '2024-02-06T08:00:00.000Z', NULL,
  '2024-02-05T10:00:00.000Z', '2024-02-06T08:00:00.000Z', NULL);
INSERT INTO transactions VALUES ('op-4', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'expense', 'acc-card', NULL, NULL,
  'cat-food', 1, '2024-02-07', 600, 'удалена', 0, NULL, NULL, '2024-02-07T10:00:00.000Z',
  '2024-02-08T10:00:00.000Z', '2024-02-08T10:00:00.000Z');
INSERT INTO recurring_applications VALUES ('app-1', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'rule-1', '2024-01-31',
  'created', 'op-1', '2024-01-31T00:00:00.000Z', '2024-01-31T00:00:00.000Z', NULL);
INSERT INTO actual_balances VALUES ('fact-1', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'acc-card', '2024-02-04',
  -12345, 'сверка', '2024-02-04T00:00:00.000Z', '2024-02-04T00:00:00.000Z', NULL);
INSERT INTO tasks VALUES ('task-1', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Полить цветы', '', 'weekly',
  '2024-01-01', NULL, '1,4', NULL, 0, '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z', NULL);
INSERT INTO task_marks VALUES ('mark-1', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'task-1', '2024-01-04', 1,
  'готово', 0, 1, '2024-01-04T00:00:00.000Z', '2024-01-04T00:00:00.000Z', NULL);
INSERT INTO plan_payments VALUES ('pay-1', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Интернет', '', 'expense',
  'acc-card', 'cat-food', NULL, 'monthly', '2024-01-10', '2024-12-10', NULL, 10, 0, '2024-01-01T00:00:00.000Z',
  '2024-01-01T00:00:00.000Z', NULL);
INSERT INTO plan_payment_marks VALUES ('paymark-1', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'pay-1', '2024-01-10',
  NULL, 70000, '2024-01-10T00:00:00.000Z', '2024-01-10T00:00:00.000Z', NULL);
UPDATE settings SET theme = 'dark', showKopecks = 0;
)sql");
    });
}

// Every row of every table (the settings too), in a fixed order: equal dumps mean equal databases.
inline std::string tableDump(AppDatabase& db) {
    std::string out;
    for (const TableInfo* table : allTables()) {
        out += table->name;
        out += ":\n";
        // Sorting by the first column keeps the order of insertion out of the dump, so a restored
        // database can match its source even if its rows were written in another order. SELECT *
        // takes in new columns without a change here. Table and column names can't be bound as
        // parameters, hence the quoting into the text.
        SQLite::Statement rows(db.connection(), std::string("SELECT * FROM ") + quoteIdentifier(table->name) +
                                                    " ORDER BY " + quoteIdentifier(table->columns[0].name));
        while (rows.executeStep()) {
            for (int i = 0; i < rows.getColumnCount(); ++i) {
                const SQLite::Column column = rows.getColumn(i);
                // A null is spelled out so that it differs from an empty text: the first gives
                // "NULL|", the second just "|". The bar after each value marks where it ends, so
                // "ab" and "c" don't read like "a" and "bc".
                out += column.isNull() ? std::string("NULL") : column.getString();
                out += '|';
            }
            out += '\n';
        }
    }
    return out;
}

} // namespace vovavev::test
