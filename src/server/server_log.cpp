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

} // namespace

void logLine(const std::string& text) {
    if (!logEnabled)
        return;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::lock_guard lock(logMutex);
    if (logSink) {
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
