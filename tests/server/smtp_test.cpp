// Letters through SMTP, against a small SMTP responder on a loopback port.
#include "server/mailer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vovavev::server;

namespace {

// Accepts one connection, answers every command as a willing server would, and keeps the dialogue.
class FakeSmtp {
public:
    FakeSmtp() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 1);
        socklen_t size = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serveOne(); });
    }
    ~FakeSmtp() {
        m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }
    // Everything the client sent; complete once the client has finished.
    std::string transcript() {
        m_thread.join();
        m_thread = std::thread([] {});
        return m_transcript;
    }

private:
    void say(int connection, const std::string& line) {
        ::send(connection, line.data(), line.size(), MSG_NOSIGNAL);
    }

    void serveOne() {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 10'000) <= 0)
            return;
        const int connection = ::accept(m_listener, nullptr, nullptr);
        say(connection, "220 fake ESMTP\r\n");
        std::string pending;
        bool inData = false;
        char buffer[4096];
        for (;;) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 10'000) <= 0)
                break;
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            pending.append(buffer, std::size_t(n));
            m_transcript.append(buffer, std::size_t(n));
            std::size_t end;
            while (!inData && (end = pending.find("\r\n")) != std::string::npos) {
                const std::string command = pending.substr(0, end);
                pending.erase(0, end + 2);
                if (command.rfind("EHLO", 0) == 0)
                    say(connection, "250 fake\r\n");
                else if (command == "DATA") {
                    say(connection, "354 go on\r\n");
                    inData = true;
                } else if (command == "QUIT") {
                    say(connection, "221 bye\r\n");
                    ::close(connection);
                    return;
                } else
                    say(connection, "250 OK\r\n");
            }
            if (inData && (end = pending.find("\r\n.\r\n")) != std::string::npos) {
                pending.erase(0, end + 5);
                inData = false;
                say(connection, "250 queued\r\n");
            }
        }
        ::close(connection);
    }

    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::string m_transcript;
};

std::string fromBase64(const std::string& text) {
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), "\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return "(not base64)";
    bytes.resize(length);
    return bytes;
}

TEST(Smtp, ALetterReachesTheServerWithItsSenderRecipientAndUtf8Text) {
    FakeSmtp smtp;
    SmtpMailer mailer({"smtp://127.0.0.1:" + std::to_string(smtp.port()), "", "", "vovavev@example.com"});
    mailer.send({"anna@example.com", "Код регистрации в Vovavev", "Ваш код: 123456\n"});
    const std::string transcript = smtp.transcript();
    EXPECT_NE(transcript.find("MAIL FROM:<vovavev@example.com>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("RCPT TO:<anna@example.com>"), std::string::npos);
    EXPECT_NE(transcript.find("To: anna@example.com\r\n"), std::string::npos);
    EXPECT_NE(transcript.find("Subject: =?UTF-8?B?"), std::string::npos);
    const auto bodyStart = transcript.find("\r\n\r\n");
    const auto bodyEnd = transcript.find("\r\n.\r\n");
    ASSERT_NE(bodyEnd, std::string::npos);
    EXPECT_EQ(fromBase64(transcript.substr(bodyStart + 4, bodyEnd - bodyStart - 4)), "Ваш код: 123456\n");
}

TEST(Smtp, AnUnreachableServerIsAFailureThatHoldsNoLetter) {
    FakeSmtp smtp; // takes a port and answers once; the mailer below knocks on the next one
    SmtpMailer mailer({"smtp://127.0.0.1:1", "", "", "vovavev@example.com"});
    try {
        mailer.send({"anna@example.com", "Код", "Ваш код: 654321"});
        FAIL() << "the letter was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).find("654321"), std::string::npos);
    }
    SmtpMailer reachable({"smtp://127.0.0.1:" + std::to_string(smtp.port()), "", "", "vovavev@example.com"});
    reachable.send({"anna@example.com", "Код", "Ваш код: 654321"}); // lets the responder finish
}

} // namespace
