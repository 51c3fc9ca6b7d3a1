#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

namespace vovavev::server {

struct MailMessage {
    std::string to;
    std::string subject;
    std::string body;
};

// Sends the server's letters. send() throws std::runtime_error when the letter could not be handed over;
// the text of that error never holds the letter itself.
class Mailer {
public:
    virtual ~Mailer() = default;
    virtual void send(const MailMessage& message) = 0;
};

// The default: every letter becomes one file in a folder, readable only by the person running the server.
// Files are named by the moment of sending so that they sort in order; each holds "To:", "Subject:", an
// empty line and the text.
class OutboxMailer final : public Mailer {
public:
    explicit OutboxMailer(std::filesystem::path folder);
    void send(const MailMessage& message) override;

private:
    std::filesystem::path m_folder;
    std::atomic<unsigned> m_counter{0};
};

struct SmtpSettings {
    std::string url; // smtp://host:587 (STARTTLS is then required) or smtps://host:465
    std::string user;
    std::string password;
    std::string from;
};

// Letters through an SMTP server with libcurl. Away from the loopback interface the connection must be
// encrypted, so a password never crosses a network in the clear.
class SmtpMailer final : public Mailer {
public:
    explicit SmtpMailer(SmtpSettings settings);
    void send(const MailMessage& message) override;

private:
    SmtpSettings m_settings;
};

// The letter as RFC 5322 text (UTF-8, Base64 body, encoded subject), lines ended by CRLF.
std::string composeMail(const std::string& from, const MailMessage& message, const std::string& date);

} // namespace vovavev::server
