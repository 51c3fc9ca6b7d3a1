#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vovavev {

class Providers;
class TextField;

// The devices of the signed-in account, one row each: its name, its platform in words, and "Убрать" for
// every device but this one. Nothing is listed while the list loads the first time or when it fails.
class DevicesSection final : public QWidget {
    Q_OBJECT
public:
    explicit DevicesSection(Providers& providers, QWidget* parent = nullptr);

protected:
    // The list is read again each time the page is shown: another device may have signed in meanwhile.
    void showEvent(QShowEvent* event) override;

private:
    void showDevices();
    void remove(const QString& deviceId, QPushButton* button);

    Providers& m_providers;
    QWidget* m_card;
    QVBoxLayout* m_rows;
};

// Resets the open database to its first start once the user typed the erase word; an account is then
// filled again from the server.
class EraseSection final : public QWidget {
    Q_OBJECT
public:
    explicit EraseSection(Providers& providers, QWidget* parent = nullptr);

private:
    void erase();
    // The erase itself, once the safety copy is written.
    void eraseKept();

    Providers& m_providers;
    TextField* m_field;
    QLineEdit* m_word;
    QPushButton* m_submit;
};

} // namespace vovavev
