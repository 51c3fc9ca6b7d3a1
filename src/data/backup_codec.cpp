#include "data/backup_codec.h"

#include <QBuffer>
#include <array>
#include <istream>
#include <memory>
#include <new>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <string>
#include <unordered_set>
#include <zlib.h>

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

// A backup nests three levels (root, list, record); anything far deeper is not one.
constexpr int nestingLimit = 64;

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

// The settings object of a payload by its rules; none when it breaks one.
std::optional<BackupSettings> readSettings(const Json& object, std::string& fault) {
    BackupSettings settings;
    try {
        settings.theme = settingsTheme(member(object, "theme"));
    } catch (const BackupException& error) {
        fault = error.cause();
        return std::nullopt;
    }
    const Json* kopecks = member(object, "showKopecks");
    if (isAbsent(kopecks))
        settings.showKopecks = true;
    else if (kopecks->is_boolean())
        settings.showKopecks = kopecks->get<bool>();
    else {
        fault = "settings.showKopecks";
        return std::nullopt;
    }
    return settings;
}

} // namespace

BackupInput::BackupInput(QIODevice& device) : m_device(device), m_in(1 << 16), m_out(1 << 20) {
    m_gzip = device.peek(2) == QByteArray("\x1f\x8b", 2);
    if (m_gzip) {
        m_zlib = std::make_unique<z_stream>();
        // 16 + the largest window: a gzip wrapper and nothing else.
        if (inflateInit2(m_zlib.get(), 16 + MAX_WBITS) != Z_OK)
            throw std::bad_alloc();
    }
    setg(m_out.data(), m_out.data(), m_out.data());
}

BackupInput::~BackupInput() {
    if (m_zlib)
        inflateEnd(m_zlib.get());
}

void BackupInput::check() const {
    if (m_fault)
        throw BackupException(BackupFailure::foreign, *m_fault);
}

qint64 BackupInput::readRaw(char* into, qint64 room) {
    const qint64 got = m_device.read(into, room);
    if (got < 0)
        m_fault = "the file could not be read";
    return std::max<qint64>(got, 0);
}

qint64 BackupInput::fill() {
    if (!m_gzip)
        return readRaw(m_out.data(), qint64(m_out.size()));
    z_stream& z = *m_zlib;
    z.next_out = reinterpret_cast<Bytef*>(m_out.data());
    z.avail_out = uInt(m_out.size());
    while (z.avail_out > 0) {
        if (z.avail_in == 0) {
            const qint64 got = readRaw(m_in.data(), qint64(m_in.size()));
            if (got == 0) {
                if (!m_streamEnded)
                    m_fault = "the compressed file is cut short";
                break;
            }
            z.next_in = reinterpret_cast<Bytef*>(m_in.data());
            z.avail_in = uInt(got);
        }
        if (m_streamEnded) {
            // Another member follows: gzip allows several one after another.
            inflateReset(z_streamp(&z));
            m_streamEnded = false;
        }
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            m_streamEnded = true;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            m_fault = "the compressed file is damaged";
            break;
        }
    }
    return qint64(m_out.size()) - qint64(z.avail_out);
}

BackupInput::int_type BackupInput::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (m_fault)
        return traits_type::eof();
    const qint64 got = fill();
    if (got == 0 || m_fault)
        return traits_type::eof();
    m_total += got;
    // The same bound as for a file read whole, counted on the text as it comes out.
    if (m_total > backupFileLimit) {
        m_fault = "larger than any backup";
        return traits_type::eof();
    }
    char* begin = m_out.data();
    char* end = begin + got;
    if (m_first) {
        m_first = false;
        constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
        std::string_view head(begin, size_t(got));
        if (head.starts_with(byteOrderMark)) {
            begin += byteOrderMark.size();
            head.remove_prefix(byteOrderMark.size());
            // The JSON reader would skip a second mark of its own accord; only one belongs to the file.
            if (head.starts_with(byteOrderMark)) {
                m_fault = "byte order mark";
                return traits_type::eof();
            }
        }
    }
    setg(begin, begin, end);
    return begin < end ? traits_type::to_int_type(*begin) : underflow();
}

namespace {

// Reads a backup text in one pass as a stream of events, without a tree of the whole text: the root's own
// members are kept (they are few and small), the payload goes to the sink record by record. Either the
// root object of a file (`payloadOnly` false) or the plaintext of a sealed one (only payload members).
//
// Faults are reported in the order a reader of the whole text would find them: the text itself (JSON,
// nesting, numbers), then the root's members, then the shape of the payload (settings, lists, records
// as objects), then the first refusal of the sink. Once anything is at fault the sink is told nothing
// more, but the rest is still read so that an earlier kind of fault further on wins.
class StreamReader {
public:
    // `knownOpen`: the root was read before and is an open file's, so the payload goes to the sink
    // wherever it stands.
    StreamReader(bool payloadOnly, bool knownOpen, BackupPayloadSink* sink)
        : m_payloadOnly(payloadOnly), m_knownOpen(knownOpen), m_sink(sink),
          m_wholeRecords(sink && sink->wantsWholeRecords()), m_open(payloadOnly || knownOpen) {}

    // The outcome once the text is read; throws the first fault by the order above.
    void run(std::string_view text) { finish(Json::sax_parse(text.begin(), text.end(), this)); }
    void run(BackupInput& input) {
        std::istream stream(&input);
        const bool parsed = Json::sax_parse(stream, this);
        input.check();
        finish(parsed);
    }

    void finish(bool parsed) {
        if (!parsed || m_textFault)
            fail(BackupFailure::foreign, m_textFaultCause.empty() ? "not JSON" : m_textFaultCause);
        if (!m_rootObject)
            fail(BackupFailure::foreign, m_payloadOnly ? "payload" : "not an object");
    }

    // ---- after run() ----

    // The root's members of the format, checked in the order the format names them.
    void checkHeader(BackupRoot& root) const {
        if (!m_format || *m_format != formatTag)
            fail(BackupFailure::foreign, "format");
        if (!m_version)
            fail(BackupFailure::foreign, "version");
        if (*m_version > 1)
            fail(BackupFailure::newer, "version");
        if (*m_version != 1)
            fail(BackupFailure::foreign, "version");
        if (!m_encrypted)
            fail(BackupFailure::foreign, "encrypted");
        if (m_encryptedTwice)
            fail(BackupFailure::foreign, "encrypted");
        const auto instant = m_exportedAt ? parseBackupInstantText(*m_exportedAt) : std::nullopt;
        if (!instant)
            fail(BackupFailure::foreign, "exportedAt");
        root.encrypted = *m_encrypted;
        root.exportedAt = backupInstantToDateTime(*instant);
        root.sealedMembers = m_sealedMembers;
    }

    // The payload's shape; then the sink's own refusal, if it made one.
    void checkPayload() {
        if (!m_payloadFault.empty())
            fail(BackupFailure::foreign, m_payloadFault);
        for (const BackupList& list : backupLists())
            if (list.required && !m_seenLists.contains(&list))
                fail(BackupFailure::foreign, list.name);
        if (m_sinkFault)
            std::rethrow_exception(m_sinkFault);
    }

    // Whether payload members came before the root said the file is open, so that the sink was not told
    // them and the text must be read again.
    bool replayNeeded() const { return m_payloadSkipped; }
    // Settings absent from the payload are the defaults; told once the text is read.
    void finishSettings() {
        if (!m_settingsSeen)
            tell([&] { m_sink->settings(BackupSettings()); });
    }
    const BackupPreview& preview() const { return m_preview; }

    // ---- the events of the JSON reader ----

    bool null() { return scalar(Json()); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return scalar(Json(value)); }
    bool string(std::string& value) { return scalar(Json(std::move(value))); }
    bool binary(Json::binary_t&) { return scalar(Json()); }
    bool key(std::string& value) {
        m_key = std::move(value);
        return true;
    }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        m_textFaultCause = error.what();
        return false;
    }

private:
    enum class Frame {
        skip,     // read and forgotten
        root,     // the root object
        kdf,      // the root's "kdf": only its scalar members are kept
        settings, // the payload's settings: only its scalar members are kept
        list,     // one of the twelve lists
        record,   // one record of a list
        build,    // a value kept whole inside a record (m_built names it)
    };

    bool tooDeep() {
        m_textFault = true;
        m_textFaultCause = "nested too deep";
        return false;
    }

    bool push(Frame frame) {
        if (m_frames.size() >= size_t(nestingLimit))
            return tooDeep();
        m_frames.push_back(frame);
        return true;
    }

    bool sinkListening() const { return m_sink && m_open && !faulted(); }
    bool faulted() const { return !m_payloadFault.empty() || m_sinkFault; }

    template <typename Tell> void tell(Tell&& told) {
        if (!sinkListening())
            return;
        try {
            told();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            m_sinkFault = std::current_exception();
        }
    }

    void payloadFault(const std::string& cause) {
        if (m_payloadFault.empty())
            m_payloadFault = cause;
    }

    bool rootMemberIsPayload(const std::string& key) const {
        return key == "settings" || findBackupList(key);
    }

    // A scalar value where the innermost frame is.
    bool scalar(Json&& value) {
        if (m_frames.empty()) {
            // The text is a lone scalar: not an object.
            return true;
        }
        switch (m_frames.back()) {
        case Frame::skip:
            return true;
        case Frame::root:
            rootScalar(std::move(value));
            return true;
        case Frame::kdf:
        case Frame::settings:
            m_small[m_key] = std::move(value);
            return true;
        case Frame::list:
            if (m_listOpen)
                payloadFault(m_list->name);
            return true;
        case Frame::record:
            recordValue(std::move(value));
            return true;
        case Frame::build:
            if (m_built.back()->is_object())
                (*m_built.back())[m_key] = std::move(value);
            else
                m_built.back()->push_back(std::move(value));
            return true;
        }
        return true;
    }

    void recordValue(Json&& value) {
        if (m_key == "deletedAt")
            m_recordLive = value.is_null();
        if (!m_recordWanted)
            return;
        if (m_wholeRecords || isKnownKey(m_key))
            m_record[m_key] = std::move(value);
    }

    bool isKnownKey(std::string_view key) const {
        for (const std::string_view known : m_knownKeys)
            if (key == known)
                return true;
        return false;
    }

    void rootScalar(Json&& value) {
        const std::string& key = m_key;
        if (!m_payloadOnly) {
            if (key == "format") {
                m_format = value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
                return;
            }
            if (key == "version") {
                m_version = value.is_number() ? std::optional(value.get<double>()) : std::nullopt;
                return;
            }
            if (key == "encrypted") {
                const std::optional<bool> was = m_encrypted;
                m_encrypted = value.is_boolean() ? std::optional(value.get<bool>()) : std::nullopt;
                // The payload already went to the sink as an open file's: it cannot turn sealed now.
                if (was && m_encrypted != was)
                    m_encryptedTwice = true;
                if (!m_knownOpen)
                    m_open = m_encrypted == false && !m_encryptedTwice;
                return;
            }
            if (key == "exportedAt") {
                m_exportedAt = value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
                return;
            }
            if (key == "salt" || key == "nonce") {
                m_sealedMembers[key] = std::move(value);
                return;
            }
            if (key == "ciphertext") {
                // Past the bound it is refused in any case; it is not kept.
                const qint64 longest = (backupCiphertextLimit + 2) / 3 * 4;
                if (value.is_string() && qint64(value.get_ref<const std::string&>().size()) > longest)
                    value = nullptr;
                m_sealedMembers[key] = std::move(value);
                return;
            }
            if (key == "kdf") {
                m_sealedMembers[key] = std::move(value);
                return;
            }
        }
        if (!rootMemberIsPayload(key))
            return;
        if (!payloadAllowed())
            return;
        if (key == "settings") {
            if (!value.is_null())
                payloadFault("settings");
            else
                settingsDone(BackupSettings());
            return;
        }
        const BackupList* list = findBackupList(key);
        if (!seeList(list))
            return;
        if (!value.is_null())
            payloadFault(list->name);
        else if (list->required)
            payloadFault(list->name);
    }

    // Whether the payload members of the root count: always for a payload; for a file only when it is
    // open, or (not known yet) checked now and read again later.
    bool payloadAllowed() {
        if (m_payloadOnly || m_open)
            return true;
        if (!m_encrypted) {
            m_payloadSkipped = true;
            return true;
        }
        return false;
    }

    // A list seen a second time would leave its first records in place: not a backup's shape.
    bool seeList(const BackupList* list) {
        if (!m_seenLists.insert(list).second) {
            payloadFault(list->name);
            return false;
        }
        return true;
    }

    void settingsDone(const BackupSettings& settings) {
        m_settingsSeen = true;
        tell([&] { m_sink->settings(settings); });
    }

    bool open(bool object) {
        if (m_frames.empty()) {
            if (!object)
                return push(Frame::skip);
            m_rootObject = true;
            return push(Frame::root);
        }
        switch (m_frames.back()) {
        case Frame::skip:
            return push(Frame::skip);
        case Frame::root:
            return openInRoot(object);
        case Frame::kdf:
        case Frame::settings:
            // No member of these is an object or array; a placeholder fails the same checks.
            m_small[m_key] = Json::object();
            return push(Frame::skip);
        case Frame::list:
            if (!m_listOpen)
                return push(Frame::skip);
            if (!object) {
                payloadFault(m_list->name);
                return push(Frame::skip);
            }
            m_record = Json::object();
            m_record.get_ptr<Json::object_t*>()->reserve(m_list->keys.size());
            m_recordLive = true;
            m_recordWanted = sinkListening();
            return push(Frame::record);
        case Frame::record:
            if (m_recordWanted && m_wholeRecords) {
                Json& value = m_record[m_key] = object ? Json::object() : Json::array();
                m_built.push_back(&value);
                return push(Frame::build);
            }
            if (m_key == "deletedAt")
                m_recordLive = false;
            // No rule reads an object or array; a placeholder fails the same check.
            if (m_recordWanted && isKnownKey(m_key))
                m_record[m_key] = Json::object();
            return push(Frame::skip);
        case Frame::build: {
            Json& parent = *m_built.back();
            Json* value;
            if (parent.is_object()) {
                value = &(parent[m_key] = object ? Json::object() : Json::array());
            } else {
                parent.push_back(object ? Json::object() : Json::array());
                value = &parent.back();
            }
            m_built.push_back(value);
            return push(Frame::build);
        }
        }
        return push(Frame::skip);
    }

    bool openInRoot(bool object) {
        const std::string& key = m_key;
        if (!m_payloadOnly) {
            if (key == "kdf") {
                if (!object) {
                    m_sealedMembers[key] = Json::array();
                    return push(Frame::skip);
                }
                m_small = Json::object();
                return push(Frame::kdf);
            }
            if (key == "format" || key == "version" || key == "encrypted" || key == "exportedAt") {
                rootScalar(Json::object()); // the wrong type, as any container is
                return push(Frame::skip);
            }
            if (key == "salt" || key == "nonce" || key == "ciphertext") {
                m_sealedMembers[key] = Json::object();
                return push(Frame::skip);
            }
        }
        if (!rootMemberIsPayload(key) || !payloadAllowed())
            return push(Frame::skip);
        if (key == "settings") {
            if (!object) {
                payloadFault("settings");
                return push(Frame::skip);
            }
            m_small = Json::object();
            return push(Frame::settings);
        }
        const BackupList* list = findBackupList(key);
        if (!seeList(list))
            return push(Frame::skip);
        m_list = list;
        // Asked for every value of every record: the names measured once per list.
        m_knownKeys.assign(list->keys.size(), {});
        for (size_t i = 0; i < list->keys.size(); ++i)
            m_knownKeys[i] = list->keys[i].name;
        m_listOpen = object ? false : true;
        if (object)
            payloadFault(list->name);
        return push(Frame::list);
    }

    bool close() {
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        switch (frame) {
        case Frame::kdf:
            m_sealedMembers["kdf"] = std::move(m_small);
            break;
        case Frame::settings: {
            std::string fault;
            if (const auto settings = readSettings(m_small, fault))
                settingsDone(*settings);
            else
                payloadFault(fault);
            break;
        }
        case Frame::list:
            m_listOpen = false;
            break;
        case Frame::record:
            recordDone();
            break;
        case Frame::build:
            m_built.pop_back();
            break;
        default:
            break;
        }
        return true;
    }

    void recordDone() {
        const std::string_view name = m_list->name;
        if (m_recordLive) {
            if (name == "accounts")
                ++m_preview.accounts;
            else if (name == "transactions")
                ++m_preview.transactions;
        }
        if (m_recordWanted)
            tell([&] { m_sink->record(*m_list, std::move(m_record)); });
        m_recordWanted = false;
    }

    const bool m_payloadOnly;
    const bool m_knownOpen;
    BackupPayloadSink* m_sink;
    const bool m_wholeRecords;
    bool m_open;

    std::vector<Frame> m_frames;
    std::string m_key;
    bool m_rootObject = false;
    bool m_textFault = false;
    std::string m_textFaultCause;

    std::optional<std::string> m_format;
    std::optional<double> m_version;
    std::optional<bool> m_encrypted;
    bool m_encryptedTwice = false;
    std::optional<std::string> m_exportedAt;
    Json m_sealedMembers = Json::object();
    Json m_small; // the kdf or settings object being read

    bool m_payloadSkipped = false;
    bool m_settingsSeen = false;
    std::unordered_set<const BackupList*> m_seenLists;
    const BackupList* m_list = nullptr;
    std::vector<std::string_view> m_knownKeys;
    bool m_listOpen = false; // inside the list's array
    Json m_record;
    bool m_recordWanted = false;
    bool m_recordLive = true;
    std::vector<Json*> m_built;
    BackupPreview m_preview;

    std::string m_payloadFault;
    std::exception_ptr m_sinkFault;
};

// The document as it is read, every key of every record kept.
class DocumentSink : public BackupPayloadSink {
public:
    explicit DocumentSink(BackupDocument& document) : m_document(document) {}
    bool wantsWholeRecords() const override { return true; }
    void settings(const BackupSettings& settings) override { m_document.settings = settings; }
    void record(const BackupList& list, BackupRecord&& record) override {
        (m_document.*list.records).push_back(std::move(record));
    }

private:
    BackupDocument& m_document;
};

std::string_view withoutByteOrderMark(const QByteArray& text) {
    if (text.size() > backupFileLimit)
        fail(BackupFailure::foreign, "larger than any backup");
    std::string_view view(text.constData(), size_t(text.size()));
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (view.starts_with(byteOrderMark))
        view.remove_prefix(byteOrderMark.size());
    // The JSON reader would skip a second mark of its own accord; only one belongs to the file.
    if (view.starts_with(byteOrderMark))
        fail(BackupFailure::foreign, "byte order mark");
    return view;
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

BackupRoot BackupCodec::readRoot(const QByteArray& file) const {
    const QByteArray text = inflateBackupText(file);
    StreamReader reader(false, false, nullptr);
    reader.run(withoutByteOrderMark(text));
    BackupRoot root;
    reader.checkHeader(root);
    if (!root.encrypted) {
        reader.checkPayload();
        root.text = text;
        root.preview = reader.preview();
        root.preview.exportedAt = root.exportedAt;
    }
    return root;
}

BackupRoot BackupCodec::readRoot(QIODevice& in) const {
    BackupInput input(in);
    StreamReader reader(false, false, nullptr);
    reader.run(input);
    BackupRoot root;
    reader.checkHeader(root);
    if (!root.encrypted) {
        reader.checkPayload();
        root.preview = reader.preview();
        root.preview.exportedAt = root.exportedAt;
    }
    return root;
}

BackupPreview BackupCodec::preview(const BackupRoot& root, const std::optional<QString>& phrase) const {
    if (!root.encrypted)
        return root.preview;
    return readSealed(root, phrase, nullptr);
}

void BackupCodec::checkSealed(const BackupRoot& root) const {
    if (root.encrypted)
        sealedParts(root.sealedMembers);
}

BackupDocument BackupCodec::open(const QByteArray& text, const std::optional<QString>& phrase) const {
    BackupDocument document;
    DocumentSink sink(document);
    document.exportedAt = read(text, phrase, sink);
    return document;
}

BackupDocument BackupCodec::open(BackupRoot root, const std::optional<QString>& phrase) const {
    BackupDocument document;
    document.exportedAt = root.exportedAt;
    DocumentSink sink(document);
    read(root, phrase, sink);
    return document;
}

void BackupCodec::read(const BackupRoot& root, const std::optional<QString>& phrase,
                       BackupPayloadSink& sink) const {
    if (root.encrypted) {
        readSealed(root, phrase, &sink);
        return;
    }
    StreamReader reader(false, true, &sink);
    reader.run(withoutByteOrderMark(root.text));
    reader.finishSettings();
    reader.checkPayload();
}

QDateTime BackupCodec::read(const QByteArray& file, const std::optional<QString>& phrase,
                            BackupPayloadSink& sink) const {
    const QByteArray text = inflateBackupText(file);
    StreamReader reader(false, false, &sink);
    reader.run(withoutByteOrderMark(text));
    BackupRoot root;
    reader.checkHeader(root);
    if (root.encrypted) {
        readSealed(root, phrase, &sink);
        return root.exportedAt;
    }
    if (reader.replayNeeded()) {
        // The payload came before the root said the file is open: read again now that it is known.
        reader.checkPayload();
        root.text = text;
        read(root, phrase, sink);
        return root.exportedAt;
    }
    reader.finishSettings();
    reader.checkPayload();
    return root.exportedAt;
}

QDateTime BackupCodec::read(QIODevice& in, const std::optional<QString>& phrase,
                            BackupPayloadSink& sink) const {
    const qint64 start = in.pos();
    BackupRoot root;
    bool replay = false;
    {
        BackupInput input(in);
        StreamReader reader(false, false, &sink);
        reader.run(input);
        reader.checkHeader(root);
        if (!root.encrypted) {
            replay = reader.replayNeeded();
            if (!replay)
                reader.finishSettings();
            reader.checkPayload();
        }
    }
    if (root.encrypted) {
        readSealed(root, phrase, &sink);
    } else if (replay) {
        // The payload came before the root said the file is open: read it again now that it is known.
        if (!in.seek(start))
            fail(BackupFailure::foreign, "the payload comes before the header");
        BackupInput input(in);
        StreamReader reader(false, true, &sink);
        reader.run(input);
        reader.finishSettings();
        reader.checkPayload();
    }
    return root.exportedAt;
}

QByteArray inflateBackupText(const QByteArray& text) {
    if (!text.startsWith(QByteArray("\x1f\x8b", 2)))
        return text;
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    BackupInput input(buffer);
    QByteArray out;
    std::istream stream(&input);
    char piece[1 << 16];
    while (stream.read(piece, sizeof piece) || stream.gcount() > 0)
        out.append(piece, qsizetype(stream.gcount()));
    input.check();
    // A byte order mark at the start went with the inflating, as the reader would drop it.
    return out;
}

BackupPreview BackupCodec::readSealed(const BackupRoot& root, const std::optional<QString>& phrase,
                                      BackupPayloadSink* sink) const {
    if (!phrase || phrase->isEmpty())
        fail(BackupFailure::phrase);
    const SealedParts parts = sealedParts(root.sealedMembers);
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
    if (!plaintext)
        fail(BackupFailure::phrase);

    struct Wipe {
        std::string& text;
        ~Wipe() { OPENSSL_cleanse(text.data(), text.size()); }
    } wipe{*plaintext};
    StreamReader reader(true, false, sink);
    reader.run(*plaintext);
    reader.finishSettings();
    reader.checkPayload();
    BackupPreview preview = reader.preview();
    preview.exportedAt = root.exportedAt;
    return preview;
}

} // namespace vovavev
