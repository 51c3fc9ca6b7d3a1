#pragma once

#include "domain/backup.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <string_view>
#include <vector>

struct z_stream_s;

namespace vovavev {

// The associated data authenticated with every sealed payload: fixed for this format, the same for sealing
// and opening. Changing it makes every sealed file written before unreadable.
inline constexpr std::string_view backupAssociatedData = "vovavev.backup.v1";

// The encrypted payload of a sealed file, tag included, is at most this many bytes.
inline constexpr qint64 backupCiphertextLimit = 50000000;
// Larger files are refused as not being backups before they are read into memory, and the program writes
// none larger. The open form of a million operations is a little over half of it.
inline constexpr qint64 backupFileLimit = qint64(1) << 30;

// Sealing a document larger than a sealed file may hold, or writing an open file larger than the program
// reads, is refused.
class BackupTooLargeError : public std::length_error {
public:
    BackupTooLargeError() : std::length_error("the backup would be larger than the program can read back") {}
};

// Where the records come from when a backup is written: called once for each list in writing order, it
// calls `take` for every record of that list, so the records need not all be held at once.
using BackupRecordSource =
    std::function<void(const BackupList& list, const std::function<void(const BackupRecord&)>& take)>;

// The text of a backup file from a device, a piece at a time, for a JSON reader: a gzip file (by its
// magic bytes) is inflated as it is read; one byte order mark at the start is dropped. A text past
// backupFileLimit once inflated, a damaged or cut compressed file, or a second mark end the text early:
// check() then throws BackupException foreign.
class BackupInput : public std::streambuf {
public:
    explicit BackupInput(QIODevice& device);
    ~BackupInput() override;
    BackupInput(const BackupInput&) = delete;
    BackupInput& operator=(const BackupInput&) = delete;
    void check() const;

protected:
    int_type underflow() override;

private:
    qint64 fill();
    qint64 readRaw(char* into, qint64 room);

    QIODevice& m_device;
    std::vector<char> m_in;
    std::vector<char> m_out;
    bool m_gzip = false;
    std::unique_ptr<z_stream_s> m_zlib;
    bool m_streamEnded = false;
    bool m_first = true;
    qint64 m_total = 0;
    std::optional<std::string> m_fault;
};

// The text of a backup file whether it was written compressed or not: a gzip text is inflated, within
// backupFileLimit (else BackupException foreign); any other is returned as it is.
QByteArray inflateBackupText(const QByteArray& text);

// A backup file after the first step of reading: a JSON object in this format and version, open or sealed.
struct BackupRoot {
    bool encrypted = false;
    QDateTime exportedAt; // UTC
    // An open file: its text (shared, not copied), read again for the records, and what it holds.
    QByteArray text;
    BackupPreview preview;
    // A sealed file: the members that say how to unseal it, as written (checkSealed checks them).
    nlohmann::ordered_json sealedMembers;
};

// Where the payload of a backup goes while it is read: the settings once (the defaults when the file has
// none), then every record of every list in the order of the file, one at a time. A method may throw to
// refuse the file; reading then tells it nothing more, and the refusal comes out of the read unless the
// text is at fault in a way found earlier by the order of reading (see BackupCodec::read).
class BackupPayloadSink {
public:
    virtual ~BackupPayloadSink() = default;
    // Records with every key (the document); else only the keys of the list are kept, and an object or
    // array under one of them is an empty object (no reading rule takes either).
    virtual bool wantsWholeRecords() const { return false; }
    virtual void settings(const BackupSettings& settings) = 0;
    virtual void record(const BackupList& list, BackupRecord&& record) = 0;
};

// Writes a document in the open or the sealed form and reads either. Every failure of reading is a
// BackupException; pass phrases and derived keys are wiped after use.
class BackupCodec {
public:
    static constexpr int defaultIterations = 100000;
    static constexpr int maxIterations = 300000;

    explicit BackupCodec(int iterations = defaultIterations) : m_iterations(iterations) {}
    int iterations() const { return m_iterations; }

    // The open form: JSON indented by two spaces, UTF-8 as is.
    QByteArray encodeOpen(const BackupDocument& document) const;
    // The same text written to `out` a piece at a time as the records come, in bounded memory; false when
    // `out` refused a write, BackupTooLargeError past backupFileLimit.
    bool writeOpen(const QDateTime& exportedAt, const BackupSettings& settings,
                   const BackupRecordSource& records, QIODevice& out) const;
    // The sealed form with a fresh salt and nonce. An empty phrase fails with phrase; a payload past the
    // ciphertext bound with BackupTooLargeError as soon as the text written so far passes it.
    QByteArray seal(const BackupDocument& document, const QString& phrase) const;
    QByteArray seal(const QDateTime& exportedAt, const BackupSettings& settings,
                    const BackupRecordSource& records, const QString& phrase) const;

    // The first step of reading, the whole text read once without a tree of it: a byte order mark is
    // dropped; the text must be a JSON object of this format with version 1, "encrypted" true or false
    // and a readable "exportedAt"; an open file's settings and lists must have their shape (its records
    // are checked when applied), and its preview is counted.
    BackupRoot readRoot(const QByteArray& text) const;
    // The same from a device (a file, plain or gzip) without holding its text: an open root's text stays
    // empty, and its records are read from the device again (restore from it).
    BackupRoot readRoot(QIODevice& in) const;
    // What the file holds: an open root's preview as counted, a sealed one's by unsealing and reading
    // its payload, which fails as open(root, phrase) would.
    BackupPreview preview(const BackupRoot& root, const std::optional<QString>& phrase) const;
    // The fewest bytes one record of the list can take in a sealed payload (every key with the shortest
    // value), so that a count of rows shows a copy that cannot fit before any of it is written.
    static qint64 sealedRecordFloor(const BackupList& list);
    // For a sealed file, what can be checked without the phrase: the key derivation it names and the sizes
    // of salt, nonce and ciphertext. Nothing for an open file.
    void checkSealed(const BackupRoot& root) const;
    // The whole document; the phrase is needed (and used) only for a sealed file.
    BackupDocument open(const QByteArray& text, const std::optional<QString>& phrase = std::nullopt) const;
    BackupDocument open(BackupRoot root, const std::optional<QString>& phrase = std::nullopt) const;

    // The payload to the sink as it is read, in bounded memory beside what the sink keeps: the JSON text
    // (nesting, numbers), then the root's members, then the payload's shape, then the sink's refusal, so
    // a file fails the same way whatever the sink did. The phrase is needed only for a sealed file, whose
    // plaintext is read the same way. The second form reads a file in one pass and returns exportedAt.
    void read(const BackupRoot& root, const std::optional<QString>& phrase, BackupPayloadSink& sink) const;
    QDateTime read(const QByteArray& text, const std::optional<QString>& phrase,
                   BackupPayloadSink& sink) const;
    // The same from a device (a file, plain or gzip), without holding its text: read again from where it
    // stood only when the payload comes before the header.
    QDateTime read(QIODevice& in, const std::optional<QString>& phrase, BackupPayloadSink& sink) const;

private:
    // The payload's preview; `sink` may be none.
    BackupPreview readSealed(const BackupRoot& root, const std::optional<QString>& phrase,
                             BackupPayloadSink* sink) const;

    int m_iterations;
};

} // namespace vovavev
