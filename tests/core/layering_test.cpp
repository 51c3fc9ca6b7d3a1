// Keeps the one-way dependencies of the layers: screens never reach the database layer directly, one
// feature never reaches into another, shared pieces never reach into features, and pure rules never
// reach storage.
#include "support/test_paths.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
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

// Every include a file reaches through the project's own headers, each with the header that names it.
QHash<QString, QString> reachedFrom(const QString& path) {
    QHash<QString, QString> reached; // include -> the file that writes it
    QStringList pending{path};
    QSet<QString> seen{path};
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast();
        for (const QString& included : includesOf(current)) {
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

// Followed through every header: a feature reaches no other feature, and the shared pieces (navigation
// and widgets) reach no feature at all; the route table in app/ is what names the screens.
TEST(Layering, FeaturesStayApartAndSharedPiecesKnowNone) {
    QStringList found;
    for (const QString& path : sourcesUnder("features") + sourcesUnder("shared")) {
        const QString relative = path.mid(srcDir().size());
        const QStringList parts = relative.split('/');
        const QString own = parts.first() == "features" ? "features/" + parts.at(1) + "/" : QString();
        const auto reached = reachedFrom(path);
        for (auto it = reached.begin(); it != reached.end(); ++it)
            if (it.key().startsWith("features/") && (own.isEmpty() || !it.key().startsWith(own)))
                found << relative + " reaches " + it.key() + " (written in " + it.value() + ")";
    }
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}
