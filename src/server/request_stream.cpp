#include "server/request_stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vovavev::server {

namespace {

using Json = nlohmann::ordered_json;
using OnChange = std::function<void(Json&& change, std::size_t index)>;

// The lexer holds a whole token (twice, and with room to grow) before the parser sees it, so texts and
// numbers are bounded in the raw body first. Record texts are a few hundred characters; this leaves room
// for every one of them written as \u escapes.
constexpr std::size_t kMaxTextBytes = 64 * 1024;
constexpr std::size_t kMaxBareTokenBytes = 128;
// A record has fewer than twenty fields; members are looked up one by one as they are added.
constexpr std::size_t kMaxMembers = 64;
// Everything beside "changes" (epoch, cursor, settings, limit) is a few short values.
constexpr std::size_t kMaxRestTextBytes = 64 * 1024;
constexpr std::size_t kMaxRestValues = 4096;

const char* const kNotJson = "Неверный запрос: тело не является JSON";
const char* const kNotObject = "Неверный запрос: ожидается объект JSON";
const char* const kTooDeep = "Неверный запрос: слишком глубокая вложенность JSON";
const char* const kLongToken = "Неверный запрос: слишком длинная строка или число";
const char* const kNumberRange = "Неверный запрос: число вне допустимого диапазона";
const char* const kRestTooLarge = "Неверный запрос: слишком много данных помимо «changes»";
const char* const kChangesNotArray = "Неверные данные синхронизации: «changes» должно быть массивом";
const char* const kChangesTwice = "Неверные данные синхронизации: «changes» указано дважды";
const char* const kTooManyChanges = "Неверные данные синхронизации: слишком много записей в одном запросе";

[[noreturn]] void refuse(const std::string& message) {
    throw RequestShapeError(message);
}

[[noreturn]] void refuseChange(std::size_t index, const std::string& what) {
    refuse("Неверные данные синхронизации: запись " + std::to_string(index + 1) + ", " + what);
}

void checkTokenLengths(std::string_view body) {
    std::size_t text = 0;
    std::size_t bare = 0;
    bool inString = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inString) {
            if (c == '"') {
                inString = false;
                continue;
            }
            if (c == '\\')
                ++i, ++text;
            if (++text > kMaxTextBytes)
                refuse(kLongToken);
        } else if (c == '"') {
            inString = true;
            text = 0;
            bare = 0;
        } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' || c == ' ' ||
                   c == '\n' || c == '\r' || c == '\t') {
            bare = 0;
        } else if (++bare > kMaxBareTokenBytes) {
            refuse(kLongToken);
        }
    }
}

// The SAX events of the body, checked against the request's shape as they come: the top-level object,
// "changes" as an array of flat objects (only "body" may be an object, and it holds only scalars), and
// the other members as small values of any shape. Each change is built alone and handed on when it
// closes.
class SyncBodyReader {
public:
    SyncBodyReader(const SyncBodyLimits& limits, Json& rest, const OnChange& onChange)
        : m_limits(limits), m_rest(rest), m_onChange(onChange) {}

    bool null() { return scalar(nullptr); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(std::int64_t value) { return scalar(value); }
    bool number_unsigned(std::uint64_t value) { return scalar(value); }
    bool number_float(double value, const std::string& text) {
        // An integer beyond 64 bits reaches here as a double that has lost its last digits.
        if (text.find_first_of(".eE") == std::string::npos)
            refuse(kNumberRange);
        return scalar(value);
    }
    bool string(std::string& value) {
        if (m_where == Where::top || m_where == Where::rest)
            spendRestText(value.size());
        return scalar(std::move(value));
    }
    bool binary(Json::binary_t&) { refuse(kNotJson); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        switch (m_where) {
        case Where::top:
            if (name == "changes") {
                if (m_sawChanges)
                    refuse(kChangesTwice);
                m_sawChanges = true;
                m_changesNext = true;
                return true;
            }
            spendRestText(name.size());
            break;
        case Where::rest:
            spendRestText(name.size());
            break;
        case Where::change:
        case Where::body:
            if (++m_members.back() > kMaxMembers)
                refuseChange(m_count, "слишком много полей");
            break;
        default:
            refuse(kNotJson);
        }
        m_key = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
        // 406: a number too large for a double.
        refuse(error.id == 406 ? kNumberRange : kNotJson);
    }

    bool finished() const { return m_where == Where::done; }

private:
    enum class Where { before, top, changes, change, body, rest, done };

    bool scalar(Json&& value) {
        switch (m_where) {
        case Where::before:
            refuse(kNotObject);
        case Where::top:
            if (m_changesNext)
                refuse(kChangesNotArray);
            spendRestValue();
            m_rest[m_key] = std::move(value);
            break;
        case Where::changes:
            startChange();
            refuseChange(m_count, "ожидается объект");
        case Where::rest:
            spendRestValue();
            place(std::move(value));
            break;
        case Where::change:
        case Where::body:
            place(std::move(value));
            break;
        case Where::done:
            refuse(kNotJson);
        }
        return true;
    }

    bool open(Json&& container) {
        if (++m_depth > m_limits.maxDepth)
            refuse(kTooDeep);
        switch (m_where) {
        case Where::before:
            if (!container.is_object())
                refuse(kNotObject);
            m_where = Where::top;
            break;
        case Where::top:
            if (m_changesNext) {
                if (!container.is_array())
                    refuse(kChangesNotArray);
                m_changesNext = false;
                m_where = Where::changes;
                break;
            }
            spendRestValue();
            m_open.push_back(&(m_rest[m_key] = std::move(container)));
            m_where = Where::rest;
            break;
        case Where::changes:
            startChange();
            if (!container.is_object())
                refuseChange(m_count, "ожидается объект");
            m_change = Json::object();
            m_open.push_back(&m_change);
            m_members.push_back(0);
            m_where = Where::change;
            break;
        case Where::change:
            if (!container.is_object() || m_key != "body")
                refuseChange(m_count, "поле «" + m_key + "» должно быть простым значением");
            m_open.push_back(place(std::move(container)));
            m_members.push_back(0);
            m_where = Where::body;
            break;
        case Where::body:
            refuseChange(m_count, "в теле записи допустимы только простые значения");
        case Where::rest:
            spendRestValue();
            m_open.push_back(place(std::move(container)));
            break;
        case Where::done:
            refuse(kNotJson);
        }
        return true;
    }

    bool close() {
        --m_depth;
        switch (m_where) {
        case Where::top:
            m_where = Where::done;
            break;
        case Where::changes:
            m_where = Where::top;
            break;
        case Where::change:
            m_open.clear();
            m_members.clear();
            m_where = Where::changes;
            m_onChange(std::move(m_change), m_count++);
            m_change = Json();
            break;
        case Where::body:
            m_open.pop_back();
            m_members.pop_back();
            m_where = Where::change;
            break;
        case Where::rest:
            m_open.pop_back();
            if (m_open.empty())
                m_where = Where::top;
            break;
        default:
            refuse(kNotJson);
        }
        return true;
    }

    void startChange() const {
        if (m_count >= m_limits.maxChanges)
            refuse(kTooManyChanges);
    }

    // Adds a value to the innermost open container and returns where it now is. The containers further
    // out gain nothing until it closes, so the pointers to them stay good.
    Json* place(Json&& value) {
        Json& container = *m_open.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        Json& slot = container[m_key];
        slot = std::move(value);
        return &slot;
    }

    void spendRestText(std::size_t bytes) {
        m_restText += bytes;
        if (m_restText > kMaxRestTextBytes)
            refuse(kRestTooLarge);
    }

    void spendRestValue() {
        if (++m_restValues > kMaxRestValues)
            refuse(kRestTooLarge);
    }

    const SyncBodyLimits& m_limits;
    Json& m_rest;
    const OnChange& m_onChange;
    Where m_where = Where::before;
    int m_depth = 0;
    bool m_sawChanges = false;
    bool m_changesNext = false;
    std::size_t m_count = 0;
    Json m_change;
    std::vector<Json*> m_open;
    std::vector<std::size_t> m_members;
    std::string m_key;
    std::size_t m_restText = 0;
    std::size_t m_restValues = 0;
};

} // namespace

void readSyncBody(std::string_view body, const SyncBodyLimits& limits, nlohmann::ordered_json& rest,
                  const std::function<void(nlohmann::ordered_json&& change, std::size_t index)>& onChange) {
    checkTokenLengths(body);
    rest = Json::object();
    SyncBodyReader reader(limits, rest, onChange);
    if (!Json::sax_parse(body.begin(), body.end(), &reader) || !reader.finished())
        refuse(kNotJson);
}

} // namespace vovavev::server
