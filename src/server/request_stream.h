#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace vovavev::server {

// A sync body that cannot be a request: not a JSON object, nested too deep, an element of "changes"
// that is not an object, more changes than allowed. The message is for the user.
class RequestShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SyncBodyLimits {
    std::size_t maxChanges = 0;
    int maxDepth = 64;
};

// Reads a sync request body as it is parsed, so that memory follows one change rather than the whole
// body: each element of "changes" is handed to onChange as a small object (with its position) and let
// go; every other member of the top-level object is kept in `rest`. Throws RequestShapeError, as soon as
// the fault is read: nesting deeper than maxDepth, more than maxChanges changes, a change that is not an
// object or holds an array or object other than a "body" of scalars, "changes" given twice, a text or
// number token too long, an integer beyond 64 bits, and more than a few kilobytes beside "changes". A
// refusal can come after some changes were handed over: act on them only once this returns.
void readSyncBody(std::string_view body, const SyncBodyLimits& limits, nlohmann::ordered_json& rest,
                  const std::function<void(nlohmann::ordered_json&& change, std::size_t index)>& onChange);

} // namespace vovavev::server
