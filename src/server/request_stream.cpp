#include "server/request_stream.h"

#include "core/json_nesting.h"

namespace vovavev::server {

void readSyncBody(std::string_view body, const SyncBodyLimits& limits, nlohmann::ordered_json& rest,
                  const std::function<void(nlohmann::ordered_json&& change, std::size_t index)>& onChange) {
    if (!jsonNestingWithin(body, limits.maxDepth))
        throw RequestShapeError("Неверный запрос: слишком глубокая вложенность JSON");
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(body, nullptr, false);
    if (parsed.is_discarded())
        throw RequestShapeError("Неверный запрос: тело не является JSON");
    if (!parsed.is_object())
        throw RequestShapeError("Неверный запрос: ожидается объект JSON");
    rest = nlohmann::ordered_json::object();
    for (auto& [key, value] : parsed.items()) {
        if (key != "changes") {
            rest[key] = std::move(value);
            continue;
        }
        if (!value.is_array())
            throw RequestShapeError("Неверные данные синхронизации: «changes» должно быть массивом");
        if (value.size() > limits.maxChanges)
            throw RequestShapeError("Неверные данные синхронизации: слишком много записей в одном запросе");
        std::size_t index = 0;
        for (auto& change : value) {
            if (!change.is_object())
                throw RequestShapeError("Неверные данные синхронизации: запись " + std::to_string(index + 1) +
                                        ", ожидается объект");
            onChange(std::move(change), index++);
        }
    }
}

} // namespace vovavev::server
