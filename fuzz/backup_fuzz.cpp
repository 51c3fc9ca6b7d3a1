#include "backup_reading.h"
#include "data/backup_codec.h"

using namespace vovavev;

// A backup file as the program reads it, open or sealed: the first step, the checks of a sealed file
// without its phrase, then the whole document with a phrase.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    const BackupCodec codec;
    try {
        const BackupRoot root = codec.readRoot(file);
        codec.checkSealed(root);
        const BackupDocument document = codec.open(root, QStringLiteral("пароль"));
        FUZZ_CHECK(!root.encrypted || document.exportedAt == root.exportedAt, fuzzText(data, size));
        const BackupPreview shown = preview(document);
        FUZZ_CHECK(size_t(shown.accounts) <= document.accounts.size(), fuzzText(data, size));
        FUZZ_CHECK(size_t(shown.transactions) <= document.transactions.size(), fuzzText(data, size));
        // The first read counts what the whole document holds.
        FUZZ_CHECK(root.encrypted || root.preview == shown, fuzzText(data, size));
        readEveryRecord(document);
    } catch (const BackupException&) {
        // Every failure of reading is a BackupException; anything else escapes and stops the run.
    }
    return 0;
}
