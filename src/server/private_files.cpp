/*
 * Puts secrets on disk so that the owner of the process alone can read them, and builds a lasting
 * random key on top of that. serverKey looks for the key file, has writePrivateFile create it from
 * libsodium's random bytes when it is absent, and takes its result from readKey either way, so the
 * caller gets what the disk holds. Failures surface as std::runtime_error with the path in the
 * text.
 */
#include "server/private_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sodium.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vovavev::server {

namespace {

constexpr std::size_t kKeyBytes = 32;

std::string readKey(const std::filesystem::path& file) {
    ::chmod(file.c_str(), 0600);
    std::ifstream in(file);
    std::string hex;
    std::getline(in, hex);
    std::string key(kKeyBytes, '\0');
    std::size_t length = 0;
    // The length is tested first; 64 characters can still include one that is no hex digit, where
    // decoding stops, so the return code and decoded length count too.
    if (hex.size() != kKeyBytes * 2 ||
        sodium_hex2bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), hex.data(), hex.size(),
                       nullptr, &length, nullptr) != 0 ||
        length != kKeyBytes)
        throw std::runtime_error("the key file " + file.string() +
                                 " is damaged (64 hexadecimal digits expected); remove it to make a new one");
    return key;
}

} // namespace

void makePrivateFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

void writePrivateFile(const std::filesystem::path& path, const std::string& text) {
    // O_EXCL makes an existing file an error, so a key in use is never truncated.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
    std::size_t written = 0;
    while (written < text.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            // Saved first because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(error));
        }
        written += std::size_t(n);
    }
    ::fsync(fd);
    ::close(fd);
}

std::string serverKey(const std::filesystem::path& file) {
    if (std::filesystem::exists(file))
        return readKey(file);
    unsigned char key[kKeyBytes];
    randombytes_buf(key, sizeof key);
    char hex[kKeyBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, key, sizeof key);
    try {
        writePrivateFile(file, std::string(hex) + "\n");
    } catch (const std::exception&) {
        // Another server process on the same folder made it first.
        if (!std::filesystem::exists(file))
            throw;
    }
    return readKey(file);
}

} // namespace vovavev::server
