#pragma once

#include "server/mailer.h"
#include "server/secrets.h"
#include "server/storage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vovavev::server {

struct ApiOptions {
    PasswordCost passwordCost = PasswordCost::interactive();
    // The server's clock in milliseconds since 1970; tests move it to reach expiries.
    std::function<Millis()> clock;
    // The server's secret that keys what is kept of registration codes; a random one when empty.
    std::string codeKey;
};

struct ApiReply {
    int status = 200;
    std::string body; // a JSON object
};

// The eleven endpoints, apart from HTTP: a path under /v1/, the request body and the authorization header
// in, a status and a JSON object out. Every refusal is a status of 400 or more with {"error": "..."}
// in Russian. Each writing request runs in one storage transaction.
class Api {
public:
    Api(Storage& storage, Mailer& mailer, ApiOptions options = {});
    ~Api();

    // `client` is the caller's address (for IPv6 its /64 network): sign-in failures and letters are
    // limited per client as well as per login and in total.
    // The body is taken over and let go once it is parsed, so that a large sync does not hold it twice.
    ApiReply handle(std::string_view path, std::string body, const std::string& authorization,
                    const std::string& client = {});

    // The answer a request gets before its body is read, or none: an unknown path, and a sync whose
    // token does not open a session, are refused without reading (or parsing) what they send.
    std::optional<ApiReply> refusalBeforeBody(std::string_view path, const std::string& authorization);
    // The largest body a path takes: `largest` for the full-state sync, at most 16 MB for
    // the exchange of changes, a few kilobytes for every other call.
    static std::size_t bodyLimit(std::string_view path, std::size_t largest);

    static bool knownPath(std::string_view path);
    // The eleven paths.
    static std::vector<std::string_view> paths();
    // The refusals of a path that is not one of the eleven (404) and of a method other than POST (405).
    static constexpr const char* kUnknownPath = "Нет такого адреса";
    static constexpr const char* kWrongMethod = "Метод не поддерживается, нужен POST";
    static ApiReply error(int status, const std::string& message);

    struct Shared;

private:
    Storage& m_storage;
    Mailer& m_mailer;
    ApiOptions m_options;
    std::unique_ptr<Shared> m_shared;
};

} // namespace vovavev::server
