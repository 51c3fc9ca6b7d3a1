/*
 * Restores backup texts into temporary databases and compares what ends up in the tables. The
 * fixture fills a source database before a test runs, and the exports made from it, open or sealed
 * with a phrase, are read back whole, as a stream, from a root read first or from a file on disk.
 * Those routes have to leave the same rows. Edited, hand-written and compressed texts then check
 * which BackupFailure comes out, and that a refused file leaves the target's tables as they were
 * before the restore began.
 */
#include "data/backup_files.h"
#include "data/backup_fixture.h"
#include "data/backup_repository.h"
#include "support/temp_database.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace vovavev;
using vovavev::test::fillEveryTable;
using vovavev::test::tableDump;
using vovavev::test::TempDatabase;

namespace {

const QString phrase = QStringLiteral("фраза");

// Turns the outcome into a value that a table of cases can hold: nullopt means the restore
// finished, otherwise it is the failure the exception carried. Exceptions other than
// BackupException pass through and fail the test. The phrase is handed over for open text as well,
// where it must do no harm.
std::optional<BackupFailure> restoreFailure(AppDatabase& db, const QByteArray& text, BackupMode mode) {
    try {
        BackupRepository(db, BackupCodec(1000)).restore(text, phrase, mode);
    } catch (const BackupException& error) {
        return error.failure();
    }
    return std::nullopt;
}

// The text with the first `from` replaced by `to`; the edit must find its place.
QByteArray replaced(QByteArray text, const QByteArray& from, const QByteArray& to) {
    const qsizetype at = text.indexOf(from);
    // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a
    // value. A missing place is therefore recorded as a failure and the text goes back unedited.
    EXPECT_GE(at, 0) << from.toStdString();
    return at < 0 ? text : text.replace(at, from.size(), to);
}

// The dump with the id of the file's own seeded cash account (a fresh one each time) named alike.
std::string dumpOf(AppDatabase& db) {
    std::string dump = tableDump(db);
    // The account's id differs from run to run, so the row is found by its fixed creation stamp
    // instead.
    SQLite::Statement seeded(db.connection(),
                             "SELECT id FROM accounts WHERE createdAt = '2024-05-01T10:20:30.481Z'");
    while (seeded.executeStep()) {
        const std::string id = seeded.getColumn(0).getString();
        // The search starts again from the front after each replacement. It ends because "seeded"
        // doesn't contain the id; an id that was empty or a part of that word would keep the loop
        // going for ever.
        for (size_t at = dump.find(id); at != std::string::npos; at = dump.find(id))
            dump.replace(at, id.size(), "seeded");
    }
    // Rows were ordered by id: in another order now.
    std::vector<std::string> lines;
    // Each step goes one past the newline just found, so the last line must end in a newline too.
    // For "b\na\n" start runs 0, 2, 4, and 4 is the size, which ends the loop with the lines "b"
    // and "a".
    for (size_t start = 0, end; start < dump.size(); start = end + 1) {
        end = dump.find('\n', start);
        lines.push_back(dump.substr(start, end - start));
    }
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const std::string& line : lines)
        sorted += line + '\n';
    return sorted;
}

// Arrays inside one another and nothing else: nested(2) gives "[[]]", which adds two levels to the
// place where it is put.
QByteArray nested(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

class BackupRestoreTest : public ::testing::Test {
protected:
    TempDatabase source;
    // Has to be declared after source: members are initialised in order of declaration, and this
    // one takes source.db().
    BackupRepository fromSource{source.db(), BackupCodec(1000)};

    void SetUp() override { fillEveryTable(source.db()); }
};

} // namespace

// The expected rows come from decoding the whole document and applying it; the other routes are
// measured against them for both modes and both kinds of text.
TEST_F(BackupRestoreTest, ARestoreReadAsItGoesEndsWhereTheWholeDocumentApplied) {
    const QByteArray open = fromSource.exportOpen();
    const QByteArray sealed = fromSource.exportClosed(phrase);
    for (const BackupMode mode : {BackupMode::replace, BackupMode::merge}) {
        for (const QByteArray* text : {&open, &sealed}) {
            const char* what = text == &open ? "open" : "sealed";
            TempDatabase whole;
            // The reference uses a codec built with its default, while the routes under test pass
            // 1000, so the result must not depend on that argument.
            BackupRepository(whole.db()).apply(BackupCodec().open(*text, phrase), mode);
            const std::string expected = dumpOf(whole.db());

            TempDatabase streamed;
            BackupRepository(streamed.db(), BackupCodec(1000)).restore(*text, phrase, mode);
            EXPECT_EQ(dumpOf(streamed.db()), expected) << what;

            // The same from a root read first, as when the preview was shown.
            TempDatabase fromRoot;
            const BackupCodec codec(1000);
            // The root made from bytes is enough for the restore by itself, unlike the root of an
            // open file on disk further down.
            BackupRepository(fromRoot.db(), codec).restore(codec.readRoot(*text), phrase, mode);
            EXPECT_EQ(dumpOf(fromRoot.db()), expected) << what;

            // From the file on disk as it is read, and from its root read off the disk first (the settings
            // page's way: the counts, then the restore), never holding the text.
            QTemporaryDir folder;
            const QString path = folder.filePath("copy.json");
            writeBackupFile(path, *text);
            TempDatabase fromFile;
            // The device returned by openBackupFile is a temporary that lives to the end of this
            // statement, so it stays open for the whole restore.
            BackupRepository(fromFile.db(), codec).restore(*openBackupFile(path), phrase, mode);
            EXPECT_EQ(dumpOf(fromFile.db()), expected) << what;
            const BackupRoot diskRoot = codec.readRoot(*openBackupFile(path));
            // A root read from a device must not carry the text along, otherwise a large file
            // would sit in memory after all.
            EXPECT_TRUE(diskRoot.text.isEmpty()) << what;
            // The counts taken from the disk root have to match those worked out from the fully
            // decoded document, for a sealed file too once the phrase is given.
            EXPECT_EQ(codec.preview(diskRoot, phrase), preview(BackupCodec().open(*text, phrase))) << what;
            TempDatabase fromDiskRoot;
            BackupRepository page(fromDiskRoot.db(), codec);
            // A sealed root can be restored with its phrase. An open one has no text to restore
            // from, so the file is opened a second time and read from its start.
            if (diskRoot.encrypted)
                page.restore(diskRoot, phrase, mode);
            else
                page.restore(*openBackupFile(path), std::nullopt, mode);
            EXPECT_EQ(dumpOf(fromDiskRoot.db()), expected) << what;
        }
    }
    // The comparisons above are non-fatal and let the loops finish; the checks below build on the
    // same reading and restoring, so they are skipped once one has failed.
    if (HasFailure())
        return;
    // A sealed file's counts need its phrase, the right one.
    const BackupRoot sealedRoot = BackupCodec(1000).readRoot(sealed);
    // A missing phrase and a wrong one give the same failure, so callers can't tell the two apart
    // by it.
    for (const std::optional<QString>& given : {std::optional<QString>(), std::optional<QString>("не та")}) {
        try {
            BackupCodec(1000).preview(sealedRoot, given);
            ADD_FAILURE() << "counted without the phrase";
        } catch (const BackupException& error) {
            EXPECT_EQ(error.failure(), BackupFailure::phrase);
        }
    }
    // Merging the same file again adds nothing: every id is known.
    TempDatabase twice;
    BackupRepository repository(twice.db(), BackupCodec(1000));
    repository.restore(open, std::nullopt, BackupMode::merge);
    const std::string once = dumpOf(twice.db());
    repository.restore(open, std::nullopt, BackupMode::merge);
    EXPECT_EQ(dumpOf(twice.db()), once);
}

// Each case is the valid export with one edit, so the expected failure can be put down to that
// edit. The streamed restore runs in both modes, then the whole document is opened and applied,
// and the two ways must agree on the failure.
TEST_F(BackupRestoreTest, FilesOfEveryShapeAreRefusedWithTheirFaultOrReadRight) {
    const QByteArray open = fromSource.exportOpen();
    // These anchors have to match the exported text to the character, spaces and line breaks
    // included. If the export's layout changes, replaced() reports the anchor that was not found.
    const QByteArray header = "\"encrypted\": false,\n";
    const QByteArray lastList = "\"planPaymentMarks\": [";
    const QByteArray firstBank = "\"banks\": [\n    {\n      \"id\": \"bank-1\",";
    const auto withMember = [&](const QByteArray& member) {
        return replaced(open, header, header + member + ",");
    };
    QByteArray manyEmpty = "\"junk\": [";
    // Left without its closing bracket on purpose: it takes the place of the opening of the real
    // list, and the banks that follow it close the array.
    QByteArray manyTiny = "\"banks\": [";
    for (int i = 0; i < 200000; ++i) {
        manyEmpty += i ? ",[]" : "[]";
        manyTiny += i ? ",{}" : "{}";
    }
    manyEmpty += "]";
    // Wrong by itself, this record gives foreign; with the version raised to 2 the answer must be
    // newer, so the version outranks a broken record.
    const QByteArray brokenBank = replaced(open, "\"name\": \"Сбер «Восток»\"", "\"name\": 5");
    // The record is well formed but names an account that doesn't exist, so it is the database
    // that refuses it: rejected, not foreign. When faulty text follows later in the file, foreign
    // must win, although the refused row was met first.
    const QByteArray refusedOperation =
        replaced(open, "\"accountId\": \"acc-card\"", "\"accountId\": \"nowhere\"");
    // The header moved after the payload: the same members, in another order.
    QByteArray headerLast = open;
    const qsizetype settingsAt = headerLast.indexOf("  \"settings\"");
    // Takes the members between the opening "{\n" (two characters) and the settings. They are cut
    // out, the closing "\n}" is chopped off, and they are added at the end without their own
    // trailing ",\n", which keeps the text valid JSON.
    const QByteArray headerMembers = headerLast.mid(2, settingsAt - 2);
    headerLast.remove(2, settingsAt - 2);
    headerLast.chop(2);
    headerLast += ",\n" + headerMembers.chopped(2) + "\n}";

    // The depth limit is 64 levels, counting the root. Inside a bank the root, the list and the
    // record take three, so nested(61) reaches 64 and passes; directly in the root, nested(64)
    // makes 65 and is refused.
    const struct {
        const char* name;
        QByteArray text;
        // Empty when the file has to restore without an error.
        std::optional<BackupFailure> failure;
    } cases[] = {
        {"as written", open, std::nullopt},
        {"the header after the payload", headerLast, std::nullopt},
        {"an unknown member of 200 000 empty arrays", withMember(manyEmpty), std::nullopt},
        {"an unknown member of one long string", withMember("\"note\": \"" + QByteArray(8 << 20, 'x') + "\""),
         std::nullopt},
        {"64 levels in an unknown key of a record",
         replaced(open, firstBank, firstBank + "\"x\": " + nested(61) + ","), std::nullopt},
        {"65 levels", withMember("\"deep\": " + nested(64)), BackupFailure::foreign},
        {"a number past a double", replaced(open, "150000", "1e400"), BackupFailure::foreign},
        {"200 000 empty records", replaced(open, "\"banks\": [", manyTiny + ","), BackupFailure::foreign},
        {"a list that is not an array", replaced(open, "\"budgets\": [", "\"budgets\": {}, \"budgetz\": ["),
         BackupFailure::foreign},
        {"a required list twice", withMember("\"accounts\": []"), BackupFailure::foreign},
        {"a required list missing", replaced(open, "\"accounts\"", "\"accountz\""), BackupFailure::foreign},
        {"sealed after it said open", replaced(open, "\n}", ",\n  \"encrypted\": true\n}"),
         BackupFailure::foreign},
        {"a newer version with a broken record", replaced(brokenBank, "\"version\": 1", "\"version\": 2"),
         BackupFailure::newer},
        {"a record breaking a rule", brokenBank, BackupFailure::foreign},
        {"a row the database refuses", refusedOperation, BackupFailure::rejected},
        {"a refused row, then text that is not JSON", replaced(refusedOperation, lastList, lastList + "}"),
         BackupFailure::foreign},
        {"a refused row, then a list of the wrong shape",
         replaced(refusedOperation, lastList, "\"planPaymentMarks\": 7, \"x\": ["), BackupFailure::foreign},
        {"a second byte order mark", "\xEF\xBB\xBF\xEF\xBB\xBF" + open, BackupFailure::foreign},
        {"one byte order mark", "\xEF\xBB\xBF" + open, std::nullopt},
    };
    for (const auto& testCase : cases) {
        const std::optional<BackupFailure> expected = testCase.failure;
        for (const BackupMode mode : {BackupMode::replace, BackupMode::merge}) {
            TempDatabase target;
            // Gives the target rows of its own, so that a refused restore has something it could
            // wrongly lose.
            target->ensureLocalContour();
            const std::string before = tableDump(target.db());
            EXPECT_EQ(restoreFailure(target.db(), testCase.text, mode), expected) << testCase.name;
            if (expected) {
                // Rows may already have been written when the fault is met, so this holds only if
                // the restore is undone as a whole.
                EXPECT_EQ(tableDump(target.db()), before) << testCase.name;
            } else if (mode == BackupMode::replace) {
                // Replacing brings the source's ids along, so the plain dumps match without
                // renaming the cash account. After a merge the target's own rows remain, and the
                // two would differ.
                EXPECT_EQ(tableDump(target.db()), tableDump(source.db())) << testCase.name;
            }
        }
        // Opening the whole document fails the same way.
        std::optional<BackupFailure> opened;
        // Both steps are inside the try: a fault in the text comes out of open, a refused row out
        // of apply.
        try {
            TempDatabase target;
            BackupRepository(target.db())
                .apply(BackupCodec(1000).open(testCase.text, phrase), BackupMode::replace);
        } catch (const BackupException& error) {
            opened = error.failure();
        }
        EXPECT_EQ(opened, expected) << testCase.name << " (whole document)";
    }
}

// Files as earlier versions of the program and people editing them by hand wrote them.
TEST(BackupRestoreFiles, OlderAndHandWrittenFilesStillOpen) {
    // %1 takes the accounts, %2 the transactions and %3 the categories. The three-argument arg()
    // fills them in one pass, so a percent sign in an inserted record would not be taken for a
    // place.
    const char* const minimal =
        R"({"format":"vovavev.backup","version":1,"exportedAt":"2024-05-01T10:20:30Z","encrypted":false,)"
        R"("banks":[],"accounts":[%1],"categories":[%3],"transactions":[%2],"budgets":[],"recurringRules":[],)"
        R"("recurringApplications":[],"actualBalances":[]})";
    // Both stamps mean the same moment: 1704067200000 milliseconds is 2024-01-01T00:00:00Z, and so
    // is 03:00 at +03:00. 100.0 is a whole number written as a decimal and has to be accepted.
    const QByteArray account =
        R"({"id":"a-1","name":"Карта","type":"card","openingMinor":100.0,"color":"blue","sortOrder":0,)"
        R"("createdAt":1704067200000,"updatedAt":"2024-01-01 03:00:00+03:00"})";
    const QString category = QStringLiteral(
        R"({"id":"c-1","name":"Еда","kind":"expense","color":"red","iconKey":"restaurant","sortOrder":0,)"
        R"("createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z"})");
    // 5e2 must be stored as 500, which the query at the end of the test checks.
    const QByteArray operation =
        R"({"id":"t-1","type":"expense","accountId":"a-1","categoryId":"c-1","amountMinor":5e2,"happenedOn":"2024-01-02",)"
        R"("createdAt":"2024-01-02T00:00:00Z","updatedAt":"2024-01-02T00:00:00Z","deletedAt":null})";
    const struct {
        const char* name;
        QByteArray text;
        int accounts;
        // Counts live operations: the deleted one gives 0 here, though its row is still restored.
        int transactions;
    } cases[] = {
        {"only the required lists, numbers written as decimals, stamps as milliseconds",
         QString::fromUtf8(minimal)
             .arg(QString::fromUtf8(account), QString::fromUtf8(operation), category)
             .toUtf8(),
         1, 1},
        {"with Windows line ends and null optional lists",
         QString::fromUtf8(minimal)
             .arg(QString::fromUtf8(account), QString::fromUtf8(operation), category)
             .replace(QStringLiteral(","), QStringLiteral(",\r\n"))
             .replace(QStringLiteral("\"banks\":[]"), QStringLiteral("\"banks\":null,\"tasks\":null"))
             .toUtf8(),
         1, 1},
        {"a deleted operation and settings of its own",
         QString::fromUtf8(minimal)
             .arg(QString::fromUtf8(account),
                  QString::fromUtf8(operation).replace(
                      QStringLiteral("\"deletedAt\":null"),
                      QStringLiteral("\"deletedAt\":\"2024-01-03T00:00:00Z\"")),
                  category)
             .replace(QStringLiteral("\"banks\""),
                      QStringLiteral("\"settings\":{\"theme\":\"light\"},\"banks\""))
             .toUtf8(),
         1, 0},
    };
    for (const auto& testCase : cases) {
        const BackupCodec codec(1000);
        const BackupRoot root = codec.readRoot(testCase.text);
        EXPECT_EQ(root.preview.accounts, testCase.accounts) << testCase.name;
        EXPECT_EQ(root.preview.transactions, testCase.transactions) << testCase.name;
        EXPECT_EQ(root.preview, preview(codec.open(testCase.text))) << testCase.name;
        TempDatabase target;
        EXPECT_NO_THROW(BackupRepository(target.db(), codec).restore(root, std::nullopt, BackupMode::replace))
            << testCase.name;
        SQLite::Statement amount(target->connection(),
                                 "SELECT amountMinor FROM transactions WHERE id = 't-1'");
        // Holds for the deleted operation as well, since its row is kept with its mark. ASSERT,
        // because reading a column needs a row.
        ASSERT_TRUE(amount.executeStep()) << testCase.name;
        EXPECT_EQ(amount.getColumn(0).getInt64(), 500) << testCase.name;
    }
}

TEST_F(BackupRestoreTest, ACompressedFileOpensAsThePlainOneAndADamagedOneIsForeign) {
    const QByteArray open = fromSource.exportOpen();
    const auto compressed = [](const QByteArray& text) {
        QBuffer packed;
        packed.open(QIODevice::WriteOnly);
        // The callback writes the plain text into the device it is given, and a short write makes
        // it report failure.
        EXPECT_TRUE(writeGzip(packed, [&](QIODevice& out) { return out.write(text) == text.size(); }));
        return packed.data();
    };
    const QByteArray gzip = compressed(open);
    ASSERT_TRUE(gzip.startsWith("\x1f\x8b"));
    // Guards against a valid gzip wrapper around data that was merely stored.
    EXPECT_LT(gzip.size(), open.size() / 3);
    EXPECT_EQ(inflateBackupText(gzip), open);
    const BackupCodec codec(1000);
    EXPECT_EQ(codec.open(gzip), codec.open(open));
    EXPECT_EQ(codec.readRoot(gzip).preview, codec.readRoot(open).preview);

    // Works on a copy and swaps eight bytes for eight in the middle, so the length and the gzip
    // header stay right and the damage shows up only while unpacking.
    const QByteArray damaged =
        QByteArray(gzip).replace(gzip.size() / 2, 8, "\xff\xff\xff\xff\xff\xff\xff\xff");
    // Gzip allows several members in a row, which unpack to their texts joined, so the halves cut
    // at byte 1000 must read as one document. Cutting off 30 bytes removes the eight-byte trailer
    // and some of the data before it.
    const struct {
        const char* name;
        QByteArray file;
        std::optional<BackupFailure> failure;
    } cases[] = {
        {"compressed", gzip, std::nullopt},
        {"plain", open, std::nullopt},
        {"two members one after the other", compressed(open.left(1000)) + compressed(open.mid(1000)),
         std::nullopt},
        {"cut short", gzip.left(gzip.size() - 30), BackupFailure::foreign},
        {"damaged", damaged, BackupFailure::foreign},
    };
    for (const auto& testCase : cases) {
        TempDatabase target;
        target->ensureLocalContour();
        const std::string before = tableDump(target.db());
        QBuffer file;
        // The data has to be set before opening: QBuffer ignores setData once it is open.
        file.setData(testCase.file);
        file.open(QIODevice::ReadOnly);
        std::optional<BackupFailure> failure;
        try {
            BackupRepository(target.db(), codec).restore(file, std::nullopt, BackupMode::replace);
        } catch (const BackupException& error) {
            failure = error.failure();
        }
        EXPECT_EQ(failure, testCase.failure) << testCase.name;
        // Damage in the middle may be met after rows have been read, and the target must still
        // show none of them.
        EXPECT_EQ(tableDump(target.db()), failure ? before : tableDump(source.db())) << testCase.name;
    }
}
