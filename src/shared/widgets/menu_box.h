#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class QLabel;

namespace vovavev {

// A drop-down menu of the theme, with its arrow at the right end (the style sheet draws none). It grows
// with its row, shows at least eight characters, and takes the mouse wheel only while it has focus, so
// scrolling a page over it scrolls the page:
//
//     auto* period = new MenuBox(QStringLiteral("operation-period"), this);
//     fillMenu(period, {{"Все дни", ""}, {"Сегодня", "today"}}, std::nullopt);
class MenuBox final : public QComboBox {
    Q_OBJECT
public:
    explicit MenuBox(const QString& key = {}, QWidget* parent = nullptr);

    // Opens the list with every item in it where the screen has the room (scrolling only beyond that).
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

// A MenuBox with its label above (title small), laid out like a text field; the menu carries the key:
//
//     auto* currency = new LabelledMenu(QStringLiteral("Валюта"), QStringLiteral("account-currency"), this);
//     fillMenu(currency->menu(), entries, QStringLiteral("RUB"));
class LabelledMenu final : public QWidget {
    Q_OBJECT
public:
    LabelledMenu(const QString& label, const QString& key, QWidget* parent = nullptr);

    MenuBox* menu() const { return m_menu; }
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
    MenuBox* m_menu;
};

// Puts the entries in a menu (text, data) and shows `current` only when it is among them. Emits no
// signals, and leaves an unchanged list alone (rebuilding an open menu would close it).
void fillMenu(QComboBox* menu, const QList<std::pair<QString, QString>>& entries,
              const std::optional<QString>& current);

} // namespace vovavev
