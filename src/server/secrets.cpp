/*
 * Wraps libsodium for password hashes, digests and random secrets, giving binary results back as
 * lower-case hex text. Passwords go through the slow salted hash of hashPassword and
 * verifyPassword, while tokens and codes use the fast digests. Nothing is kept between calls apart
 * from libsodium's own state, which initSecrets sets up.
 */
#include "server/secrets.h"

#include <sodium.h>
#include <stdexcept>

namespace vovavev::server {

namespace {

std::string toHex(const unsigned char* bytes, std::size_t size) {
    // sodium_bin2hex also writes a closing NUL, so 32 bytes need 65 characters; the NUL is then
    // dropped.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

} // namespace

PasswordCost PasswordCost::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::minimal() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

void initSecrets() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
}

std::string hashPassword(const std::string& password, PasswordCost cost) {
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), cost.opsLimit, cost.memLimit) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return hash;
}

bool verifyPassword(const std::string& hash, const std::string& password) {
    // STRBYTES counts the closing NUL, so a valid hash is shorter. An empty hash, meaning no
    // password is set, matches nothing.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string newAccessToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return toHex(bytes, sizeof bytes);
}

std::string secretDigest(const std::string& secret) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    return toHex(digest, sizeof digest);
}

std::string keyedDigest(const std::string& key, const std::string& text) {
    unsigned char digest[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    crypto_auth_hmacsha256_final(&state, digest);
    return toHex(digest, sizeof digest);
}

std::string newConfirmationCode() {
    // The bound is exclusive, so the number has at most six digits and the padding below cannot go
    // negative: 42 becomes "000042".
    std::string code = std::to_string(randombytes_uniform(1'000'000));
    return std::string(6 - code.size(), '0') + code;
}

std::string newPassword() {
    static constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string password;
    // The array size less one leaves out the closing NUL; randombytes_uniform picks each character
    // without modulo bias.
    for (int i = 0; i < 12; ++i)
        password += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
    return password;
}

std::string newUuid() {
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    // The high four bits of byte 6 hold the version, 4; the top two bits of byte 8 hold the
    // variant, binary 10, so 0xff there becomes 0xbf.
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    const std::string hex = toHex(b, sizeof b);
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) +
           '-' + hex.substr(20);
}

bool sameSecret(const std::string& a, const std::string& b) {
    // sodium_memcmp takes one length for both texts, so unequal sizes must be ruled out first.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace vovavev::server
