#pragma once

#include <filesystem>
#include <string>

namespace vovavev::server {

// The server's folders and files hold every account's money, password hashes and secrets: they are
// readable by the person running the server only.

// Creates the folder (with its parents) and narrows it to 0700, also when an older server made it wider.
void makePrivateFolder(const std::filesystem::path& folder);

// Writes a new file of mode 0600 and syncs it; throws when the file exists or cannot be written.
void writePrivateFile(const std::filesystem::path& path, const std::string& text);

// The server's own 32-byte secret, kept as hexadecimal text in `file`: made at the first start, read at
// every later one, so that digests keyed with it stay valid across restarts.
std::string serverKey(const std::filesystem::path& file);

} // namespace vovavev::server
