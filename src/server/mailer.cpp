/*
 * Hands letters over through one send() interface, either as text files in a private folder or by
 * SMTP with libcurl. The file form writes the letter readably. The SMTP form has composeMail build
 * the encoded letter, which readUpload then feeds to libcurl piece by piece while send() waits for
 * the result. Both flatten line breaks in addresses, and both report a failed hand-over by an
 * exception.
 */
#include "server/mailer.h"

#include "server/private_files.h"
#include "server/server_options.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <curl/curl.h>
#include <fcntl.h>
#include <sodium.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vovavev::server {

namespace {

std::string base64(const std::string& bytes) {
    // The encoded length includes a terminating zero, which pop_back removes: 3 bytes need room
    // for 5 characters and give 4.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return text;
}

// Header values come from the server itself, but an address could in principle carry a line break.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

std::string utcNow(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, format, &utc);
    return buffer;
}

bool isLoopbackUrl(const std::string& url) {
    const auto start = url.find("://");
    if (start == std::string::npos)
        return false;
    std::string host = url.substr(start + 3);
    host = host.substr(0, host.find('/'));
    if (const auto at = host.rfind('@'); at != std::string::npos)
        host = host.substr(at + 1);
    if (!host.empty() && host.front() == '[')
        host = host.substr(1, host.find(']') - 1);
    else
        host = host.substr(0, host.find(':'));
    return isLoopbackHost(host);
}

} // namespace

// Addresses go through oneLine because a line break would start a new header. The subject needs no
// such step, as its Base64 form holds no breaks.
std::string composeMail(const std::string& from, const MailMessage& message, const std::string& date) {
    std::string body64 = base64(message.body);
    std::string wrapped;
    // MIME limits encoded lines to 76 characters: 100 characters become lines of 76 and 24.
    for (std::size_t i = 0; i < body64.size(); i += 76)
        wrapped += body64.substr(i, 76) + "\r\n";
    return "Date: " + date + "\r\n" + "From: " + oneLine(from) + "\r\n" + "To: " + oneLine(message.to) +
           "\r\n" + "Subject: =?UTF-8?B?" + base64(message.subject) + "?=\r\n" + "MIME-Version: 1.0\r\n" +
           "Content-Type: text/plain; charset=utf-8\r\n" + "Content-Transfer-Encoding: base64\r\n" + "\r\n" +
           wrapped;
}

OutboxMailer::OutboxMailer(std::filesystem::path folder) : m_folder(std::move(folder)) {
    makePrivateFolder(m_folder);
}

void OutboxMailer::send(const MailMessage& message) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000;
    char suffix[32];
    // The counter keeps letters of the same millisecond apart, and being atomic it gives
    // concurrent senders different numbers.
    std::snprintf(suffix, sizeof suffix, "%03lld-%06u", static_cast<long long>(millis),
                  ++m_counter % 1000000);
    const std::string name = utcNow("%Y%m%dT%H%M%S") + suffix + ".txt";
    const std::string text = "To: " + oneLine(message.to) + "\nSubject: " + oneLine(message.subject) +
                             "\n\n" + message.body + (message.body.ends_with('\n') ? "" : "\n");
    // Written under a temporary name first, so that a reader never sees half a letter.
    const auto temporary = m_folder / ("." + name + ".part");
    writePrivateFile(temporary, text);
    // A rename within one folder shows readers the finished file at once.
    std::filesystem::rename(temporary, m_folder / name);
}

SmtpMailer::SmtpMailer(SmtpSettings settings) : m_settings(std::move(settings)) {
    // libcurl's global setup belongs before its other calls; main builds the mailer before serving
    // starts.
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

namespace {

struct Upload {
    const std::string* text;
    std::size_t offset = 0;
};

// Copies as much as fits and moves the offset on. Once the text is used up it returns 0, which
// tells libcurl that the letter has ended.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const std::size_t n = std::min(size * count, upload->text->size() - upload->offset);
    std::memcpy(buffer, upload->text->data() + upload->offset, n);
    upload->offset += n;
    return n;
}

} // namespace

void SmtpMailer::send(const MailMessage& message) {
    const std::string text = composeMail(m_settings.from, message, utcNow("%a, %d %b %Y %H:%M:%S +0000"));
    CURL* curl = curl_easy_init();
    if (!curl)
        throw std::runtime_error("libcurl could not start");
    Upload upload{&text};
    curl_slist* recipients = curl_slist_append(nullptr, ("<" + oneLine(message.to) + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_URL, m_settings.url.c_str());
    // A URL with another scheme is refused by libcurl.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Demands encryption and fails without it; a relay on the same machine may do without TLS.
    if (!isLoopbackUrl(m_settings.url))
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // An empty user means sending without signing in.
    if (!m_settings.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_settings.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_settings.password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + oneLine(m_settings.from) + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // Keeps libcurl from using signals for its timeouts, which does not suit a program with many
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode result = curl_easy_perform(curl);
    // libcurl does not copy the recipient list, so it is freed after the transfer, and before the
    // throw below.
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK)
        throw std::runtime_error(std::string("SMTP delivery failed: ") + curl_easy_strerror(result));
}

} // namespace vovavev::server
