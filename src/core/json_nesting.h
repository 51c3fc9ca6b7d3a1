#pragma once

#include <string_view>

namespace vovavev {

// Whether arrays and objects in a JSON text nest no deeper than `limit`, counted without parsing and
// stopped early; brackets inside strings do not count. The program and the sync server refuse deeper
// texts before a parser's recursion meets them.
bool jsonNestingWithin(std::string_view text, int limit);

} // namespace vovavev
