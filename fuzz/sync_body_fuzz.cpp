#include "fuzz_check.h"
#include "server/request_stream.h"

#include <string>
#include <vector>

using namespace vovavev::server;
using Json = nlohmann::ordered_json;

namespace {

constexpr SyncBodyLimits kLimits{8, 16};

// Whether arrays and objects nest no deeper than `limit` (counted only as far as needed).
bool within(const Json& value, int limit) {
    if (!value.is_structured())
        return true;
    if (limit == 0)
        return false;
    for (const auto& inner : value)
        if (!within(inner, limit - 1))
            return false;
    return true;
}

bool flatObject(const Json& value) {
    if (!value.is_object() || value.size() > 64)
        return false;
    for (const auto& [key, inner] : value.items())
        if (inner.is_structured())
            return false;
    return true;
}

// Whether a whole parse shows a request the reader must take: an object whose "changes" (if any) is an
// array of at most kLimits.maxChanges flat objects, each with at most an object "body" of scalars.
bool goodShape(const Json& whole) {
    if (!whole.is_object() || !within(whole, kLimits.maxDepth))
        return false;
    const auto changes = whole.find("changes");
    if (changes == whole.end())
        return true;
    if (!changes->is_array() || changes->size() > kLimits.maxChanges)
        return false;
    for (const auto& change : *changes) {
        if (!change.is_object() || change.size() > 64)
            return false;
        for (const auto& [key, inner] : change.items())
            if (inner.is_structured() && !(key == "body" && flatObject(inner)))
                return false;
    }
    return true;
}

struct Read {
    Json rest;
    std::vector<Json> changes;
};

std::optional<Read> read(std::string_view text) {
    Read result;
    try {
        readSyncBody(text, kLimits, result.rest, [&](Json&& change, std::size_t index) {
            FUZZ_CHECK(index == result.changes.size(),
                       QString::fromUtf8(text.data(), qsizetype(text.size())));
            result.changes.push_back(std::move(change));
        });
    } catch (const RequestShapeError&) {
        return std::nullopt;
    }
    return result;
}

// What a whole parse gives, split as the reader splits it.
Read split(Json whole) {
    Read result;
    if (const auto changes = whole.find("changes"); changes != whole.end()) {
        for (auto& change : *changes)
            result.changes.push_back(std::move(change));
        whole.erase("changes");
    }
    result.rest = std::move(whole);
    return result;
}

bool same(const Read& a, const Read& b) {
    return a.rest.dump() == b.rest.dump() && a.changes == b.changes;
}

} // namespace

// Properties: the reader refuses only with RequestShapeError; what it takes is valid JSON and comes out
// as a whole parse gives it; and a request of good shape, written plainly, is always taken. Inputs stay
// far below the bounds on texts and on what lies beside the changes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8000)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const QString shown = fuzzText(data, size);
    const auto got = read(text);
    const Json whole = Json::parse(text, nullptr, false);
    if (got) {
        FUZZ_CHECK(!whole.is_discarded() && whole.is_object(), shown);
        FUZZ_CHECK(same(*got, split(whole)), shown);
    }
    if (!whole.is_discarded() && goodShape(whole)) {
        const std::string plain = whole.dump();
        const auto again = read(plain);
        FUZZ_CHECK(again.has_value(), QString::fromStdString(plain));
        FUZZ_CHECK(same(*again, split(whole)), QString::fromStdString(plain));
    }
    return 0;
}
