#pragma once

#include <string>

namespace vovavev::server {

// Cost of the Argon2id password hash. The defaults are libsodium's interactive limits; tests lower them.
struct PasswordCost {
    unsigned long long opsLimit;
    std::size_t memLimit;
    static PasswordCost interactive();
    static PasswordCost minimal();
};

// Must be called once before any other function here.
void initSecrets();

// "$argon2id$..." text with its own salt and cost, or throws when out of memory.
std::string hashPassword(const std::string& password, PasswordCost cost);
bool verifyPassword(const std::string& hash, const std::string& password);

// 32 random bytes as 64 hexadecimal digits: what a client holds as its access token.
std::string newAccessToken();
// What the server keeps of a token or code: the hex SHA-256 of it (with a context for codes).
std::string secretDigest(const std::string& secret);

// HMAC-SHA-256 of a text under the server's key, as hex: what the server keeps of a short secret such as
// a six-digit code, which a plain digest would give away to a million tries.
std::string keyedDigest(const std::string& key, const std::string& text);

// Six decimal digits, leading zeros kept.
std::string newConfirmationCode();
// Twelve characters from letters and digits that are not easily mistaken for one another.
std::string newPassword();
// A random UUID version 4 in lower case.
std::string newUuid();

// Compares two texts in time that does not depend on where they differ.
bool sameSecret(const std::string& a, const std::string& b);

} // namespace vovavev::server
