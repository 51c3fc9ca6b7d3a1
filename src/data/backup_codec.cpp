/*
 * Turns backup data into JSON text, plain or encrypted under a phrase, and reads both forms back
 * into a BackupDocument. On the way out, appendPayload pulls records from a source callback:
 * writeOpen passes the text to a device in pieces, while seal gathers it, encrypts it and wraps it
 * in a readable header. On the way in, readRoot checks the header and open decrypts where needed
 * before document() takes the records. Content that cannot be accepted is reported as a
 * BackupException with a kind (foreign, newer or phrase), and text too large to write as a
 * BackupTooLargeError.
 */
#include "data/backup_codec.h"

#include "core/json_nesting.h"

#include <QBuffer>
#include <array>
#include <memory>
#include <new>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <string>

namespace vovavev {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view formatTag = "vovavev.backup";
constexpr std::string_view kdfName = "PBKDF2-HMAC-SHA256";
constexpr int keyBytes = 32;
constexpr int keyBits = keyBytes * 8;
constexpr int saltBytes = 16;
// OpenSSL's GCM expects 12 bytes unless told otherwise, and neither encrypt nor decrypt sets
// another length, so this number cannot change by itself.
constexpr int nonceBytes = 12;
constexpr int tagBytes = 16;

[[noreturn]] void fail(BackupFailure failure, std::string cause = {}) {
    throw BackupException(failure, std::move(cause));
}

// The last OpenSSL error as text, for the cause of a failure.
std::string openSslError(const char* step) {
    std::string text = step;
    if (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    // Errors still queued on this thread would otherwise turn up in the message of a later,
    // unrelated failure.
    ERR_clear_error();
    return text;
}

// Bytes that hold a secret: wiped when they go.
class SecretBytes {
public:
    explicit SecretBytes(size_t size) : m_bytes(size, '\0') {}
    explicit SecretBytes(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        m_bytes.assign(utf8.constData(), size_t(utf8.size()));
        // The temporary UTF-8 copy goes too.
        OPENSSL_cleanse(const_cast<char*>(utf8.constData()), size_t(utf8.size()));
    }
    ~SecretBytes() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }
    // A copy would be one more place holding the secret. Deleting these also leaves the class
    // without a move, so it is passed by reference.
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return reinterpret_cast<unsigned char*>(m_bytes.data()); }
    size_t size() const { return m_bytes.size(); }

private:
    // Gets its size in the constructor and never grows, so no reallocation leaves an unwiped block
    // behind.
    std::string m_bytes;
};

// Fills key in place, deriving as many bytes as it holds. The same phrase, salt and count give the
// same key, which is how open recovers the one seal used. The count must be at least 1, because it
// is cast to unsigned; sealedParts checks that for files.
void deriveKey(const QString& phrase, const QByteArray& salt, int iterations, SecretBytes& key) {
    SecretBytes password(phrase);
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "PBKDF2", nullptr),
                                                          &EVP_KDF_free);
    if (!kdf)
        throw std::runtime_error(openSslError("PBKDF2 is not available"));
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(EVP_KDF_CTX_new(kdf.get()),
                                                                      &EVP_KDF_CTX_free);
    if (!context)
        throw std::bad_alloc();
    uint64_t rounds = uint64_t(iterations);
    // Files name any count from 1 up; the lower bounds of SP 800-132 would refuse small ones.
    int pkcs5 = 1;
    // The parameters below hold addresses, not values, so this array, rounds and pkcs5 must live
    // until the derivation returns. The array is writable because the construct function takes a
    // plain char pointer.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, password.data(), password.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.constData()),
                                          size_t(salt.size())),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &rounds),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_KDF_derive(context.get(), key.data(), key.size(), params) != 1)
        throw std::runtime_error(openSslError("PBKDF2"));
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newCipherContext() {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        throw std::bad_alloc();
    return context;
}

const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The ciphertext followed by its tag.
QByteArray encrypt(const std::string& plaintext, SecretBytes& key, const QByteArray& nonce) {
    CipherContext context = newCipherContext();
    // GCM output is as long as its input, so 100 bytes of text need 116 here with the tag.
    QByteArray out(qsizetype(plaintext.size()) + tagBytes, Qt::Uninitialized);
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    int length = 0;
    int finalLength = 0;
    // The order is fixed: key and nonce, associated data, text, final step, tag. A null output
    // marks the associated data, which is authenticated but not stored, so decrypt must pass the
    // same bytes. The length that call reports is overwritten by the next one. The int casts rely
    // on the bound seal has already put on the text.
    if (EVP_EncryptInit_ex2(context.get(), EVP_aes_256_gcm(), key.data(),
                            reinterpret_cast<const unsigned char*>(nonce.constData()), nullptr) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(backupAssociatedData),
                          int(backupAssociatedData.size())) != 1 ||
        EVP_EncryptUpdate(context.get(), target, &length, bytes(plaintext), int(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), target + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, tagBytes, target + length + finalLength) !=
            1)
        throw std::runtime_error(openSslError("AES-GCM encryption"));
    out.truncate(length + finalLength + tagBytes);
    return out;
}

// None when the tag does not match (a wrong phrase, or a changed file).
std::optional<std::string> decrypt(const QByteArray& sealed, SecretBytes& key, const QByteArray& nonce) {
    CipherContext context = newCipherContext();
    // Needs at least tagBytes of input, which sealedParts guarantees; exactly 16 bytes would mean
    // an empty text.
    const qsizetype cipherSize = sealed.size() - tagBytes;
    std::string out(size_t(cipherSize), '\0');
    const auto* source = reinterpret_cast<const unsigned char*>(sealed.constData());
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    int length = 0;
    int finalLength = 0;
    // Mirrors encrypt, except that the expected tag is handed over before the final step, which
    // needs it for the comparison.
    if (EVP_DecryptInit_ex2(context.get(), EVP_aes_256_gcm(), key.data(),
                            reinterpret_cast<const unsigned char*>(nonce.constData()), nullptr) != 1 ||
        EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(backupAssociatedData),
                          int(backupAssociatedData.size())) != 1 ||
        EVP_DecryptUpdate(context.get(), target, &length, source, int(cipherSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, tagBytes,
                            const_cast<unsigned char*>(source + cipherSize)) != 1)
        throw std::runtime_error(openSslError("AES-GCM decryption"));
    // The tag is compared only here, so until now the bytes in out are unverified and must not be
    // used. A mismatch is an ordinary outcome, so its error is dropped from the queue and no
    // exception is thrown.
    if (EVP_DecryptFinal_ex(context.get(), target + length, &finalLength) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    out.resize(size_t(length + finalLength));
    return out;
}

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    // Any result but 1 means the buffer was not filled with random bytes, so it must not go on to
    // serve as a salt or nonce.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw std::runtime_error(openSslError("the random source"));
    return out;
}

// ---- writing ----

void appendDump(std::string& out, const Json& value, int indent, int level) {
    // Texts from the database are UTF-8; a broken sequence is replaced rather than failing the whole copy.
    const std::string text = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    if (indent < 0) {
        out += text;
        return;
    }
    // dump lays the value out as if it were the root, so every line after the first is shifted. At
    // indent 2 and level 2 that is four spaces, which puts a record's members at six. Line breaks
    // inside strings are escaped by dump, so each one met here is layout.
    const std::string padding(size_t(level * indent), ' ');
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += padding;
    }
}

// The payload members, from "settings" to "planPaymentMarks", at the first level of the root object:
// indented by two spaces per level, or compact (indent -1). Written record by record, as the document's own
// dump would write them, without gathering the records into one JSON value; `recordDone` runs after each
// record (to hand the text on, or to stop).
void appendPayload(std::string& out, const BackupSettings& settings, const BackupRecordSource& source,
                   int indent, const std::function<void()>& recordDone) {
    const bool pretty = indent >= 0;
    const std::string newline = pretty ? "\n" : "";
    const std::string one = pretty ? std::string(size_t(indent), ' ') : "";
    const std::string two = one + one;
    const std::string colon = pretty ? ": " : ":";

    // The ordered JSON type keeps members in the order they are added, so theme comes before
    // showKopecks in the file.
    Json settingsValue = Json::object();
    settingsValue["theme"] = settings.theme.toStdString();
    settingsValue["showKopecks"] = settings.showKopecks;
    out += one + "\"settings\"" + colon;
    appendDump(out, settingsValue, indent, 1);
    for (const BackupList& list : backupLists()) {
        out += "," + newline + one + '"' + list.name + '"' + colon + "[";
        // A flag rather than a look at the end of out, because recordDone may have emptied out
        // after the previous record.
        bool first = true;
        source(list, [&](const BackupRecord& record) {
            // The comma goes before a record, not after it, since the source does not say which
            // record is the last.
            out += first ? newline : "," + newline;
            first = false;
            out += two;
            appendDump(out, record, indent, 2);
            recordDone();
        });
        // A list without records becomes "[]" and is still written. In the compact form newline
        // and one are empty, so both branches give a bare bracket.
        out += first ? "]" : newline + one + "]";
    }
}

// The returned source refers to the document without copying it, so the document must outlive it.
// The callers here use it within a single call.
BackupRecordSource documentRecords(const BackupDocument& document) {
    return [&document](const BackupList& list, const std::function<void(const BackupRecord&)>& take) {
        for (const BackupRecord& record : document.*list.records)
            take(record);
    };
}

// Indented by two spaces in both forms, even when the payload is compact. It ends with a comma, so
// the caller must add at least one more member.
std::string headerMembers(const QDateTime& exportedAt, bool encrypted) {
    return "  \"format\": \"" + std::string(formatTag) + "\",\n  \"version\": 1,\n  \"exportedAt\": \"" +
           formatBackupExportedAt(exportedAt) + "\",\n  \"encrypted\": " + (encrypted ? "true" : "false") +
           ",\n";
}

// ---- reading ----

// A backup nests three levels (root, list, record); anything far deeper is not one, and is refused before
// the parser's recursion meets it.
constexpr int nestingLimit = 64;

// Text from a file: too deep a nesting, text that is not JSON and a number beyond the range of a double
// (1e400, a 400-digit integer) are all foreign.
Json parseOutside(std::string_view text) {
    if (!jsonNestingWithin(text, nestingLimit))
        fail(BackupFailure::foreign, "nested too deep");
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        fail(BackupFailure::foreign, error.what());
    }
}

// The pointer leads into object and is valid only while that stays unchanged. A missing key gives
// nullptr, but an explicit null gives a pointer to it; isAbsent treats the two alike.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool isAbsent(const Json* value) {
    return !value || value->is_null();
}

// The bytes of a Base64 member, or none when it is not a string of Base64 of exactly that many bytes
// (at least min and at most max).
std::optional<QByteArray> base64Member(const Json& object, const char* key, qint64 min, qint64 max) {
    const Json* value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    // Four characters for every three bytes: anything longer cannot be within the bound.
    if (qint64(text.size()) > (max + 2) / 3 * 4)
        return std::nullopt;
    // The text is wrapped without a copy, as a ciphertext can be large. With the abort flag a
    // stray character makes the decoding fail instead of being skipped.
    auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromRawData(text.data(), qsizetype(text.size())),
                                       QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // The length test alone is not exact: for a 16-byte salt it allows 24 characters, which can
    // decode to 18 bytes.
    if (!decoded || decoded.decoded.size() < min || decoded.decoded.size() > max)
        return std::nullopt;
    // fromRawData shares the JSON text; the result must own its bytes.
    decoded.decoded.detach();
    return std::move(decoded.decoded);
}

// The decoded members of an encrypted backup. It owns its bytes, so open can release the JSON
// before deriving the key.
struct SealedParts {
    int iterations = 0;
    QByteArray salt;
    QByteArray nonce;
    QByteArray ciphertext; // with the tag at the end
};

// Checks everything about an encrypted root that can be checked without the phrase. Key derivation
// settings this code cannot follow are reported as newer, broken or missing data as foreign.
SealedParts sealedParts(const Json& root) {
    const Json* kdf = member(root, "kdf");
    if (!kdf || !kdf->is_object())
        fail(BackupFailure::foreign, "kdf");
    const Json* name = member(*kdf, "name");
    if (!name || !name->is_string() || name->get_ref<const std::string&>() != kdfName)
        fail(BackupFailure::newer, "kdf name");
    const Json* bits = member(*kdf, "bits");
    // backupWholeNumber gives none for anything but a whole number, and none never equals keyBits,
    // so one comparison covers both cases.
    if (!bits || backupWholeNumber(*bits) != keyBits)
        fail(BackupFailure::newer, "kdf bits");
    // The range is checked before the count is narrowed to int. Its upper end also limits how long
    // a file can keep deriveKey busy.
    const Json* iterations = member(*kdf, "iterations");
    const auto count = iterations ? backupWholeNumber(*iterations) : std::nullopt;
    if (!count || *count < 1 || *count > BackupCodec::maxIterations)
        fail(BackupFailure::newer, "kdf iterations");

    SealedParts parts;
    parts.iterations = int(*count);
    auto salt = base64Member(root, "salt", saltBytes, saltBytes);
    // Minimum and maximum are equal here, so only the exact length passes.
    auto nonce = base64Member(root, "nonce", nonceBytes, nonceBytes);
    if (!salt || !nonce)
        fail(BackupFailure::foreign, !salt ? "salt" : "nonce");
    // The lower bound keeps the subtraction of the tag in decrypt from going below zero.
    auto ciphertext = base64Member(root, "ciphertext", tagBytes, backupCiphertextLimit);
    if (!ciphertext)
        fail(BackupFailure::foreign, "ciphertext");
    parts.salt = std::move(*salt);
    parts.nonce = std::move(*nonce);
    parts.ciphertext = std::move(*ciphertext);
    return parts;
}

// A missing or null theme becomes "system", but an unknown name is refused rather than replaced.
QString settingsTheme(const Json* theme) {
    if (isAbsent(theme))
        return QStringLiteral("system");
    if (theme->is_string()) {
        const auto& text = theme->get_ref<const std::string&>();
        if (text == "system" || text == "light" || text == "dark")
            return QString::fromStdString(text);
    }
    fail(BackupFailure::foreign, "settings.theme");
}

// Builds the document from the payload object; the records are moved out of it.
BackupDocument document(Json& object, const QDateTime& exportedAt) {
    BackupDocument document;
    document.exportedAt = exportedAt;
    const Json* settings = member(object, "settings");
    // Without settings the document keeps the values BackupSettings starts with. A settings object
    // that lacks a member gets the defaults chosen below.
    if (!isAbsent(settings)) {
        if (!settings->is_object())
            fail(BackupFailure::foreign, "settings");
        document.settings.theme = settingsTheme(member(*settings, "theme"));
        const Json* kopecks = member(*settings, "showKopecks");
        if (isAbsent(kopecks))
            document.settings.showKopecks = true;
        else if (kopecks->is_boolean())
            document.settings.showKopecks = kopecks->get<bool>();
        else
            fail(BackupFailure::foreign, "settings.showKopecks");
    }
    // Only known lists are looked up, so other members are ignored. An open backup depends on
    // this, because its header members sit in the same object.
    for (const BackupList& list : backupLists()) {
        const auto it = object.find(list.name);
        // An explicit null counts as a missing list: refused when the list is required, otherwise
        // left empty.
        if (it == object.end() || it->is_null()) {
            if (list.required)
                fail(BackupFailure::foreign, list.name);
            continue;
        }
        if (!it->is_array())
            fail(BackupFailure::foreign, list.name);
        BackupRecords& records = document.*list.records;
        records.reserve(it->size());
        for (Json& record : *it) {
            // Only the shape is checked here: each entry must be an object, and its keys and
            // values are passed on as they are.
            if (!record.is_object())
                fail(BackupFailure::foreign, list.name);
            records.push_back(std::move(record));
        }
    }
    return document;
}

} // namespace

// Gives the text of writeOpen gathered in memory, so the size limit applies here too and is thrown
// to the caller.
QByteArray BackupCodec::encodeOpen(const BackupDocument& document) const {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeOpen(document.exportedAt, document.settings, documentRecords(document), buffer);
    return buffer.buffer();
}

bool BackupCodec::writeOpen(const QDateTime& exportedAt, const BackupSettings& settings,
                            const BackupRecordSource& records, QIODevice& out) const {
    // Handed on in pieces of about this size, so that memory stays bounded whatever the number of rows.
    constexpr size_t piece = 1 << 20;
    // Thrown to get out of the record source from inside its callback, and turned into false
    // below. Errors of the source itself and the size limit pass through as exceptions.
    struct Refused {};
    std::string text = "{\n" + headerMembers(exportedAt, false);
    qint64 total = 0;
    // The total is raised before the write, so the piece that would cross the limit never reaches
    // the device. Earlier pieces are already there, so after false or an exception the output is
    // incomplete.
    const auto handOn = [&] {
        // Nothing is written that the program would refuse to read back.
        total += qint64(text.size());
        if (total > backupFileLimit)
            throw BackupTooLargeError();
        if (out.write(text.data(), qint64(text.size())) != qint64(text.size()))
            throw Refused();
        text.clear();
    };
    try {
        // Checked between records only, so the text can reach one piece plus the length of a
        // record.
        appendPayload(text, settings, records, 2, [&] {
            if (text.size() >= piece)
                handOn();
        });
        // The rest goes out whatever its size; a small backup is written entirely by this one
        // call.
        text += "\n}";
        handOn();
    } catch (const Refused&) {
        return false;
    }
    return true;
}

QByteArray BackupCodec::seal(const BackupDocument& document, const QString& phrase) const {
    return seal(document.exportedAt, document.settings, documentRecords(document), phrase);
}

// The whole payload stays in memory because encrypt takes it in one call. Only settings and lists
// are encrypted; the header stays readable, so readRoot can check a file before a phrase is known.
QByteArray BackupCodec::seal(const QDateTime& exportedAt, const BackupSettings& settings,
                             const BackupRecordSource& records, const QString& phrase) const {
    if (phrase.isEmpty())
        fail(BackupFailure::phrase);
    std::string plaintext = "{";
    try {
        // Refused as soon as the text passes the bound, before the rest of the data is read or written.
        const auto withinBound = [&] {
            // The tag is counted because the same limit is applied on reading to the ciphertext
            // with its tag.
            if (qint64(plaintext.size()) + tagBytes > backupCiphertextLimit)
                throw BackupTooLargeError();
        };
        appendPayload(plaintext, settings, records, -1, withinBound);
        plaintext += "}";
        withinBound();
    } catch (...) {
        // The text is wiped on this way out as well, whether the bound was passed or the source
        // failed.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        throw;
    }

    // Both are new for each call. The salt gives the same phrase a different key every time, and
    // GCM must never use one key twice with the same nonce.
    const QByteArray salt = randomBytes(saltBytes);
    const QByteArray nonce = randomBytes(nonceBytes);
    QByteArray ciphertext;
    {
        // The block ends the life of the key right after encryption, before the output is put
        // together.
        SecretBytes key(keyBytes);
        deriveKey(phrase, salt, m_iterations, key);
        ciphertext = encrypt(plaintext, key, nonce);
    }
    OPENSSL_cleanse(plaintext.data(), plaintext.size());

    std::string out = "{\n" + headerMembers(exportedAt, true);
    // The count used is stored with the file, so open derives the right key even when m_iterations
    // differs there.
    out += "  \"kdf\": {\n    \"name\": \"" + std::string(kdfName) +
           "\",\n    \"iterations\": " + std::to_string(m_iterations) +
           ",\n    \"bits\": " + std::to_string(keyBits) + "\n  },\n";
    out += "  \"salt\": \"" + salt.toBase64().toStdString() + "\",\n";
    out += "  \"nonce\": \"" + nonce.toBase64().toStdString() + "\",\n";
    out += "  \"ciphertext\": \"";
    out += std::string_view(ciphertext.toBase64());
    out += "\"\n}";
    return QByteArray(out.data(), qsizetype(out.size()));
}

qint64 BackupCodec::sealedRecordFloor(const BackupList& list) {
    // {"key":v,"key":v} with one-character values, and the comma before the next record.
    qint64 size = 2;
    // Five characters go with each name: two quotes, a colon, the value and a comma. For keys id
    // and name that makes 2 + 7 + 9 = 18: the 17 characters of {"id":1,"name":2} and the comma
    // after it.
    for (const BackupKey& key : list.keys)
        size += qint64(std::string_view(key.name).size()) + 5;
    return size;
}

// Needs no phrase. The size is tested before parsing, and the format before the version, so a file
// of another program is called foreign whatever version it carries.
BackupRoot BackupCodec::readRoot(const QByteArray& text) const {
    if (text.size() > backupFileLimit)
        fail(BackupFailure::foreign, "larger than any backup");
    std::string_view view(text.constData(), size_t(text.size()));
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (view.starts_with(byteOrderMark))
        view.remove_prefix(byteOrderMark.size());
    // The JSON reader would skip a second mark of its own accord; only one belongs to the file.
    if (view.starts_with(byteOrderMark))
        fail(BackupFailure::foreign, "byte order mark");

    BackupRoot root;
    root.object = parseOutside(view);
    const Json& object = root.object;
    if (!object.is_object())
        fail(BackupFailure::foreign, "not an object");
    const Json* format = member(object, "format");
    if (!format || !format->is_string() || format->get_ref<const std::string&>() != formatTag)
        fail(BackupFailure::foreign, "format");
    const Json* version = member(object, "version");
    if (!version || !version->is_number())
        fail(BackupFailure::foreign, "version");
    // Read as a double, so 1 and 1.0 are both accepted, 1.5 or 2 is newer, and 0 or 0.5 is
    // foreign.
    const double number = version->get<double>();
    if (number > 1)
        fail(BackupFailure::newer, "version");
    if (number != 1)
        fail(BackupFailure::foreign, "version");
    const Json* encrypted = member(object, "encrypted");
    if (!encrypted || !encrypted->is_boolean())
        fail(BackupFailure::foreign, "encrypted");
    root.encrypted = encrypted->get<bool>();
    const Json* exportedAt = member(object, "exportedAt");
    const auto instant = exportedAt && exportedAt->is_string()
                             ? parseBackupInstantText(exportedAt->get_ref<const std::string&>())
                             : std::nullopt;
    if (!instant)
        fail(BackupFailure::foreign, "exportedAt");
    root.exportedAt = backupInstantToDateTime(*instant);
    return root;
}

// Run only for its exceptions; the decoded parts are thrown away. A caller can learn that an
// encrypted backup is unusable without having a phrase.
void BackupCodec::checkSealed(const BackupRoot& root) const {
    if (root.encrypted)
        sealedParts(root.object);
}

BackupDocument BackupCodec::open(const QByteArray& text, const std::optional<QString>& phrase) const {
    return open(readRoot(text), phrase);
}

// Takes the root by value because the records are moved out of it or its JSON is released. For an
// open backup a given phrase is ignored.
BackupDocument BackupCodec::open(BackupRoot root, const std::optional<QString>& phrase) const {
    if (!root.encrypted)
        return document(root.object, root.exportedAt);

    if (!phrase || phrase->isEmpty())
        fail(BackupFailure::phrase);
    const SealedParts parts = sealedParts(root.object);
    root.object = Json(); // the sealed text is no longer needed
    std::optional<std::string> plaintext;
    try {
        SecretBytes key(keyBytes);
        deriveKey(*phrase, parts.salt, parts.iterations, key);
        plaintext = decrypt(parts.ciphertext, key, parts.nonce);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        fail(BackupFailure::phrase, error.what());
    }
    // The tag did not match. This is the same failure kind as an error during derivation or
    // decryption, but without a cause text.
    if (!plaintext)
        fail(BackupFailure::phrase);

    // The decrypted text goes through the same nesting and JSON checks as a file does; a matching
    // tag says nothing about its structure.
    Json payload = parseOutside(*plaintext);
    if (!payload.is_object())
        fail(BackupFailure::foreign, "payload");
    // The export time comes from the header, as the encrypted payload does not carry one.
    return document(payload, root.exportedAt);
}

} // namespace vovavev
