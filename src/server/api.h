#pragma once

#include "server/mailer.h"
#include "server/secrets.h"
#include "server/storage.h"

#include <functional>
#include <string>
#include <string_view>

namespace vovavev::server {

struct ApiOptions {
    PasswordCost passwordCost = PasswordCost::interactive();
    // The server's clock in milliseconds since 1970; tests move it to reach expiries.
    std::function<Millis()> clock;
};

struct ApiReply {
    int status = 200;
    std::string body; // a JSON object
};

// The ten endpoints, apart from HTTP: a path under /v1/, the request body and the authorization header
// in, a status and a JSON object out. Every refusal is a status of 400 or more with {"error": "..."}
// in Russian. Each writing request runs in one storage transaction.
class Api {
public:
    Api(Storage& storage, Mailer& mailer, ApiOptions options = {});

    ApiReply handle(std::string_view path, const std::string& body, const std::string& authorization);

    static bool knownPath(std::string_view path);
    static ApiReply error(int status, const std::string& message);

private:
    Storage& m_storage;
    Mailer& m_mailer;
    ApiOptions m_options;
};

} // namespace vovavev::server
