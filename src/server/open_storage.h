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

// Where the data is, for the log; never the URL itself, which may hold a password.
std::string storageDescription(Storage& storage, const std::filesystem::path& dataDir);

} // namespace vovavev::server
