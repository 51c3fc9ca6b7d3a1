/*
 * Turns the text of a sync request into checked changes and settings. readSyncRequest has
 * readSyncBody pass each change to readSyncChange, then looks for the settings in what is left of
 * the request. Trouble is reported in two ways: a malformed change or settings object throws
 * SyncRequestError and ends the whole request, while a well-formed row that breaks a storage rule
 * comes back with its fault set. The caller passes in now, so the stamps of one request are
 * limited against the same moment. storedRowPlace works out a stored row's place with the same
 * livePlace as an incoming one, so the two can be compared.
 */
#include "server/sync_request.h"

#include "core/record_kinds.h"
#include "domain/record_rules.h"
#include "server/request_stream.h"

#include <array>

namespace vovavev::server {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kMaxIdLength = kMaxRecordIdBytes;
constexpr int kMaxDepth = 64;

// A device's clock may run a little ahead; a stamp further ahead would win over every later edit.
constexpr Micros kFutureTolerance = 2 * 60 * Micros(1'000'000);

// Counts records from 1 for the reader: index 0 is reported as record 1. Since it never returns,
// callers may use the checked value right after the call without an else.
[[noreturn]] void refuse(std::size_t index, const std::string& what) {
    throw SyncRequestError("Неверные данные синхронизации: запись " + std::to_string(index + 1) + ", " +
                           what);
}

// The stamp as text for the row's columns: texts as sent, numbers of milliseconds as ISO text.
std::string stampText(const Json& value, Micros micros) {
    return value.is_string() ? value.get<std::string>() : formatInstant(micros);
}

// Returns the stamp in microseconds for comparing and fills text with the form kept in the row. A
// missing key and a null are refused alike.
Micros requiredStamp(const Json& body, const char* key, std::size_t index, std::string& text) {
    const auto found = body.find(key);
    if (found == body.end() || found->is_null())
        refuse(index, std::string("нет отметки времени «") + key + "»");
    const auto micros = parseInstant(*found);
    if (!micros)
        refuse(index, std::string("неверная отметка времени «") + key + "»");
    text = stampText(*found, *micros);
    return *micros;
}

// Missing or null means none, which for deletedAt is a live row; a value that is present but
// unreadable still refuses the request.
std::optional<std::string> optionalStamp(const Json& body, const char* key, std::size_t index) {
    const auto found = body.find(key);
    if (found == body.end() || found->is_null())
        return std::nullopt;
    const auto micros = parseInstant(*found);
    if (!micros)
        refuse(index, std::string("неверная отметка времени «") + key + "»");
    return stampText(*found, *micros);
}

// A stamp later than the server's clock (and its tolerance) is taken as now.
bool clamp(Micros& micros, std::string& text, Micros now) {
    // The tolerance is two minutes, 120,000,000 microseconds, and its edge is still accepted. With
    // now at 1,000,000,000 a stamp of 1,120,000,000 stays, while 1,120,000,001 becomes
    // 1,000,000,000, not the edge. The number and its text change together so that they keep
    // naming the same moment.
    if (micros <= now + kFutureTolerance)
        return false;
    micros = now;
    text = formatInstant(now);
    return true;
}

// Each table has at most one unique index over its live rows, so a row takes at most one place.
std::optional<std::string> livePlace(const BackupList& list, const Json& body) {
    for (auto& place : recordLivePlaces(list, body))
        if (!place.empty())
            return std::move(place);
    return std::nullopt;
}

// Whether the top-level object has a "changes" member at all; read without keeping anything.
class ChangesMember final : public nlohmann::json_sax<Json> {
public:
    bool found = false;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return ++m_depth, true; }
    bool end_object() override { return --m_depth, true; }
    bool start_array(std::size_t) override { return ++m_depth, true; }
    bool end_array() override { return --m_depth, true; }
    bool key(string_t& name) override {
        // Depth 1 is inside the outermost object, so a "changes" key nested deeper does not count.
        // Returning false once it is found stops the parser early.
        found = found || (m_depth == 1 && name == "changes");
        return !found;
    }
    // Broken JSON ends the scan without an exception and leaves found as it was.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    int m_depth = 0;
};

// The first key of the record whose text holds U+0000, if any.
std::optional<std::string> keyWithZeroCharacter(const Json& body) {
    for (const auto& [key, value] : body.items())
        if (value.is_string() && value.get_ref<const std::string&>().find('\0') != std::string::npos)
            return key;
    return std::nullopt;
}

SettingsChange readSettings(const Json& settings, Micros now) {
    const std::string prefix = "Неверные настройки синхронизации: ";
    if (!settings.is_object())
        throw SyncRequestError(prefix + "ожидается объект");
    SettingsChange change;
    const auto theme = settings.find("theme");
    if (theme == settings.end() || !theme->is_string() ||
        (*theme != "system" && *theme != "light" && *theme != "dark"))
        throw SyncRequestError(prefix + "«theme» должна быть system, light или dark");
    change.theme = theme->get<std::string>();
    const auto kopecks = settings.find("showKopecks");
    if (kopecks == settings.end() || !kopecks->is_boolean())
        throw SyncRequestError(prefix + "«showKopecks» должно быть true или false");
    change.showKopecks = kopecks->get<bool>();
    const auto updated = settings.find("updatedAt");
    // A missing stamp ends up as nullopt, like an unreadable one, so both get the same refusal.
    const auto micros = updated == settings.end() ? std::nullopt : parseInstant(*updated);
    if (!micros)
        throw SyncRequestError(prefix + "неверная отметка времени «updatedAt»");
    change.updatedAtMicros = *micros;
    change.updatedAt = stampText(*updated, *micros);
    clamp(change.updatedAtMicros, change.updatedAt, now);
    return change;
}

} // namespace

SyncChange readSyncChange(Json&& change, std::size_t index, Micros now) {
    const auto kind = change.find("kind");
    // This check has to come first: the list of this kind is dereferenced further down without a
    // null test, so findBackupList must know every kind isSyncKind accepts.
    if (kind == change.end() || !kind->is_string() || !isSyncKind(kind->get_ref<const std::string&>()))
        refuse(index, "неизвестный вид записи");
    const auto id = change.find("id");
    if (id == change.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
        refuse(index, "нет идентификатора");
    const auto found = change.find("body");
    if (found == change.end() || !found->is_object())
        refuse(index, "тело записи должно быть объектом");
    const auto bodyId = found->find("id");
    // Compares JSON values, so the type must match as well: id "7" does not match a body id of 7.
    // From here on row.id and the id inside the stored body agree.
    if (bodyId == found->end() || *bodyId != *id)
        refuse(index, "идентификатор в теле записи не совпадает");
    // The change's own copies of the stamps may be absent but must be readable when present. The
    // row's values are taken from the body below, not from these.
    for (const char* key : {"createdAt", "updatedAt"})
        if (const auto stamp = change.find(key); stamp != change.end() && !parseInstant(*stamp))
            refuse(index, std::string("неверная отметка времени «") + key + "»");
    if (const auto stamp = change.find("deletedAt");
        stamp != change.end() && !stamp->is_null() && !parseInstant(*stamp))
        refuse(index, "неверная отметка времени «deletedAt»");

    SyncChange result;
    RowWrite& row = result.row;
    row.kind = kind->get<std::string>();
    row.id = id->get<std::string>();
    // Moves the body out of the change, so the checks that read it through found had to be done by
    // now; kind and id were copied just before.
    Json body = std::move(*found);
    requiredStamp(body, "createdAt", index, row.createdAt);
    row.updatedAtMicros = requiredStamp(body, "updatedAt", index, row.updatedAt);
    row.deletedAt = optionalStamp(body, "deletedAt", index);
    if (clamp(row.updatedAtMicros, row.updatedAt, now)) {
        // The corrected stamp must be written into the body before the dump below, or the stored
        // JSON would disagree with the row's updatedAt. requiredStamp has shown that the key
        // exists, so this replaces its value.
        body["updatedAt"] = row.updatedAt;
        result.clamped = true;
    }
    row.body = body.dump();

    // The rules the program's database holds: a row it could not store would lock every device out.
    const BackupList& list = *findBackupList(row.kind);
    // Refused one by one rather than with the whole request: the device goes on with its other rows.
    if (row.id.size() > kMaxIdLength || row.id.find('\0') != std::string::npos) {
        result.fault = "список «" + row.kind + "», id «" + row.id + "», поле «id»: длиннее " +
                       std::to_string(kMaxIdLength) + " байт или с нулевым символом";
        return result;
    }
    // PostgreSQL cannot hold a zero character in a text, and the ids and places of a row are kept as
    // texts; so no store keeps one, whatever the device's own file allows.
    if (const auto key = keyWithZeroCharacter(body)) {
        result.fault =
            "список «" + row.kind + "», id «" + row.id + "», поле «" + *key + "»: текст с нулевым символом";
        return result;
    }
    if (const auto fault = recordFault(list, body)) {
        result.fault =
            "список «" + row.kind + "», id «" + row.id + "», поле «" + fault->key + "»: " + fault->reason;
        return result;
    }
    // Reached only by rows without a fault, so a faulted change carries neither references nor a
    // place.
    for (const auto& reference : recordReferences(list, body))
        result.references.push_back({std::string(reference.key), std::string(reference.list), reference.id});
    row.place = livePlace(list, body);
    return result;
}

SyncRequest readSyncRequest(std::string_view body, std::size_t maxChanges, Micros now) {
    SyncRequest result;
    readSyncBody(body, SyncBodyLimits{maxChanges, kMaxDepth}, result.rest,
                 [&](Json&& change, std::size_t index) {
                     result.changes.push_back(readSyncChange(std::move(change), index, now));
                 });
    // An empty result can mean an empty "changes" array, which is allowed, or no such member,
    // which is refused. Only then is the body scanned a second time to tell them apart; a request
    // with changes skips this.
    if (result.changes.empty()) {
        ChangesMember member;
        Json::sax_parse(body, &member);
        if (!member.found)
            throw SyncRequestError("Неверные данные синхронизации: «changes» должно быть массивом");
    }
    if (const auto settings = result.rest.find("settings");
        settings != result.rest.end() && !settings->is_null())
        result.settings = readSettings(*settings, now);
    return result;
}

std::size_t referenceRank(std::string_view kind) {
    const auto found = std::find(kRecordKindsReferredFirst.begin(), kRecordKindsReferredFirst.end(), kind);
    // The rank is the position in the list, so sorting by it puts referred kinds before those that
    // refer to them. An unknown kind gets the list's size and sorts last.
    return std::size_t(found - kRecordKindsReferredFirst.begin());
}

std::optional<std::string> storedRowPlace(std::string_view kind, std::string_view body) {
    const BackupList* list = findBackupList(kind);
    if (!list)
        return std::nullopt;
    // With exceptions off, unreadable text gives a discarded value, which is not an object and so
    // yields no place.
    const Json parsed = Json::parse(body, nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    try {
        return livePlace(*list, parsed);
    } catch (const std::exception&) {
        // A stored body whose place cannot be worked out counts as holding none, so the caller
        // gets no exception for it.
        return std::nullopt;
    }
}

} // namespace vovavev::server
