#pragma once

#include <QString>
#include <functional>
#include <optional>

class QIODevice;

namespace vovavev {

// Folders and files the program writes hold a person's money: they are its owner's alone (0700, 0600).

// Makes the folder (and missing parents) when it is not there and leaves it, new or old, to its owner
// alone. False when it cannot be made.
bool makeOwnerOnlyFolder(const QString& path);

// Leaves an existing file (a database) to its owner alone; quietly nothing when it is not there.
void restrictToOwner(const QString& path);

// Writes a file whole or not at all: through a temporary file renamed into place at the end, so a crash or
// a full disk never leaves a half-written file under that name (an older file of the name stays as it
// was). The file is the owner's alone. `fill` writes the content and returns false when a write failed;
// its exceptions pass, with nothing left behind. None on success, else the reason for the user, to follow
// the file's name: "на диске нет места", or the system's own text.
std::optional<QString> writeOwnerOnlyFile(const QString& path, const std::function<bool(QIODevice&)>& fill);

} // namespace vovavev
