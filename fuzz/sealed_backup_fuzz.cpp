#include "backup_reading.h"
#include "data/backup_codec.h"

#include <openssl/evp.h>

using namespace vovavev;

namespace {

// A sealed file whose payload is the fuzz input, made with one key derivation round so that every input
// reaches the reading of the decrypted payload.
const QByteArray salt(16, 's');
const QByteArray nonce(12, 'n');
const QString phrase = QStringLiteral("пароль");

QByteArray derivedKey() {
    QByteArray key(32, '\0');
    const QByteArray password = phrase.toUtf8();
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), 1,
                          EVP_sha256(), int(key.size()), reinterpret_cast<unsigned char*>(key.data())) != 1)
        std::abort();
    return key;
}

QByteArray sealedFile(const uint8_t* data, size_t size) {
    static const QByteArray key = derivedKey();
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    QByteArray ciphertext(qsizetype(size) + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(ciphertext.data());
    int length = 0;
    int finalLength = 0;
    const bool sealed =
        EVP_EncryptInit_ex2(context, EVP_aes_256_gcm(),
                            reinterpret_cast<const unsigned char*>(key.constData()),
                            reinterpret_cast<const unsigned char*>(nonce.constData()), nullptr) == 1 &&
        EVP_EncryptUpdate(context, nullptr, &length,
                          reinterpret_cast<const unsigned char*>(backupAssociatedData.data()),
                          int(backupAssociatedData.size())) == 1 &&
        EVP_EncryptUpdate(context, out, &length, data, int(size)) == 1 &&
        EVP_EncryptFinal_ex(context, out + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_GET_TAG, 16, out + length + finalLength) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!sealed)
        std::abort();
    return "{\"format\": \"vovavev.backup\", \"version\": 1, \"encrypted\": true,"
           " \"exportedAt\": \"2024-05-01T10:20:30.000Z\","
           " \"kdf\": {\"name\": \"PBKDF2-HMAC-SHA256\", \"iterations\": 1, \"bits\": 256},"
           " \"salt\": \"" +
           salt.toBase64() + "\", \"nonce\": \"" + nonce.toBase64() + "\", \"ciphertext\": \"" +
           ciphertext.toBase64() + "\"}";
}

} // namespace

// The decrypted payload of a sealed backup: what a sealed file holds once its phrase opens it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file = sealedFile(data, size);
    try {
        const BackupDocument document = BackupCodec().open(file, phrase);
        readEveryRecord(document);
    } catch (const BackupException& failure) {
        // The wrapper is sound and the phrase right: only the payload can be refused.
        FUZZ_CHECK(failure.failure() != BackupFailure::phrase, fuzzText(data, size));
    }
    return 0;
}
