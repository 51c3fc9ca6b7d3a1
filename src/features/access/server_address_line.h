#pragma once

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace vovavev {

class Providers;

// The server the access pages talk to, in one line with "Изменить". The user may type another address,
// checked as an http or https URL (plain http only to this computer), kept in the preferences. When
// VOVAVEV_SERVER_URL is set it wins, and the line shows it without the button.
class ServerAddressLine final : public QWidget {
    Q_OBJECT
public:
    explicit ServerAddressLine(Providers& providers, QWidget* parent = nullptr);

private:
    void showAddress();
    void askForAddress();

    Providers& m_providers;
    QLabel* m_text;
    QPushButton* m_change;
};

// What is wrong with a typed server address, or none when the program may talk to it.
std::optional<QString> serverAddressProblem(const QString& typed);

} // namespace vovavev
