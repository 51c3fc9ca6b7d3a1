/*
 * Shared by the fuzz targets: turns the raw input into text and aborts on a broken condition. The
 * condition is evaluated once, and the text only on failure, when it is printed percent-encoded so
 * that control bytes stay readable.
 */
#pragma once

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken property stops the run with the input that broke it (libFuzzer saves it as a crash).
#define FUZZ_CHECK(condition, text)                                                                          \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: %s\n  input: %s\n", __FILE__, __LINE__, #condition,                 \
                         QString(text).toUtf8().toPercentEncoding(" ").constData());                         \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// The explicit size keeps embedded zero bytes; invalid UTF-8 becomes U+FFFD, so different inputs
// may give equal text.
inline QString fuzzText(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}
