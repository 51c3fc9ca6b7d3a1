/*
 * Turns the JSON of a sync request into typed rows and settings, or refuses the whole request by
 * throwing at the first fault. Each change passes the checks on its envelope, then the reading
 * rules of its list, and then its stamps are taken from the body. A stamp is held twice, as text
 * for the columns and as microseconds for comparing, and the helpers keep the two in step. Nothing
 * here touches the store, so a refusal leaves no half-applied changes behind.
 */
#include "server/sync_request.h"

#include "core/record_kinds.h"
#include "domain/backup_record.h"

namespace vovavev::server {

namespace {

using Json = nlohmann::ordered_json;

// Counted in bytes, as std::string::size() does, so an id of two-byte Cyrillic letters may hold
// 128 of them.
constexpr std::size_t kMaxIdLength = 256;
// A device's clock may run a little ahead; a stamp further ahead would win over every later edit.
constexpr Micros kFutureTolerance = 2 * 60 * Micros(1'000'000);

// Adds one to the index, so the first change is reported as record 1. It does not return, which
// lets callers use the checked value straight after the call.
[[noreturn]] void refuse(std::size_t index, const std::string& what) {
    throw SyncRequestError("Неверные данные синхронизации: запись " + std::to_string(index + 1) + ", " +
                           what);
}

// The stamp as text for the row's columns: texts as sent, numbers of milliseconds as ISO text.
std::string stampText(const Json& value, Micros micros) {
    // Text is kept exactly as the device sent it, so it may differ in form from what formatInstant
    // would write for the same moment.
    return value.is_string() ? value.get<std::string>() : formatInstant(micros);
}

// Returns the microseconds and hands back the text through the last parameter, which is set only
// once the stamp has been read. A missing key and a null are refused alike.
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

// Missing and null both mean that the stamp is not set, while a value that cannot be read still
// refuses the request.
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
    // With now at 1,000,000,000, a stamp of 1,120,000,000 stays as it is, while 1,120,000,001
    // becomes 1,000,000,000: it falls back to now, not to the edge of the tolerance.
    if (micros <= now + kFutureTolerance)
        return false;
    // Number and text change together, because the merge compares the one and the row stores the
    // other.
    micros = now;
    text = formatInstant(now);
    return true;
}

// All three fields are required once settings are sent. The messages carry no record number, since
// the settings are not part of the list of changes.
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
    // The end iterator must not be dereferenced, so a missing stamp becomes an empty result here
    // and is refused below together with an unreadable one.
    const auto micros = updated == settings.end() ? std::nullopt : parseInstant(*updated);
    if (!micros)
        throw SyncRequestError(prefix + "неверная отметка времени «updatedAt»");
    change.updatedAtMicros = *micros;
    change.updatedAt = stampText(*updated, *micros);
    // The result is not needed: settings have no separate JSON body that would have to follow the
    // corrected stamp.
    clamp(change.updatedAtMicros, change.updatedAt, now);
    return change;
}

} // namespace

SyncRequest readSyncRequest(const Json& request, Micros now) {
    SyncRequest result;
    const auto changes = request.find("changes");
    if (changes == request.end() || !changes->is_array())
        throw SyncRequestError("Неверные данные синхронизации: «changes» должно быть массивом");
    // Rows keep the order of the request, and two changes with the same kind and id both stay in
    // the list.
    result.rows.reserve(changes->size());
    for (std::size_t index = 0; index < changes->size(); ++index) {
        const Json& change = (*changes)[index];
        if (!change.is_object())
            refuse(index, "ожидается объект");
        const auto kind = change.find("kind");
        // The type test must come before get_ref, which throws the JSON library's own exception
        // when the value is not a string.
        if (kind == change.end() || !kind->is_string() || !isSyncKind(kind->get_ref<const std::string&>()))
            refuse(index, "неизвестный вид записи");
        const auto id = change.find("id");
        if (id == change.end() || !id->is_string() || id->get_ref<const std::string&>().empty() ||
            id->get_ref<const std::string&>().size() > kMaxIdLength)
            refuse(index, "нет идентификатора");
        const auto body = change.find("body");
        if (body == change.end() || !body->is_object())
            refuse(index, "тело записи должно быть объектом");
        const auto bodyId = body->find("id");
        // Compares JSON values, not their text: a body id of the number 7 does not match the
        // change id "7".
        if (bodyId == body->end() || *bodyId != *id)
            refuse(index, "идентификатор в теле записи не совпадает");
        // The change's own stamps are checked and then dropped; the row takes its stamps from the
        // body.
        for (const char* key : {"createdAt", "updatedAt"})
            if (const auto stamp = change.find(key); stamp != change.end() && !parseInstant(*stamp))
                refuse(index, std::string("неверная отметка времени «") + key + "»");
        if (const auto stamp = change.find("deletedAt");
            stamp != change.end() && !stamp->is_null() && !parseInstant(*stamp))
            refuse(index, "неверная отметка времени «deletedAt»");

        RowWrite row;
        row.kind = kind->get<std::string>();
        row.id = id->get<std::string>();
        // The rules the program reads a backup with: a row it could not read would lock every device out.
        try {
            // Called for its exceptions alone; the record it reads is not kept. The dereference
            // relies on every kind that isSyncKind accepts having a list.
            readBackupRecord(*findBackupList(row.kind), *body);
        } catch (const BackupRecordException& fault) {
            refuse(index,
                   "список «" + row.kind + "», id «" + row.id + "»: неверное поле «" + fault.key() + "»");
        }
        // The creation time plays no part in the merge, so its microseconds are dropped and it is
        // not held back to now.
        requiredStamp(*body, "createdAt", index, row.createdAt);
        row.updatedAtMicros = requiredStamp(*body, "updatedAt", index, row.updatedAt);
        row.deletedAt = optionalStamp(*body, "deletedAt", index);
        // The request is const, so the body is copied only when its stamp has to change. Without
        // the rewrite, the stored body would still carry the future stamp while the column said
        // now.
        if (clamp(row.updatedAtMicros, row.updatedAt, now)) {
            Json stored = *body;
            stored["updatedAt"] = row.updatedAt;
            row.body = stored.dump();
        } else {
            row.body = body->dump();
        }
        result.rows.push_back(std::move(row));
    }
    // Missing or null settings leave the optional empty, which tells the caller that the device
    // sent none.
    if (const auto settings = request.find("settings"); settings != request.end() && !settings->is_null())
        result.settings = readSettings(*settings, now);
    return result;
}

} // namespace vovavev::server
