// Keeps the one-way dependencies of the layers: screens never reach the database layer directly, one
// feature never reaches into another, shared pieces never reach into features, and pure rules never
// reach storage.
#include "support/test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct Rule {
    QString folder;           // under src/
    QList<QString> forbidden; // include prefixes
};

QString srcDir() {
    return vovavev::test::sourceDir() + "/src/";
}

// The includes written in one file, as written ("data/database_provider.h", "QWidget").
QStringList includesOf(const QString& path) {
    static const QRegularExpression include(R"re(^\s*#\s*include\s*[<"]([^>"]+)[>"])re");
    QStringList found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const auto& line : QString::fromUtf8(file.readAll()).split('\n'))
        if (const auto m = include.match(line); m.hasMatch())
            found << m.captured(1);
    return found;
}

QStringList sourcesUnder(const QString& folder) {
    QStringList found;
    QDirIterator it(srcDir() + folder, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

QStringList offendingIncludes(const Rule& rule) {
    QStringList found;
    for (const QString& path : sourcesUnder(rule.folder))
        for (const QString& included : includesOf(path))
            for (const auto& prefix : rule.forbidden)
                if (included.startsWith(prefix))
                    found << path + ": " + included;
    return found;
}

// An include as a path under src/: written from src/ ("data/ledger_store.h") or beside the file that
// writes it ("../data/database/app_database.h"); as written when it is no file of the project.
QString underSrc(const QString& includingFile, const QString& included) {
    if (QFile::exists(srcDir() + included))
        return included;
    const QString beside = QDir::cleanPath(QFileInfo(includingFile).dir().filePath(included));
    if (beside.startsWith(srcDir()) && QFile::exists(beside))
        return beside.mid(srcDir().size());
    return included;
}

// Every include a file reaches through the project's own headers (as paths under src/ where they are
// the project's), each with the header that names it.
QHash<QString, QString> reachedFrom(const QString& path) {
    QHash<QString, QString> reached; // include -> the file that writes it
    QStringList pending{path};
    QSet<QString> seen{path};
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast();
        for (const QString& written : includesOf(current)) {
            const QString included = underSrc(current, written);
            if (!reached.contains(included))
                reached.insert(included, current.mid(srcDir().size()));
            const QString header = srcDir() + included;
            if (!seen.contains(header) && QFile::exists(header)) {
                seen.insert(header);
                pending << header;
            }
        }
    }
    return reached;
}

} // namespace

TEST(Layering, IncludesFollowTheLayers) {
    const QList<Rule> rules = {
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

// Followed through every header: screens and the shared pieces never reach the storage (SQLite, the
// query builder and the connection under data/database/), a feature reaches no other feature, and the
// shared pieces (navigation and widgets) reach no feature at all; the route table in app/ is what names
// the screens.
TEST(Layering, ScreensReachNeitherStorageNorOtherFeatures) {
    const QStringList storage = {"data/database/", "SQLiteCpp/", "sqlite3.h"};
    QStringList found;
    for (const QString& path : sourcesUnder("features") + sourcesUnder("shared")) {
        const QString relative = path.mid(srcDir().size());
        const QStringList parts = relative.split('/');
        const QString own = parts.first() == "features" ? "features/" + parts.at(1) + "/" : QString();
        const auto reached = reachedFrom(path);
        for (auto it = reached.begin(); it != reached.end(); ++it) {
            const QString& included = it.key();
            const bool otherFeature =
                included.startsWith("features/") && (own.isEmpty() || !included.startsWith(own));
            const bool toStorage = std::any_of(storage.begin(), storage.end(), [&](const QString& prefix) {
                return included.startsWith(prefix);
            });
            if (otherFeature || toStorage)
                found << relative + " reaches " + included + " (written in " + it.value() + ")";
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}
