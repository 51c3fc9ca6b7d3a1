#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace vovavev {

// What a screen sees of an asynchronous provider. While a recomputation runs, `loading` is set and the
// previous data (or error) stays, so a list does not blink empty after every write.
template <typename T> struct AsyncValue {
    bool loading = true;
    std::optional<T> data;
    std::exception_ptr error;
    QString errorMessage;

    bool hasData() const { return data.has_value(); }
    bool hasError() const { return error != nullptr; }
};

} // namespace vovavev
