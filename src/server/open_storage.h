#pragma once

#include "server/storage.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vovavev::server {

// The store a server runs on: PostgreSQL when `store` is its URL, otherwise the SQLite file in dataDir.
// `workers` is the number of threads that may use it at once.
std::unique_ptr<Storage> openStorage(const std::string& store, const std::filesystem::path& dataDir,
                                     int workers);

// Refuses (std::runtime_error, saying what to do) when the store was first used with another key than
// the one in keyFile, and records the key's digest when it has none or when `replace` is set. A process
// with another key would refuse the registration codes of the others.
void checkServerKey(Storage& storage, const std::string& key, const std::filesystem::path& keyFile,
                    bool replace);

// Where the data is, for the log; never the URL itself, which may hold a password.
std::string storageDescription(Storage& storage, const std::filesystem::path& dataDir);

} // namespace vovavev::server
