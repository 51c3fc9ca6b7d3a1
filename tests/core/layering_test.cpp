// Keeps the one-way dependencies of the layers: screens never reach the database layer directly,
// and pure rules never reach storage.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace {

struct Rule {
    QString folder;              // under src/
    QList<QString> forbidden;    // include prefixes
};

QStringList offendingIncludes(const Rule& rule) {
    QStringList found;
    static const QRegularExpression include(R"re(^\s*#\s*include\s*[<"]([^>"]+)[>"])re");
    QDirIterator it(vovavev::test::sourceDir() + "/src/" + rule.folder, {"*.h", "*.cpp"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const auto lines = QString::fromUtf8(file.readAll()).split('\n');
        for (const auto& line : lines) {
            const auto m = include.match(line);
            if (!m.hasMatch()) continue;
            for (const auto& prefix : rule.forbidden)
                if (m.captured(1).startsWith(prefix)) found << path + ": " + m.captured(1);
        }
    }
    return found;
}

} // namespace

TEST(Layering, IncludesFollowTheLayers) {
    const QList<Rule> rules = {
        {"features", {"data/database/", "SQLiteCpp/", "sqlite3.h"}},
        {"shared", {"data/database/", "SQLiteCpp/", "sqlite3.h"}},
        {"core", {"data/", "features/", "shared/", "app/", "QtWidgets", "QWidget"}},
        {"domain", {"data/", "features/", "shared/", "app/", "QtWidgets", "QWidget"}},
        {"data", {"features/", "shared/", "app/", "QtWidgets", "QWidget"}},
        {"state", {"features/", "shared/", "app/", "QtWidgets", "QWidget"}},
    };
    for (const auto& rule : rules) {
        const auto found = offendingIncludes(rule);
        EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
    }
}
