#pragma once

#include <functional>
#include <string>

namespace vovavev::server {

// One line on standard error with a UTC stamp, control characters and backslashes escaped (\x0a, \\), so
// that text taken from a request cannot start a line of its own. Callers never pass codes, passwords,
// tokens or bodies.
void logLine(const std::string& text);

// Tests and benchmarks silence the log, or read it through a sink of their own (none: standard error).
void setLogEnabled(bool enabled);
void setLogSink(std::function<void(const std::string&)> sink);

} // namespace vovavev::server
