// The sync body read as it streams: good bodies come out as a whole parse would give them, and every
// shape that could cost the server memory or a wrong result is refused while it is read.
#include "server/request_stream.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace vovavev::server;
using Json = nlohmann::ordered_json;

namespace {

// What one reading gives back. The reader fills rest by reference, and the callback fills changes
// and indexes together, so changes[i] came with indexes[i].
struct Read {
    Json rest;
    std::vector<Json> changes;
    std::vector<std::size_t> indexes;
};

// Gathers the streamed changes so that a test can look at them after the call. The two limits are
// the count of changes and the depth of nesting: {3, 64} lets three changes through and {1000, 5}
// five levels. A refusal passes through as an exception, and what was gathered until then is lost
// with result.
Read read(std::string_view body, SyncBodyLimits limits = {1000, 64}) {
    Read result;
    readSyncBody(body, limits, result.rest, [&](Json&& change, std::size_t index) {
        result.changes.push_back(std::move(change));
        result.indexes.push_back(index);
    });
    return result;
}

// The message of the refusal, or none when the body is read.
std::optional<std::string> refusal(std::string_view body, SyncBodyLimits limits = {1000, 64}) {
    // Only RequestShapeError counts as a refusal. Another exception leaves this function and fails
    // the test, so a parser error that came out unwrapped would show up here.
    try {
        read(body, limits);
    } catch (const RequestShapeError& error) {
        return error.what();
    }
    return std::nullopt;
}

// The outer object is the first level and each array adds one, so nested(3) is {"x":[[]]}. The
// depth must be at least 2: with 1 there is no value after the colon and the text is no longer
// JSON.
std::string nested(int depth) {
    return R"({"x":)" + std::string(std::size_t(depth - 1), '[') + std::string(std::size_t(depth - 1), ']') +
           "}";
}

// A count of 2 gives the ids "0" and "1", and 0 gives an empty array. The changes are small and
// well formed, so only their number can get the body refused.
std::string changesOf(int count) {
    std::string body = R"({"changes":[)";
    for (int i = 0; i < count; ++i)
        body += std::string(i ? "," : "") + R"({"kind":"banks","id":")" + std::to_string(i) + R"("})";
    return body + "]}";
}

// The keys k0, k1 and so on differ, so the number of members does not depend on how repeated keys
// are counted.
std::string changeWithMembers(int count) {
    std::string change = "{";
    for (int i = 0; i < count; ++i)
        change += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    return R"({"changes":[)" + change + "}]}";
}

TEST(RequestStream, AGoodBodyGivesWhatAWholeParseGives) {
    // Members on both sides of "changes", texts with escapes and Cyrillic, every kind of number, a
    // repeated key (the last wins, as in a whole parse) and a body that is not an object (left to the
    // request's own checks).
    const std::string body = R"({
      "epoch": "e1", "cursor": null,
      "changes": [
        {"kind": "transactions", "id": "t1", "createdAt": "2024-05-07T10:00:00Z", "deletedAt": null,
         "body": {"id": "t1", "amountMinor": -9223372036854775808, "rate": 5.0, "big": 18446744073709551615,
                  "description": "Кофе \"с собой\"\n\u0416", "isCorrection": false, "amountMinor": 250}},
        {"kind": "banks", "id": "b1", "body": {}},
        {},
        {"kind": "banks", "id": "b2", "body": "not an object", "updatedAt": 1714558830000}
      ],
      "settings": {"theme": "dark", "showKopecks": true, "nested": {"list": [1, [2, {"a": 3}]]}},
      "limit": 2000
    })";
    const Read got = read(body);
    // The library's own parse of the same text is the measure. The sizes are asserted before the
    // loop because whole is const, and indexing a const array past its end is undefined.
    const Json whole = Json::parse(body);
    ASSERT_EQ(got.changes.size(), whole["changes"].size());
    for (std::size_t i = 0; i < got.changes.size(); ++i) {
        EXPECT_EQ(got.changes[i], whole["changes"][i]) << i;
        EXPECT_EQ(got.indexes[i], i);
    }
    // The reader keeps "changes" out of rest, so the whole parse has to lose that member before
    // the two are compared.
    Json rest = whole;
    rest.erase("changes");
    EXPECT_EQ(got.rest, rest);
    EXPECT_EQ(got.rest.dump(), rest.dump()); // the order of the members too
    // The body names amountMinor twice, first with the lowest 64-bit integer and then with 250.
    EXPECT_EQ(got.changes[0]["body"]["amountMinor"], 250);
}

TEST(RequestStream, BodiesWithoutChangesOrWithNoneAreRead) {
    // The last body starts with a UTF-8 byte order mark and ends in whitespace, and both are
    // accepted. An empty "changes" array leaves no trace in rest either.
    for (const char* body : {"{}", R"({"changes": []})", R"({"cursor": 5})", "\xEF\xBB\xBF{} \n"}) {
        const Read got = read(body);
        EXPECT_TRUE(got.changes.empty()) << body;
        EXPECT_FALSE(got.rest.contains("changes")) << body;
    }
    EXPECT_EQ(read(R"({"cursor": 5})").rest, Json({{"cursor", 5}}));
}

TEST(RequestStream, BadShapesAreRefused) {
    // One byte over the 64 KiB that a string may take; LimitsHoldAtTheirEdges reads a string of
    // exactly 64 KiB.
    const std::string longText(64 * 1024 + 1, 'a');
    const struct {
        std::string body;
        std::string message;
    } cases[] = {
        {"", "не является JSON"},
        {"[]", "ожидается объект JSON"},
        {R"("changes")", "ожидается объект JSON"},
        {"5", "ожидается объект JSON"},
        {R"({"changes": {}})", "«changes» должно быть массивом"},
        {R"({"changes": null})", "«changes» должно быть массивом"},
        {R"({"changes": [], "changes": []})", "«changes» указано дважды"},
        {R"({"changes": [1]})", "запись 1, ожидается объект"},
        {R"({"changes": [{}, []]})", "запись 2, ожидается объект"},
        {R"({"changes": [[], [], []]})", "запись 1, ожидается объект"},
        {R"({"changes": [{"body": {"a": []}}]})", "запись 1, в теле записи допустимы только простые"},
        {R"({"changes": [{"body": {"a": {}}}]})", "запись 1, в теле записи допустимы только простые"},
        {R"({"changes": [{"kind": []}]})", "запись 1, поле «kind» должно быть простым значением"},
        {R"({"changes": [{"meta": {}}]})", "запись 1, поле «meta» должно быть простым значением"},
        {R"({"changes": [{"body": []}]})", "запись 1, поле «body» должно быть простым значением"},
        {changeWithMembers(65), "запись 1, слишком много полей"},
        {nested(65), "слишком глубокая вложенность"},
        {R"({"n": 1e999})", "число вне допустимого диапазона"},
        {R"({"n": -1e999})", "число вне допустимого диапазона"},
        {R"({"changes": [{"amountMinor": 18446744073709551616}]})", "число вне допустимого диапазона"},
        {R"({"n": -9223372036854775809})", "число вне допустимого диапазона"},
        {"{\"n\": 1" + std::string(200, '0') + "}", "слишком длинная строка или число"},
        {"{\"s\": \"" + longText + "\"}", "слишком длинная строка или число"},
        {"{\"" + longText + "\": 1}", "слишком длинная строка или число"},
        {R"({"changes": [{"id": "a"})", "не является JSON"},
        {R"({"changes": [{"id": "a"}]} x)", "не является JSON"},
        {"{}{}", "не является JSON"},
        {R"({"changes": [{"id": "a)"
         "\xC3\x28"
         R"("}]})",
         "не является JSON"},
        {R"({"changes": [{"id": 'a'}]})", "не является JSON"},
    };
    // Each message is matched by a part of it. The record numbers in the messages count from 1
    // while the callback's index counts from 0, so [{}, []] is refused at record 2. Bodies are cut
    // to 80 bytes in the output because some are longer than 64 KiB.
    for (const auto& c : cases) {
        const auto message = refusal(c.body);
        ASSERT_TRUE(message) << c.body.substr(0, 80);
        EXPECT_NE(message->find(c.message), std::string::npos) << *message << "\n" << c.body.substr(0, 80);
    }
}

TEST(RequestStream, WhatLiesBesideTheChangesIsBounded) {
    // 5000 zeros take only about 10 KB of text, yet each is a value of its own in rest, so a bound
    // on single strings would not stop them.
    std::string manyValues = R"({"x": [0)";
    for (int i = 1; i < 5000; ++i)
        manyValues += ",0";
    const auto tooMany = refusal(manyValues + "]}");
    ASSERT_TRUE(tooMany);
    EXPECT_NE(tooMany->find("слишком много данных помимо «changes»"), std::string::npos) << *tooMany;

    // Each text is 30 KiB, under the 64 KiB bound for one string, but the three together bring 90
    // KiB into rest.
    std::string longTexts = "{";
    for (int i = 0; i < 3; ++i)
        longTexts += std::string(i ? "," : "") + "\"t" + std::to_string(i) + "\":\"" +
                     std::string(30 * 1024, 'a') + "\"";
    EXPECT_TRUE(refusal(longTexts + "}"));
    // The same texts inside changes are the changes' own, bounded one change at a time.
    std::string changes = R"({"changes": [)";
    for (int i = 0; i < 3; ++i)
        changes += std::string(i ? "," : "") + "{\"description\":\"" + std::string(30 * 1024, 'a') + "\"}";
    EXPECT_EQ(refusal(changes + "]}"), std::nullopt);
}

TEST(RequestStream, LimitsHoldAtTheirEdges) {
    // Exactly three changes pass and the fourth is one too many. A limit of 0 refuses the first
    // change; it does not mean that there is no limit.
    EXPECT_EQ(refusal(changesOf(3), {3, 64}), std::nullopt);
    EXPECT_TRUE(refusal(changesOf(4), {3, 64}));
    EXPECT_TRUE(refusal(changesOf(1), {0, 64}));
    EXPECT_EQ(refusal(nested(64)), std::nullopt);
    EXPECT_EQ(refusal(nested(5), {1000, 5}), std::nullopt);
    EXPECT_TRUE(refusal(nested(6), {1000, 5}));
    // A change with a body is four levels deep.
    EXPECT_TRUE(refusal(R"({"changes": [{"body": {}}]})", {1000, 3}));
    EXPECT_EQ(refusal(changeWithMembers(64)), std::nullopt);
    EXPECT_EQ(refusal(R"({"changes": [{"s": ")" + std::string(64 * 1024, 'a') + "\"}]}"), std::nullopt);
    // Escapes count as written: the bound is on the raw body.
    EXPECT_EQ(refusal(R"({"changes": [{"s": ")" + std::string(64 * 1024, '\\') + "\"}]}"), std::nullopt);
    // The backslashes pair up into escapes, so their number has to stay even. One more would
    // escape the closing quote and break the JSON; two more leave it well formed, and the length
    // alone is the reason to refuse it.
    EXPECT_TRUE(refusal(R"({"changes": [{"s": ")" + std::string(64 * 1024 + 2, '\\') + "\"}]}"));
    // Both ends of the 64-bit integer range are read, and one step past either is refused in
    // BadShapesAreRefused. 1e-400 is too small for a double, but unlike 1e999 it is accepted.
    EXPECT_EQ(refusal(R"({"n": [-9223372036854775808, 18446744073709551615, 1.7e308, 1e-400]})"),
              std::nullopt);
}

TEST(RequestStream, ChangesAreHandedOnAsTheyAreReadAndARefusalComesAtOnce) {
    // The fourth change is refused before the rest of the body is looked at, broken as it is.
    std::vector<std::size_t> handed;
    Json rest;
    EXPECT_THROW(readSyncBody(R"({"changes": [{"id": "0"}, {"id": "1"}, {"id": "2"}, {"id": "3"}, nonsense)",
                              {3, 64}, rest,
                              [&](Json&& change, std::size_t index) {
                                  EXPECT_EQ(change["id"], std::to_string(index));
                                  handed.push_back(index);
                              }),
                 RequestShapeError);
    // Changes handed on before a refusal are not taken back. A caller that acts on them as they
    // come has to be ready to drop that work when readSyncBody throws.
    EXPECT_EQ(handed, (std::vector<std::size_t>{0, 1, 2}));
}

} // namespace
