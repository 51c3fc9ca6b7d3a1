#pragma once

#include <QString>

namespace vovavev::test {

// Root of the source tree, for tests that read the project's own files.
inline QString sourceDir() {
    return QStringLiteral(VOVAVEV_SOURCE_DIR);
}

} // namespace vovavev::test
