/*
 * Writes stamped log lines to standard error or to a replaceable sink. logLine checks the atomic
 * switch without locking, escapes and stamps the text, then takes the mutex for output, so lines
 * from several threads do not mix and the sink cannot be swapped during a call.
 */
#include "server/server_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace vovavev::server {

namespace {

std::mutex logMutex;
std::atomic<bool> logEnabled{true};
std::function<void(const std::string&)> logSink;

// Control characters (a line feed in a requested path, say) would let a request write lines of its own.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A line feed becomes \x0a; doubling the backslash keeps that distinct from a request that
        // contains those four characters literally.
        if (byte < 0x20 || byte == 0x7f || c == '\\') {
            char code[8];
            std::snprintf(code, sizeof code, c == '\\' ? "\\\\" : "\\x%02x", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

void logLine(const std::string& raw) {
    if (!logEnabled)
        return;
    const std::string text = escaped(raw);
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::lock_guard lock(logMutex);
    if (logSink) {
        // The sink runs with logMutex held, so it must not call logLine or setLogSink: that would
        // deadlock.
        logSink(std::string(stamp) + " " + text);
        return;
    }
    std::fprintf(stderr, "%s %s\n", stamp, text.c_str());
    std::fflush(stderr);
}

void setLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(logMutex);
    logSink = std::move(sink);
}

void setLogEnabled(bool enabled) {
    logEnabled = enabled;
}

} // namespace vovavev::server
