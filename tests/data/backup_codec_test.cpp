/*
 * Tests the codec that turns a backup document into JSON text and back, either open or sealed with
 * a phrase. The open form is compared with text built independently by the JSON library, and most
 * refusals are tested by editing one part of a good file and checking which kind of failure comes
 * out. Sealed files use a key derived from the phrase and carry the parameters for it in a
 * readable header, so part of the checking needs no phrase. The last test has a Python script
 * decrypt a sealed file and compares the result with the open form.
 */
#include "data/backup_codec.h"
#include "support/test_paths.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vovavev;
using Json = nlohmann::ordered_json;

namespace {

// Fast key derivation for tests that do not look at the count.
const BackupCodec quick(1000);

BackupDocument sampleDocument() {
    BackupDocument document;
    document.exportedAt = QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC);
    document.settings = {QStringLiteral("dark"), false};
    // The two times have three and six decimals. Records travel as they are, so neither may be
    // rounded or padded.
    document.banks = {Json{{"id", "bank-1"},
                           {"name", "Сбер «Восток»"},
                           {"createdAt", "2024-01-02T03:04:05.006Z"},
                           {"updatedAt", "2024-01-02T03:04:05.006123Z"},
                           {"deletedAt", nullptr}}};
    document.accounts = {Json{{"id", "acc-1"}, {"name", "Карта"}, {"archived", nullptr}}};
    // Values that are easy to damage: a line break, quotes, a backslash and a tab in a text, the
    // largest signed 64-bit integer, which a double cannot hold exactly, and a minute of 0, which
    // must not be taken for a missing one.
    document.transactions = {
        Json{{"id", "op-1"}, {"type", "transfer"}, {"description", "строка\nи \"кавычки\" \\ / \t"}},
        Json{{"id", "op-2"},
             {"type", "expense"},
             {"amountMinor", 9223372036854775807LL},
             {"happenedMinute", 0}}};
    // Later tests look for the text "weekdays": "1,4" in the encoded file to put other values in
    // its place, so a change here has to be made there too.
    document.tasks = {Json{{"id", "task-1"}, {"weekdays", "1,4"}, {"nested", Json{{"a", Json::array()}}}}};
    return document;
}

// The open form as the whole document written by the JSON library in one go.
std::string expectedOpenText(const BackupDocument& document) {
    // ordered_json keeps keys in the order they are added, so the order of the assignments below
    // is the order expected in the file.
    Json root = Json::object();
    root["format"] = "vovavev.backup";
    root["version"] = 1;
    root["exportedAt"] = formatBackupExportedAt(document.exportedAt);
    root["encrypted"] = false;
    root["settings"] = Json{{"theme", document.settings.theme.toStdString()},
                            {"showKopecks", document.settings.showKopecks}};
    // Each entry pairs a list's name in the file with a pointer to the document member that holds
    // it. A list without records is still written, as an empty array.
    for (const BackupList& list : backupLists()) {
        Json records = Json::array();
        for (const BackupRecord& record : document.*list.records)
            records.push_back(record);
        root[list.name] = records;
    }
    return root.dump(2);
}

// Parses the text, lets the caller change it and writes it with the same two-space indent, so that
// the result differs from the input just by the edit.
QByteArray edited(const QByteArray& text, const std::function<void(Json&)>& edit) {
    Json root = Json::parse(text.toStdString());
    edit(root);
    return QByteArray::fromStdString(root.dump(2));
}

// Returns the kind of failure the work ended with. An exception of another type is not caught and
// fails the test by itself. If nothing is thrown, the failure is recorded here and the returned
// value merely fills the place.
BackupFailure failureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const BackupException& error) {
        return error.failure();
    }
    ADD_FAILURE() << "no BackupException";
    return BackupFailure::rejected;
}

// No phrase at all and an empty phrase are different inputs: nullopt stands for the first,
// QString() for the second.
BackupFailure openFailure(const QByteArray& text, const std::optional<QString>& phrase = std::nullopt) {
    return failureOf([&] { quick.open(text, phrase); });
}

} // namespace

TEST(BackupCodec, TheOpenFormIsTheDocumentIndentedByTwoSpacesInItsOrderAndReadsBackTheSame) {
    const BackupDocument document = sampleDocument();
    const QByteArray text = quick.encodeOpen(document);
    EXPECT_EQ(text.toStdString(), expectedOpenText(document));
    EXPECT_TRUE(text.startsWith("{\n  \"format\": \"vovavev.backup\",\n  \"version\": 1,\n  \"exportedAt\": "
                                "\"2024-05-01T10:20:30Z\",\n  \"encrypted\": false,\n  \"settings\": {\n"));
    // Cyrillic stays as it is.
    EXPECT_TRUE(text.contains("Сбер «Восток»"));
    EXPECT_EQ(quick.open(text), document);

    // An empty document too.
    BackupDocument empty;
    // An empty document still needs a time, because a file without a readable exportedAt is
    // foreign.
    empty.exportedAt = document.exportedAt;
    EXPECT_EQ(quick.encodeOpen(empty).toStdString(), expectedOpenText(empty));
    EXPECT_EQ(quick.open(quick.encodeOpen(empty)), empty);
}

TEST(BackupCodec, ASealedFileKeepsItsHeaderReadableAndOpensOnlyWithItsPhrase) {
    const BackupDocument document = sampleDocument();
    const QByteArray sealed = quick.seal(document, QStringLiteral("верная фраза"));
    const Json root = Json::parse(sealed.toStdString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : root.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "exportedAt", "encrypted", "kdf", "salt",
                                              "nonce", "ciphertext"}));
    EXPECT_EQ(root["exportedAt"], "2024-05-01T10:20:30Z");
    EXPECT_EQ(root["encrypted"], true);
    // The file records the count of the codec that sealed it, here the 1000 of quick, so that
    // another codec can derive the same key.
    EXPECT_EQ(root["kdf"], (Json{{"name", "PBKDF2-HMAC-SHA256"}, {"iterations", 1000}, {"bits", 256}}));
    EXPECT_EQ(sealed.toStdString(), root.dump(2));
    EXPECT_FALSE(sealed.contains("Сбер"));

    EXPECT_EQ(quick.open(sealed, QStringLiteral("верная фраза")), document);
    EXPECT_EQ(openFailure(sealed, QStringLiteral("неверная фраза")), BackupFailure::phrase);
    EXPECT_EQ(openFailure(sealed, QString()), BackupFailure::phrase);
    // A wrong phrase, an empty one and none at all give the same failure.
    EXPECT_EQ(openFailure(sealed), BackupFailure::phrase);
    // The root alone is readable without the phrase.
    EXPECT_TRUE(quick.readRoot(sealed).encrypted);

    // Salt and nonce are fresh for every file.
    const Json again = Json::parse(quick.seal(document, QStringLiteral("верная фраза")).toStdString());
    // AES-GCM must not use a nonce twice with one key. The phrase and document are the same as
    // before, so just fresh random values can make these fields differ.
    EXPECT_NE(again["salt"], root["salt"]);
    EXPECT_NE(again["nonce"], root["nonce"]);

    // An empty phrase is refused when sealing too, so no file is made that could not be opened
    // again.
    EXPECT_EQ(failureOf([&] { quick.seal(document, QString()); }), BackupFailure::phrase);
    EXPECT_EQ(BackupCodec().iterations(), 100000);
}

TEST(BackupCodec, ByteOrderMarkAndVersionNumbers) {
    const QByteArray text = quick.encodeOpen(sampleDocument());
    // One byte order mark is skipped; the next test shows that a second one makes the file
    // foreign.
    EXPECT_EQ(quick.open("\xEF\xBB\xBF" + text), sampleDocument());

    const auto withVersion = [&](const Json& version) {
        return edited(text, [&](Json& root) { root["version"] = version; });
    };
    // The version is compared as a number, so 1.0 passes as 1. Anything above 1 is newer, even
    // 1.5, while zero, negative numbers, text and null are foreign.
    EXPECT_EQ(quick.open(withVersion(Json(1.0))), sampleDocument());
    EXPECT_EQ(openFailure(withVersion(Json(2))), BackupFailure::newer);
    EXPECT_EQ(openFailure(withVersion(Json(1.5))), BackupFailure::newer);
    EXPECT_EQ(openFailure(withVersion(Json(0))), BackupFailure::foreign);
    EXPECT_EQ(openFailure(withVersion(Json(-3))), BackupFailure::foreign);
    EXPECT_EQ(openFailure(withVersion(Json("1"))), BackupFailure::foreign);
    EXPECT_EQ(openFailure(withVersion(Json())), BackupFailure::foreign);
}

TEST(BackupCodec, TextsThatAreNotABackupAreForeign) {
    const QByteArray text = quick.encodeOpen(sampleDocument());
    // Each entry breaks one thing. In the broken UTF-8 case, 0xD0 starts a two-byte character, but
    // 0x28 is a plain bracket and cannot continue it.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", ""},
        {"not JSON", "hello"},
        {"two BOMs", "\xEF\xBB\xBF\xEF\xBB\xBF" + text},
        {"cut short", text.left(text.size() / 2)},
        {"trailing text", text + "x"},
        {"an array", "[1, 2]"},
        {"a string", "\"vovavev.backup\""},
        {"broken UTF-8", edited(text, [](Json&) {}).replace("Восток", "\xD0\x28\xD0\x28")},
        {"no format", edited(text, [](Json& r) { r.erase("format"); })},
        {"another format", edited(text, [](Json& r) { r["format"] = "other.backup"; })},
        {"no version", edited(text, [](Json& r) { r.erase("version"); })},
        {"encrypted missing", edited(text, [](Json& r) { r.erase("encrypted"); })},
        {"encrypted as text", edited(text, [](Json& r) { r["encrypted"] = "false"; })},
        {"exportedAt missing", edited(text, [](Json& r) { r.erase("exportedAt"); })},
        {"exportedAt unreadable", edited(text, [](Json& r) { r["exportedAt"] = "вчера"; })},
        {"exportedAt as milliseconds", edited(text, [](Json& r) { r["exportedAt"] = 1714558830000LL; })},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(openFailure(bytes), BackupFailure::foreign) << name;
}

// Deep nesting once overflowed the stack while a file was read, and numbers beyond a double escaped as
// errors of another kind: each is a file that is not a backup.
TEST(BackupCodec, DeepNestingAndNumbersBeyondRangeAreForeign) {
    const QByteArray text = quick.encodeOpen(sampleDocument());
    // Puts the value where the task's weekdays were and adds a member after it, so the reader also
    // has to carry on correctly once the value ends.
    const auto withTask = [&](const QByteArray& value) {
        QByteArray changed = text;
        return changed.replace("\"weekdays\": \"1,4\"", "\"weekdays\": " + value + ", \"more\": 1");
    };
    const auto nested = [](int depth, const char* open, const char* close) {
        return QByteArray(open).repeated(depth) + "1" + QByteArray(close).repeated(depth);
    };
    // The root object, the tasks array and the task itself are three levels already, so 62 arrays
    // make 65. The numbers lie beyond a double, whose largest value is about 1.8e308.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"100 000 objects deep, members after", withTask(nested(100000, "{\"a\": ", ", \"b\": 2}"))},
        {"100 000 arrays deep", withTask(nested(100000, "[", "]"))},
        {"65 levels", withTask(nested(62, "[", "]"))},
        {"1e400", withTask("1e400")},
        {"-1e400", withTask("-1e400")},
        {"a 400-digit integer", withTask(QByteArray(400, '9'))},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(openFailure(bytes), BackupFailure::foreign) << name;
    // 61 arrays inside the three outer levels make 64, which is still accepted, and the member
    // after them is read as usual.
    EXPECT_EQ(quick.open(withTask(nested(61, "[", "]"))).tasks.front()["more"], 1);

    // The decrypted payload is bounded the same way.
    BackupDocument deep = sampleDocument();
    Json value = 1;
    // Wraps the value in one more array each time, ending 200 levels deep. Sealing takes such a
    // document; it is opening that refuses it.
    for (int i = 0; i < 200; ++i)
        value = Json::array({value});
    deep.tasks.front()["weekdays"] = value;
    EXPECT_EQ(openFailure(quick.seal(deep, QStringLiteral("фраза")), QStringLiteral("фраза")),
              BackupFailure::foreign);
}

TEST(BackupCodec, TheDocumentsListsAndSettingsFollowTheirRules) {
    const QByteArray text = quick.encodeOpen(sampleDocument());

    // The five lists that came later may be missing or null.
    const BackupDocument without = quick.open(edited(text, [](Json& r) {
        for (const char* key : {"banks", "tasks", "taskMarks", "planPayments"})
            r.erase(key);
        r["planPaymentMarks"] = nullptr;
    }));
    // Both the erased lists and the one set to null must come back empty, while the lists left in
    // place keep their records.
    EXPECT_TRUE(without.banks.empty());
    EXPECT_TRUE(without.tasks.empty());
    EXPECT_EQ(without.accounts, sampleDocument().accounts);

    // Settings: absent or null parts are the defaults.
    EXPECT_EQ(quick.open(edited(text, [](Json& r) { r.erase("settings"); })).settings,
              (BackupSettings{"system", true}));
    // The sample has the theme dark and kopecks off, the opposite of the defaults, so a default
    // cannot be mistaken for a value left from the file.
    EXPECT_EQ(quick.open(edited(text, [](Json& r) { r["settings"] = nullptr; })).settings,
              (BackupSettings{"system", true}));
    EXPECT_EQ(quick
                  .open(edited(text,
                               [](Json& r) {
                                   r["settings"] = {{"theme", nullptr}, {"showKopecks", nullptr}};
                               }))
                  .settings,
              (BackupSettings{"system", true}));
    EXPECT_EQ(quick.open(edited(text,
                                [](Json& r) {
                                    // Replaces the whole settings object, so showKopecks is
                                    // missing here and falls back to true although the sample had
                                    // false.
                                    r["settings"] = {{"theme", "light"}};
                                }))
                  .settings,
              (BackupSettings{"light", true}));

    // Required lists may be neither missing nor null. An optional list may be, but a value of
    // another type is refused, and an unknown theme is refused instead of being replaced by the
    // default.
    const std::vector<std::pair<const char*, std::function<void(Json&)>>> foreign = {
        {"accounts missing", [](Json& r) { r.erase("accounts"); }},
        {"transactions null", [](Json& r) { r["transactions"] = nullptr; }},
        {"actualBalances missing", [](Json& r) { r.erase("actualBalances"); }},
        {"a list that is an object", [](Json& r) { r["budgets"] = Json::object(); }},
        {"a record that is not an object", [](Json& r) { r["tasks"].push_back(5); }},
        {"an optional list that is text", [](Json& r) { r["banks"] = "none"; }},
        {"settings as a list", [](Json& r) { r["settings"] = Json::array(); }},
        {"an unknown theme", [](Json& r) { r["settings"]["theme"] = "blue"; }},
        {"kopecks as a number", [](Json& r) { r["settings"]["showKopecks"] = 1; }},
    };
    for (const auto& [name, edit] : foreign)
        EXPECT_EQ(openFailure(edited(text, edit)), BackupFailure::foreign) << name;
}

TEST(BackupCodec, ASealedFileNamesKnownParametersAndSizes) {
    const QByteArray sealed = quick.seal(sampleDocument(), QStringLiteral("фраза"));
    const auto open = [](const QByteArray& text) { return quick.open(text, QStringLiteral("фраза")); };

    // The file's own count is used for opening, up to the highest count this version accepts.
    const QByteArray slow =
        BackupCodec(BackupCodec::maxIterations).seal(sampleDocument(), QStringLiteral("фраза"));
    EXPECT_EQ(open(slow), sampleDocument());

    // Key derivation parameters that are present but not supported mean a newer file. A missing
    // part, or one of the wrong type or size, means a foreign one. Changed ciphertext looks the
    // same as a wrong phrase, because in both cases the tag does not match.
    const std::vector<std::tuple<const char*, std::function<void(Json&)>, BackupFailure>> cases = {
        {"one iteration more", [](Json& r) { r["kdf"]["iterations"] = 300001; }, BackupFailure::newer},
        {"no iterations", [](Json& r) { r["kdf"]["iterations"] = 0; }, BackupFailure::newer},
        {"fractional iterations", [](Json& r) { r["kdf"]["iterations"] = 999.5; }, BackupFailure::newer},
        {"iterations as text", [](Json& r) { r["kdf"]["iterations"] = "1000"; }, BackupFailure::newer},
        {"128 bits", [](Json& r) { r["kdf"]["bits"] = 128; }, BackupFailure::newer},
        {"another derivation", [](Json& r) { r["kdf"]["name"] = "Argon2id"; }, BackupFailure::newer},
        {"kdf missing", [](Json& r) { r.erase("kdf"); }, BackupFailure::foreign},
        {"kdf as text", [](Json& r) { r["kdf"] = "PBKDF2-HMAC-SHA256"; }, BackupFailure::foreign},
        {"nonce of 16 bytes", [](Json& r) { r["nonce"] = QByteArray(16, 'n').toBase64().toStdString(); },
         BackupFailure::foreign},
        {"salt of 15 bytes", [](Json& r) { r["salt"] = QByteArray(15, 's').toBase64().toStdString(); },
         BackupFailure::foreign},
        {"salt missing", [](Json& r) { r.erase("salt"); }, BackupFailure::foreign},
        {"nonce not Base64", [](Json& r) { r["nonce"] = "not*base64*text!"; }, BackupFailure::foreign},
        {"ciphertext shorter than a tag",
         [](Json& r) { r["ciphertext"] = QByteArray(15, 'c').toBase64().toStdString(); },
         BackupFailure::foreign},
        {"ciphertext as a number", [](Json& r) { r["ciphertext"] = 12; }, BackupFailure::foreign},
        {"one byte of ciphertext changed",
         [](Json& r) {
             // The bit is flipped in the decoded bytes and the result encoded again. The text
             // remains valid Base64 of the same length, so the change shows up only when the tag
             // is checked.
             QByteArray bytes =
                 QByteArray::fromBase64(QByteArray::fromStdString(r["ciphertext"].get<std::string>()));
             bytes[3] = char(bytes[3] ^ 0x01);
             r["ciphertext"] = bytes.toBase64().toStdString();
         },
         BackupFailure::phrase},
        {"a changed header time is still readable", [](Json& r) { r["exportedAt"] = "2020-01-01T00:00:00Z"; },
         BackupFailure::rejected},
    };
    for (const auto& [name, edit, failure] : cases) {
        const QByteArray text = edited(sealed, edit);
        // In this table, rejected marks the entry that is expected to open: changing the time in
        // the header does not stop decryption.
        if (failure == BackupFailure::rejected) {
            EXPECT_NO_THROW(open(text)) << name;
            continue;
        }
        EXPECT_EQ(failureOf([&] { open(text); }), failure) << name;
        // What the phrase is not needed for is known before it is asked.
        if (failure != BackupFailure::phrase) {
            // checkSealed() gets the root alone and must report the same failure as open() did
            // with the phrase. A caller can then refuse the file before asking for anything.
            EXPECT_EQ(failureOf([&] { quick.checkSealed(quick.readRoot(text)); }), failure) << name;
        }
    }
    EXPECT_NO_THROW(quick.checkSealed(quick.readRoot(sealed)));
}

TEST(BackupCodec, AnotherImplementationOfAesGcmOpensASealedFile) {
    QProcess probe;
    probe.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import cryptography")});
    // The order matters: the exit status and code mean something once the process has finished.
    // waitForFinished() also returns false when python3 could not be started, which leads to the
    // same skip.
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "python3 with the cryptography module is not installed";

    const BackupDocument document = sampleDocument();
    const QString phrase = QStringLiteral("пароль для проверки");
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("sealed.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(quick.seal(document, phrase));
    // Closing flushes the sealed text to disk before the script opens the file by its name.
    file.close();

    QProcess python;
    // The script gets the file name and the associated data as arguments. That data must match
    // what was used for sealing, or the tag will not agree. The phrase goes through standard input
    // instead.
    python.start(QStringLiteral("python3"),
                 {test::sourceDir() + QStringLiteral("/tests/data/open_sealed_backup.py"), file.fileName(),
                  QString::fromUtf8(backupAssociatedData.data(), qsizetype(backupAssociatedData.size()))});
    python.write(phrase.toUtf8());
    // Ends the script's input, so that a read up to the end of the phrase can finish.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(60000));
    // On a nonzero exit code the script's error output is added to the message, since the cause is
    // not visible from here.
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    // The plaintext is the payload of the open form, compact.
    const Json payload = Json::parse(python.readAllStandardOutput().toStdString());
    // Without the four header keys, what remains of the open form is the settings and the lists,
    // which is what gets encrypted.
    Json expected = Json::parse(expectedOpenText(document));
    for (const char* header : {"format", "version", "exportedAt", "encrypted"})
        expected.erase(header);
    EXPECT_EQ(payload, expected);
    // Comparing the dumps makes sure the keys come in the same order as well.
    EXPECT_EQ(payload.dump(), expected.dump());
}
